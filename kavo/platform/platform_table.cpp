// The table of platforms and the name tables each one gathers.
#include "kavo/platform/platform_table.h"

#include <cstring>

namespace {

// Ties a platform's id, option word, title and BASIC flag to the name tables it uses, and finds
// that row by option word or by id. These arrays copy spans, not the names behind them, so
// platforms can share a table. The copies are made while statics are initialised, so the source
// spans must have their values by then.
const std::span<const SystemName> c64_tables[] = {cbm_kernal_names, cbm_vector_names, vic_ii_names,
                                                  sid_names,        c64_cia_names,    c64_system_names};
const std::span<const SystemName> c128_tables[] = {cbm_kernal_names, cbm_vector_names, vic_ii_names,
                                                   sid_names,        c64_cia_names,    c128_names};
const std::span<const SystemName> vic20_tables[] = {cbm_kernal_names, cbm_vector_names, vic20_names};
const std::span<const SystemName> pet_tables[] = {pet_names};
const std::span<const SystemName> plus4_tables[] = {cbm_kernal_names, plus4_names};
const std::span<const SystemName> apple2_tables[] = {apple2_names};
const std::span<const SystemName> atari_tables[] = {atari_names};
const std::span<const SystemName> nes_tables[] = {nes_names};

// The row for none must stay first, because platform_entry falls back to platforms[0].
const PlatformEntry platforms[] = {
    {PlatformId::none, "none", "no platform", false, {}},
    {PlatformId::c64, "c64", "C64", true, c64_tables},
    {PlatformId::c128, "c128", "C128", true, c128_tables},
    {PlatformId::vic20, "vic20", "VIC-20", true, vic20_tables},
    {PlatformId::pet, "pet", "PET", true, pet_tables},
    {PlatformId::plus4, "plus4", "Plus/4/C16", true, plus4_tables},
    {PlatformId::apple2, "apple2", "Apple II", false, apple2_tables},
    {PlatformId::atari, "atari", "Atari 8-bit", false, atari_tables},
    {PlatformId::nes, "nes", "NES", false, nes_tables},
};

} // namespace

const PlatformEntry* find_platform(const char* option)
{
    // Only the local pointer changes, so "c16" finds the plus4 row without a row of its own.
    if (std::strcmp(option, "c16") == 0)
        option = "plus4";
    // The comparison minds letter case: "c64" matches, "C64" does not.
    for (const PlatformEntry& p : platforms)
        if (std::strcmp(p.option, option) == 0)
            return &p;
    return nullptr;
}

const PlatformEntry& platform_entry(PlatformId id)
{
    for (const PlatformEntry& p : platforms)
        if (p.id == id)
            return p;
    return platforms[0];
}

const char* platform_option_list()
{
    // This text is written by hand, so a new row in platforms needs its word added here too;
    // "auto" has no row, and find_platform returns nullptr for it.
    return "c64, c128, vic20, pet, plus4 (or c16), apple2, atari, nes, auto or none";
}
