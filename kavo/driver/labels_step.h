// The monitor label file of --labels, NAME.vs: the names of the source just
// written, or with --check those of the source as the verifier read it.
#pragma once

#include <vector>

#include "kavo/symbols/monitor_labels.h"
#include "kavo/verify/assembler.h"

// The labels and equates of an assembled source whose values are addresses,
// $0000 to $ffff. Where the dialect ignores case (ignore_case), a name is
// spelled as on the line that defines it.
std::vector<MonitorLabel> assembled_labels(const Assembly& assembly, bool ignore_case);
// Writes the labels to base name + ".vs", or to standard output with -p; false
// when the file could not be written (the message is given).
bool write_labels_file(const std::vector<MonitorLabel>& labels);
