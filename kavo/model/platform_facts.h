// What the platform of the program says about it, for the analyses and the
// writer: stretches that are data (the BASIC start lines, cartridge headers),
// entry points of its code (cartridge vectors), and the software vectors
// whose stored addresses are code; and where its I/O and ROM lie, for the
// page's memory map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KnownData {
    uint16_t start;
    uint16_t end;        // inclusive
    const char* keyword; // the range type ("b$", "w")
    std::string note;    // the comment line above its bytes in the source ("10 SYS 2061"), or ""
    std::string why;     // the comment of its range in the default control file
};

struct KnownEntry {
    uint16_t address;
    std::string why; // the comment of its code range ("cartridge warm start")
};

// An area of the platform's own memory: its I/O registers or its ROM.
struct KnownArea {
    uint16_t start;
    uint16_t end; // inclusive
    bool io;      // I/O registers, else ROM
    const char* what; // what lies there ("VIC-II, SID, CIAs")
};

// In address order, not overlapping.
extern std::vector<KnownData> known_data;
extern std::vector<KnownEntry> known_entries;
// The low bytes of the platform's software vectors: an address stored into
// one (low byte here, high byte behind it) is code.
extern std::vector<uint16_t> code_vectors;
// The I/O and ROM areas of the platform, in address order.
extern std::vector<KnownArea> known_areas;

// The note of the stretch that starts at address, or nullptr.
const char* known_data_note(uint16_t address);
// The reason of the entry at address, or nullptr.
const char* known_entry_reason(uint16_t address);
// Forgets every fact.
void reset_platform_facts();
