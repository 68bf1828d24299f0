// Stretches of the program that are data by what the platform says (the BASIC
// start lines), each with the note that the source writes before its line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KnownData {
    uint16_t start;
    uint16_t end;      // inclusive
    std::string note;  // the comment line before it ("10 SYS 2061")
};

// In address order, not overlapping.
extern std::vector<KnownData> known_data;

// The note of the stretch that starts at address, or nullptr.
const char* known_data_note(uint16_t address);
// Forgets the stretches.
void reset_known_data();
