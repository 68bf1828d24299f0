// The label format of emulator monitors, one "al C:080d .main" line a label:
// lines of it read as names for addresses, and the file --labels writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/model/tables.h"

// One monitor label line split into its parts.
struct MonitorLabelLine {
    uint32_t address = 0;     // as written, possibly beyond $ffff
    bool other_space = false; // a memory space other than the computer's ("8:" for a drive)
    std::string_view name;    // without its leading "."
};

// One name of the file --labels writes.
struct MonitorLabel {
    uint16_t address;
    std::string name;
};

// True when the line is a label line, "al [C:]ADDRESS .name" with blanks
// between and, after the name, at most blanks; its parts go to parts.
bool split_monitor_label(std::string_view line, MonitorLabelLine& parts);
// The names of every address marked in marked, as label_name gives them;
// names with "+" or "-" (expressions over another name) are left out.
std::vector<MonitorLabel> marked_labels(const AddressBitmap& marked);
// Writes the labels as "al C:%04x .%s" lines in ascending order of address,
// names of one address in order of their text.
void write_monitor_labels(FILE* stream, std::vector<MonitorLabel> labels);
