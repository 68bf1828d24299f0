// The I/O and ROM areas of the platforms, from their memory maps.
#include "kavo/platform/memory_areas.h"

namespace {

// Answers which address ranges of a platform are I/O and which are ROM, from constant tables
// picked by platform id. In a row both ends belong to the range, and the flag is true for I/O and
// false for ROM. The tables last for the whole run, so a returned span owns nothing and stays
// valid.
const KnownArea c64_areas[] = {
    {0xA000, 0xBFFF, false, "BASIC ROM"},
    {0xD000, 0xDFFF, true, "VIC-II, SID, colour RAM, CIAs, I/O 1 and 2"},
    {0xE000, 0xFFFF, false, "KERNAL ROM"},
};

// Rows ascend without overlapping, so the five I/O bytes at $FF00 split the KERNAL ROM into two
// rows.
const KnownArea c128_areas[] = {
    {0x4000, 0xBFFF, false, "BASIC ROM"},
    {0xC000, 0xCFFF, false, "screen editor ROM"},
    {0xD000, 0xDFFF, true, "VIC-II, SID, MMU, VDC, colour RAM, CIAs, I/O 1 and 2"},
    {0xE000, 0xFEFF, false, "KERNAL ROM"},
    {0xFF00, 0xFF04, true, "MMU configuration registers"},
    {0xFF05, 0xFFFF, false, "KERNAL ROM"},
};

// Addresses between rows, such as $9400 to $97FF here, are neither I/O nor ROM to a reader of the
// table.
const KnownArea vic20_areas[] = {
    {0x8000, 0x8FFF, false, "character ROM"},
    {0x9000, 0x93FF, true, "VIC, VIAs"},
    {0x9800, 0x9FFF, true, "I/O 2 and 3"},
    {0xC000, 0xDFFF, false, "BASIC ROM"},
    {0xE000, 0xFFFF, false, "KERNAL ROM"},
};

const KnownArea pet_areas[] = {
    {0xB000, 0xDFFF, false, "BASIC ROM"},
    {0xE000, 0xE7FF, false, "screen editor ROM"},
    {0xE800, 0xE8FF, true, "PIAs, VIA, CRTC"},
    {0xF000, 0xFFFF, false, "KERNAL ROM"},
};

const KnownArea plus4_areas[] = {
    {0x8000, 0xBFFF, false, "BASIC ROM"},
    {0xC000, 0xFCFF, false, "KERNAL ROM"},
    {0xFD00, 0xFF3F, true, "ACIA, ports, ROM banking, TED"},
    {0xFF40, 0xFFFF, false, "KERNAL ROM"},
};

const KnownArea apple2_areas[] = {
    {0xC000, 0xC0FF, true, "soft switches and slot I/O"},
    {0xC100, 0xCFFF, false, "slot and expansion ROM"},
    {0xD000, 0xFFFF, false, "Applesoft and monitor ROM"},
};

const KnownArea atari_areas[] = {
    {0xC000, 0xCFFF, false, "OS ROM"},
    {0xD000, 0xD7FF, true, "GTIA, POKEY, PIA, ANTIC"},
    {0xD800, 0xDFFF, false, "floating-point ROM"},
    {0xE000, 0xFFFF, false, "OS ROM"},
};

const KnownArea nes_areas[] = {
    {0x2000, 0x3FFF, true, "PPU registers"},
    {0x4000, 0x401F, true, "APU and I/O registers"},
    {0x8000, 0xFFFF, false, "cartridge PRG ROM"},
};

} // namespace

std::span<const KnownArea> platform_areas(PlatformId id)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // platform added without a case.
    switch (id) {
    case PlatformId::c64:
        return c64_areas;
    case PlatformId::c128:
        return c128_areas;
    case PlatformId::vic20:
        return vic20_areas;
    case PlatformId::pet:
        return pet_areas;
    case PlatformId::plus4:
        return plus4_areas;
    case PlatformId::apple2:
        return apple2_areas;
    case PlatformId::atari:
        return atari_areas;
    case PlatformId::nes:
        return nes_areas;
    // This case leaves the switch and shares the empty span below with values outside the enum.
    case PlatformId::none:
        break;
    }
    return {};
}
