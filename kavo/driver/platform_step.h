// The platform step of a run: --platform read, the platform detected or
// taken as named, and what it brings put in place before the passes: the
// start address, the system names after the user's symbol files, and the
// BASIC start lines as data.
#pragma once

#include "kavo/platform/detection.h"

// Notes what the reader of a container knows of the platform; --platform=auto takes it over the bytes.
void note_container_platform(const PlatformHint& hint);
// Without --platform, writes a hint when the program looks like one of a known
// platform; with it, takes the platform and applies it.
void apply_platform();
// Adds the platform's system names to the label table, after the names
// already there (which win), leaving out addresses inside the program; returns
// how many were added.
uint32_t add_platform_names(PlatformId id);
// Forgets the container's hint.
void reset_platform_step();
