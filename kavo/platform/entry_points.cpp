// Cartridge headers and software vectors, platform by platform.
#include "kavo/platform/entry_points.h"

#include <cstdio>
#include <cstring>

#include "kavo/model/tables.h"

namespace {

// clang-format off
// The IRQ, BRK and NMI vectors, BASIC's and the KERNAL's indirect vectors, and
// the 6502 vectors in the RAM below the KERNAL ROM.
constexpr uint16_t cbm_vectors[] = {
    0x0300, 0x0302, 0x0304, 0x0306, 0x0308, 0x030A, 0x0314, 0x0316, 0x0318, 0x031A, 0x031C, 0x031E,
    0x0320, 0x0322, 0x0324, 0x0326, 0x0328, 0x032A, 0x032C, 0x032E, 0x0330, 0x0332, 0xFFFA, 0xFFFC, 0xFFFE,
};
// The VIC-20 has no RAM below its KERNAL.
constexpr uint16_t vic20_vectors[] = {
    0x0300, 0x0302, 0x0304, 0x0306, 0x0308, 0x030A, 0x0314, 0x0316, 0x0318, 0x031A, 0x031C, 0x031E,
    0x0320, 0x0322, 0x0324, 0x0326, 0x0328, 0x032A, 0x032C, 0x032E, 0x0330, 0x0332,
};
constexpr uint16_t pet_vectors[] = {0x0090, 0x0092, 0x0094};
constexpr uint16_t plus4_vectors[] = {0x0314, 0x0316, 0xFFFA, 0xFFFC, 0xFFFE};
// CSW, KSW, BRKV, SOFTEV, the words of the JMPs at AMPERV and NMI, IRQLOC.
constexpr uint16_t apple2_vectors[] = {0x0036, 0x0038, 0x03F0, 0x03F2, 0x03F6, 0x03FC, 0x03FE};
// CASINI, DOSVEC, DOSINI, the interrupt vectors at $0200, the timer
// addresses, VVBLKI, VVBLKD, RUNAD and INITAD.
constexpr uint16_t atari_vectors[] = {
    0x0002, 0x000A, 0x000C, 0x0200, 0x0202, 0x0204, 0x0206, 0x0208, 0x020A, 0x020C, 0x020E, 0x0210,
    0x0212, 0x0214, 0x0216, 0x0222, 0x0224, 0x0226, 0x0228, 0x02E0, 0x02E2,
};
// clang-format on

uint16_t word_at(uint32_t a)
{
    return uint16_t(memory[a & 0xFFFF] | memory[(a + 1) & 0xFFFF] << 8);
}

bool covers(uint16_t load, uint32_t end, uint32_t first, uint32_t last)
{
    return first >= load && last < end;
}

// Adds the word at vector as an entry when it points into the program.
void add_entry(uint32_t vector, const char* what, uint16_t load, uint32_t end, std::vector<KnownEntry>& entries)
{
    uint16_t target = word_at(vector);
    if (target < load || target >= end)
        return;
    char why[80];
    std::snprintf(why, sizeof why, "%s, the vector at $%04x", what, vector);
    entries.push_back({target, why});
}

} // namespace

void cartridge_facts(PlatformId id, uint16_t load, uint32_t end, std::vector<KnownData>& data,
                     std::vector<KnownEntry>& entries)
{
    if (id == PlatformId::c64 && covers(load, end, 0x8000, 0x8008) &&
        std::memcmp(memory + 0x8004, "\xC3\xC2\xCD\x38\x30", 5) == 0) {
        data.push_back({0x8000, 0x8003, "w", "", "cartridge cold and warm start"});
        data.push_back({0x8004, 0x8008, "b$", "", "cartridge signature CBM80"});
        add_entry(0x8000, "cartridge cold start", load, end, entries);
        add_entry(0x8002, "cartridge warm start", load, end, entries);
    } else if (id == PlatformId::vic20 && covers(load, end, 0xA000, 0xA008) &&
               std::memcmp(memory + 0xA004, "\x41\x30\xC3\xC2\xCD", 5) == 0) {
        data.push_back({0xA000, 0xA003, "w", "", "cartridge cold and warm start"});
        data.push_back({0xA004, 0xA008, "b$", "", "cartridge signature A0CBM"});
        add_entry(0xA000, "cartridge cold start", load, end, entries);
        add_entry(0xA002, "cartridge warm start", load, end, entries);
    } else if (id == PlatformId::atari && covers(load, end, 0xBFFA, 0xBFFF)) {
        data.push_back({0xBFFA, 0xBFFB, "w", "", "cartridge start"});
        data.push_back({0xBFFC, 0xBFFD, "b$", "", "cartridge present and option flags"});
        data.push_back({0xBFFE, 0xBFFF, "w", "", "cartridge init"});
        add_entry(0xBFFA, "cartridge start", load, end, entries);
        add_entry(0xBFFE, "cartridge init", load, end, entries);
    }
}

std::span<const uint16_t> software_vectors(PlatformId id)
{
    switch (id) {
    case PlatformId::c64:
    case PlatformId::c128:
        return cbm_vectors;
    case PlatformId::vic20:
        return vic20_vectors;
    case PlatformId::pet:
        return pet_vectors;
    case PlatformId::plus4:
        return plus4_vectors;
    case PlatformId::apple2:
        return apple2_vectors;
    case PlatformId::atari:
        return atari_vectors;
    default:
        return {};
    }
}
