// Where each platform keeps its I/O registers and its ROM, as its memory map
// shows them in the usual configuration (the one a program finds at start).
#pragma once

#include <span>

#include "kavo/model/platform_facts.h"
#include "kavo/platform/platform_table.h"

// The I/O and ROM areas of a platform, in address order; none for PlatformId::none.
std::span<const KnownArea> platform_areas(PlatformId id);
