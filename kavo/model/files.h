// The two questions kavo asks the host's file system before it reads a file.
#pragma once

#include <cstdio>

// True when something of that name exists.
bool file_exists(const char* name);
// Opens a file for reading in mode ("r" or "rb"); nullptr when it cannot be
// opened or is a directory, which the host would open as an empty file.
FILE* open_for_reading(const char* name, const char* mode);
