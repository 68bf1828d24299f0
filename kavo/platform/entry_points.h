// What a platform says about a program's code and data beyond its names: the
// cartridge headers with the entry points in them, and the software vectors
// whose stored addresses are code.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kavo/model/platform_facts.h"
#include "kavo/platform/platform_table.h"

// The cartridge header of the platform's program in memory, when it has one
// (C64 "CBM80" at $8004, VIC-20 "A0CBM" at $a004, the Atari trailer at
// $bffa): its stretches as data and its vectors' addresses as entries.
void cartridge_facts(PlatformId id, uint16_t load, uint32_t end, std::vector<KnownData>& data,
                     std::vector<KnownEntry>& entries);
// The low-byte addresses of the platform's software vectors.
std::span<const uint16_t> software_vectors(PlatformId id);
