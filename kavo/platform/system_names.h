// The names of system addresses, platform by platform: ROM entry points, I/O
// registers, and the zero-page and system variables and vectors that programs
// use, spelt as the platforms' own reference manuals spell them.
#pragma once

#include <cstdint>
#include <span>

// One name for one system address.
struct SystemName {
    uint16_t address;
    const char* name;
};

// The tables a platform's names are gathered from; several platforms share one.
extern const std::span<const SystemName> cbm_kernal_names;   // the KERNAL jump table of the C64, C128, VIC-20, Plus/4
extern const std::span<const SystemName> cbm_vector_names;   // the IRQ, BRK, NMI and KERNAL vectors at $0314
extern const std::span<const SystemName> vic_ii_names;       // the VIC-II at $D000
extern const std::span<const SystemName> sid_names;          // the SID at $D400
extern const std::span<const SystemName> c64_cia_names;      // the two CIAs at $DC00 and $DD00
extern const std::span<const SystemName> c64_system_names;   // C64 zero page, system variables, BASIC routines
extern const std::span<const SystemName> c128_names;         // C128 MMU, VDC, its own KERNAL entries and variables
extern const std::span<const SystemName> vic20_names;        // VIC-20 VIC, VIAs and variables
extern const std::span<const SystemName> pet_names;          // PET KERNAL entries, PIAs, VIA, CRTC and variables
extern const std::span<const SystemName> plus4_names;        // Plus/4 and C16 TED, ACIA, ports and variables
extern const std::span<const SystemName> apple2_names;       // Apple II monitor, soft switches and zero page
extern const std::span<const SystemName> atari_names;        // Atari 8-bit GTIA, POKEY, PIA, ANTIC, OS vectors, CIO
extern const std::span<const SystemName> nes_names;          // NES PPU and APU
