// The platforms kavo knows: their option names, how messages call them, and
// the name tables that make up each one's system names.
#pragma once

#include <cstdint>
#include <span>

#include "kavo/platform/system_names.h"

enum class PlatformId : uint8_t { none, c64, c128, vic20, pet, plus4, apple2, atari, nes };

struct PlatformEntry {
    PlatformId id;
    const char* option;      // the name --platform takes
    const char* title;       // the name in messages ("C64", "Plus/4/C16")
    bool basic;              // programs start with Commodore BASIC lines
    std::span<const std::span<const SystemName>> tables;
};

// The platform an option value names ("c16" is the Plus/4), or nullptr.
const PlatformEntry* find_platform(const char* option);
// The entry of a platform; for PlatformId::none an entry without names.
const PlatformEntry& platform_entry(PlatformId id);
// The option names, "c64, c128, ..." for messages.
const char* platform_option_list();
