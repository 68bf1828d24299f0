// The default control file written from range_table after an analysis.
#pragma once

#include <string>
#include <vector>

// Writes name + ".ct", moving an older one to name + ".ctt" just before the new
// one takes its place; -1 after its message when it cannot be written (an old
// file is then kept under its name).
int write_control_file(const char* name);
// The option lines of address_pair_table, ".#$low:$high" four pairs a line.
std::vector<std::string> address_pair_option_lines();
// The same, with the call-option lines after the header and a comment behind each entry.
int write_control_file(const char* name, const std::vector<std::string>& option_lines,
                       const std::vector<std::string>& comments);
