// The platform detection: strong evidence first (a container, BASIC start
// lines at a platform's own load address, a cartridge signature), then the
// system addresses that the instructions touch, counted per platform.
#include "kavo/platform/detection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kavo/model/cpu.h"
#include "kavo/model/opcode_table.h"
#include "kavo/model/tables.h"

namespace {

// Fewest distinct system names that make touches alone evidence.
constexpr uint32_t min_named_touches = 3;

struct AddressSpan {
    uint16_t first;
    uint16_t last;
};

// The I/O and ROM addresses whose use tells a platform's programs apart.
// clang-format off
constexpr AddressSpan c64_io[] = {{0xD000, 0xD02E}, {0xD400, 0xD41C}, {0xDC00, 0xDC0F}, {0xDD00, 0xDD0F}};
constexpr AddressSpan c128_io[] = {{0xD000, 0xD030}, {0xD400, 0xD41C}, {0xD500, 0xD50B}, {0xD600, 0xD601},
                                   {0xDC00, 0xDC0F}, {0xDD00, 0xDD0F}, {0xFF00, 0xFF04}, {0xFF47, 0xFF7F}};
constexpr AddressSpan vic20_io[] = {{0x9000, 0x900F}, {0x9110, 0x912F}};
constexpr AddressSpan pet_io[] = {{0xE810, 0xE84F}, {0xE880, 0xE881}};
constexpr AddressSpan ted_io[] = {{0xFF00, 0xFF1F}, {0xFF3E, 0xFF3F}, {0xFD00, 0xFD3F}};
constexpr AddressSpan apple2_io[] = {{0xC000, 0xC0FF}, {0xF800, 0xFFF9}};
constexpr AddressSpan atari_io[] = {{0xD000, 0xD01F}, {0xD200, 0xD20F}, {0xD300, 0xD303}, {0xD400, 0xD40F},
                                    {0xE450, 0xE47F}};
constexpr AddressSpan nes_io[] = {{0x2000, 0x2007}, {0x4000, 0x4017}};
// clang-format on

struct PlatformTouches {
    PlatformId id;
    std::span<const AddressSpan> spans;
    const char* what; // for the evidence: "the VIC at $9000"
};

const PlatformTouches touch_table[] = {
    {PlatformId::c64, c64_io, "the VIC-II, SID and CIAs"},
    {PlatformId::c128, c128_io, "the VIC-II, SID, CIAs, MMU and VDC"},
    {PlatformId::vic20, vic20_io, "the VIC at $9000 and its VIAs"},
    {PlatformId::pet, pet_io, "the PIAs and VIA at $e810"},
    {PlatformId::plus4, ted_io, "the TED at $ff00"},
    {PlatformId::apple2, apple2_io, "the soft switches at $c000 and the monitor"},
    {PlatformId::atari, atari_io, "GTIA, POKEY, PIA, ANTIC and the OS vectors"},
    {PlatformId::nes, nes_io, "the PPU and APU"},
};

// Whether an address is a known name of the platform, for the Apple II's
// monitor (the span is the whole ROM; only its entry points count).
bool named_by(PlatformId id, uint16_t a)
{
    for (std::span<const SystemName> table : platform_entry(id).tables)
        for (const SystemName& n : table)
            if (n.address == a)
                return true;
    return false;
}

bool in_spans(std::span<const AddressSpan> spans, uint16_t a)
{
    for (const AddressSpan& s : spans)
        if (a >= s.first && a <= s.last)
            return true;
    return false;
}

// The distinct absolute operands of every three-byte instruction that the
// bytes from load to end - 1 decode as, at any offset.
std::vector<uint16_t> absolute_operands(uint16_t load, uint32_t end)
{
    std::vector<uint16_t> found;
    for (uint32_t p = load; p + 2 < end; ++p) {
        const OpcodeEntry& entry = cpu_opcode(memory[p]);
        if (!entry.legal || entry.operand_bytes != 2)
            continue;
        if (entry.mode != AddressMode::absolute && entry.mode != AddressMode::absolute_x &&
            entry.mode != AddressMode::absolute_y && entry.mode != AddressMode::indirect)
            continue;
        found.push_back(uint16_t(memory[p + 1] | memory[p + 2] << 8));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// How many of the operands fall in the platform's own addresses.
uint32_t touches(PlatformId id, const std::vector<uint16_t>& operands, uint16_t load, uint32_t end)
{
    for (const PlatformTouches& t : touch_table) {
        if (t.id != id)
            continue;
        uint32_t n = 0;
        for (uint16_t a : operands) {
            if (a >= load && a < end)
                continue;
            if (!in_spans(t.spans, a))
                continue;
            if (id == PlatformId::apple2 && a >= 0xF800 && !named_by(id, a))
                continue;
            ++n;
        }
        return n;
    }
    return 0;
}

const char* touch_text(PlatformId id)
{
    for (const PlatformTouches& t : touch_table)
        if (t.id == id)
            return t.what;
    return "";
}

uint16_t word_at(uint32_t a)
{
    return uint16_t(memory[a & 0xFFFF] | memory[(a + 1) & 0xFFFF] << 8);
}

bool covers(uint16_t load, uint32_t end, uint32_t first, uint32_t last)
{
    return first >= load && last < end;
}

bool bytes_are(uint32_t a, const char* text)
{
    return std::memcmp(memory + a, text, std::strlen(text)) == 0;
}

std::string hex_text(const char* format, uint32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The platforms that BASIC start lines at this load address fit.
std::vector<PlatformId> basic_platforms(uint16_t load)
{
    switch (load) {
    case 0x0801:
        return {PlatformId::c64};
    case 0x1C01:
        return {PlatformId::c128};
    case 0x1201:
        return {PlatformId::vic20}; // expanded by 8 KiB or more
    case 0x0401:
        return {PlatformId::pet, PlatformId::vic20}; // the VIC-20 with 3 KiB more
    case 0x1001:
        return {PlatformId::vic20, PlatformId::plus4}; // the unexpanded VIC-20
    default:
        return {PlatformId::c64, PlatformId::c128, PlatformId::vic20, PlatformId::pet, PlatformId::plus4};
    }
}

// Of the candidates, the ones whose own addresses the program touches most;
// all of them when it touches none.
std::vector<PlatformId> narrow_by_touches(const std::vector<PlatformId>& candidates,
                                          const std::vector<uint16_t>& operands, uint16_t load, uint32_t end,
                                          uint32_t& best)
{
    best = 0;
    for (PlatformId id : candidates)
        best = std::max(best, touches(id, operands, load, end));
    if (best == 0)
        return candidates;
    std::vector<PlatformId> kept;
    for (PlatformId id : candidates)
        if (touches(id, operands, load, end) == best)
            kept.push_back(id);
    return kept;
}

// Decides between the platforms that Commodore BASIC lines fit.
void decide_basic(Detection& d, uint16_t load, uint32_t end, const std::vector<uint16_t>& operands)
{
    std::string line = d.basic.sys >= 0 ? "BASIC line " + d.basic.sys_text : "BASIC lines";
    d.evidence = hex_text("load $%04x, ", load) + line;
    std::vector<PlatformId> fits = basic_platforms(load);
    uint32_t best = 0;
    if (fits.size() > 1)
        fits = narrow_by_touches(fits, operands, load, end, best);
    // At $0401 a VIC-20 with 3 KiB more is the rare reading: one that touches
    // none of the VIC-20's chips is a PET program.
    if (load == 0x0401 && best == 0) {
        fits = {PlatformId::pet};
        d.evidence += ", touches no VIC-20 chip";
    }
    if (fits.size() > 1) {
        d.fits = fits;
        return;
    }
    d.id = fits[0];
    if (best > 0)
        d.evidence += std::string(", uses ") + touch_text(d.id);
    d.start = d.basic.sys;
}

// A cartridge signature; true when one was found.
bool decide_cartridge(Detection& d, uint16_t load, uint32_t end)
{
    if (covers(load, end, 0x8000, 0x8008) && bytes_are(0x8004, "\xC3\xC2\xCD\x38\x30")) {
        d.id = PlatformId::c64;
        d.evidence = "cartridge signature CBM80 at $8004";
    } else if (covers(load, end, 0xA000, 0xA008) && bytes_are(0xA004, "\x41\x30\xC3\xC2\xCD")) {
        d.id = PlatformId::vic20;
        d.evidence = "cartridge signature A0CBM at $a004";
    } else if (covers(load, end, 0xBFFA, 0xBFFF) && memory[0xBFFC] == 0 && load >= 0x8000 &&
               word_at(0xBFFA) >= load && word_at(0xBFFA) < 0xBFFA && word_at(0xBFFE) >= load &&
               word_at(0xBFFE) < 0xBFFA) {
        d.id = PlatformId::atari;
        d.evidence = "cartridge trailer at $bffa";
    } else {
        return false;
    }
    d.start = platform_start(d.id, load, end, d.basic);
    return true;
}

// The platforms whose programs may be recognised by their touches alone, and
// the load addresses their programs have without a container.
struct TouchPlatform {
    PlatformId id;
    std::span<const uint16_t> loads; // empty: any load address (the NES, whose vectors must be there)
};
constexpr uint16_t apple2_loads[] = {0x0300, 0x0800, 0x0803, 0x0C00, 0x2000, 0x4000, 0x6000};
constexpr uint16_t atari_loads[] = {0x0600, 0x2000, 0x3000, 0x4000};
const TouchPlatform touch_platforms[] = {
    {PlatformId::apple2, apple2_loads},
    {PlatformId::atari, atari_loads},
    {PlatformId::nes, {}},
};

// How many of the operands are system names of the platform outside page
// zero and the program: the registers and ROM entries, not the variables.
uint32_t named_touches(PlatformId id, const std::vector<uint16_t>& operands, uint16_t load, uint32_t end)
{
    uint32_t n = 0;
    for (uint16_t a : operands)
        if (a >= 0x100 && (a < load || a >= end) && named_by(id, a))
            ++n;
    return n;
}

// Touches alone, for the platforms without BASIC lines: at a load address of
// the platform (or, for the NES, with the 6502 vectors in the program), at
// least min_named_touches of its system names and none of the others'.
void decide_by_touches(Detection& d, uint16_t load, uint32_t end, const std::vector<uint16_t>& operands)
{
    for (const TouchPlatform& t : touch_platforms) {
        bool load_fits = t.loads.empty() ? covers(load, end, 0xFFFA, 0xFFFF)
                                         : std::find(t.loads.begin(), t.loads.end(), load) != t.loads.end();
        if (!load_fits || named_touches(t.id, operands, load, end) < min_named_touches)
            continue;
        bool others = false;
        for (const TouchPlatform& o : touch_platforms)
            others |= o.id != t.id && named_touches(o.id, operands, load, end) > 0;
        if (others)
            continue;
        d.id = t.id;
        d.start = platform_start(t.id, load, end, d.basic);
        if (t.id == PlatformId::nes && d.start < 0) {
            d.id = PlatformId::none;
            continue;
        }
        d.evidence = t.id == PlatformId::nes ? std::string("6502 vectors at $fffa, uses ") + touch_text(t.id)
                                             : hex_text("load $%04x, uses ", load) + touch_text(t.id);
        return;
    }
}

} // namespace

int32_t platform_start(PlatformId id, uint16_t load, uint32_t end, const BasicStart& basic)
{
    const PlatformEntry& entry = platform_entry(id);
    if (entry.basic && basic.sys >= 0)
        return basic.sys;
    auto inside = [&](uint32_t a) { return a >= load && a < end ? int32_t(a) : -1; };
    if (id == PlatformId::c64 && covers(load, end, 0x8000, 0x8008) && bytes_are(0x8004, "\xC3\xC2\xCD\x38\x30"))
        return inside(word_at(0x8000));
    if (id == PlatformId::vic20 && covers(load, end, 0xA000, 0xA008) && bytes_are(0xA004, "\x41\x30\xC3\xC2\xCD"))
        return inside(word_at(0xA000));
    if (id == PlatformId::atari && covers(load, end, 0xBFFA, 0xBFFF))
        return inside(word_at(0xBFFA));
    if (id == PlatformId::nes && covers(load, end, 0xFFFA, 0xFFFF))
        return inside(word_at(0xFFFC));
    return -1;
}

Detection detect_platform(uint16_t load, uint32_t end, const PlatformHint* hint)
{
    Detection d;
    d.basic = read_basic_lines(load, end);
    if (hint && hint->id != PlatformId::none) {
        d.id = hint->id;
        d.evidence = hint->evidence;
        d.start = platform_start(d.id, load, end, d.basic);
        return d;
    }
    std::vector<uint16_t> operands = absolute_operands(load, end);
    if (d.basic.found) {
        decide_basic(d, load, end, operands);
        return d;
    }
    if (decide_cartridge(d, load, end))
        return d;
    decide_by_touches(d, load, end, operands);
    return d;
}
