// Which platform a program was written for, decided from the file alone: a
// container's word, the Commodore BASIC start lines and their load address,
// cartridge signatures, the 6502 vectors, and the system addresses the
// program's instructions touch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavo/platform/basic_lines.h"
#include "kavo/platform/platform_table.h"

// What a reader of a container (a disk image, a cartridge file) knows of the
// platform: strong evidence, taken over everything the bytes say.
struct PlatformHint {
    PlatformId id = PlatformId::none;
    std::string evidence; // what says so, for the message ("iNES header")
};

// What the detection found.
struct Detection {
    PlatformId id = PlatformId::none; // the platform decided on, or none
    std::vector<PlatformId> fits;     // when the evidence is split: the platforms that fit
    std::string evidence;             // why, for the messages ("load $0801, BASIC line 10 SYS 2061")
    int32_t start = -1;               // the start address the evidence gives, or -1
    BasicStart basic;                 // the BASIC lines at the load address
};

// Decides the platform of the program in memory from load to end - 1; a
// container's hint, when there is one, decides by itself.
Detection detect_platform(uint16_t load, uint32_t end, const PlatformHint* hint = nullptr);
// The start address a known platform's program gives (BASIC SYS, cartridge
// cold start, reset vector), or -1; basic as read for that program.
int32_t platform_start(PlatformId id, uint16_t load, uint32_t end, const BasicStart& basic);
