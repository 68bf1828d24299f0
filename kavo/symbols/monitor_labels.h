// The file --labels writes: every name of the source in the label format of
// emulator monitors, one "al C:080d .main" line a label.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kavo/model/tables.h"

// One name of the file --labels writes.
struct MonitorLabel {
    uint16_t address;
    std::string name;
};

// The names of every address marked in marked, as label_name gives them;
// names with "+" or "-" (expressions over another name) are left out.
std::vector<MonitorLabel> marked_labels(const AddressBitmap& marked);
// Writes the labels as "al C:%04x .%s" lines in ascending order of address,
// names of one address in order of their text.
void write_monitor_labels(FILE* stream, std::vector<MonitorLabel> labels);
