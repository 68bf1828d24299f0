// The questions kavo asks the host's file system before it reads a file, and
// the bounded reading of a whole text file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Largest control file or symbol file kavo reads, in bytes (64 MiB).
constexpr size_t text_file_limit = size_t(64) << 20;

// True when something of that name exists.
bool file_exists(const char* name);
// Opens a file for reading in mode ("r" or "rb"); nullptr when it cannot be
// opened or is a directory, which the host would open as an empty file.
FILE* open_for_reading(const char* name, const char* mode);
// Reads the rest of an open file into text; false when it holds more than limit
// bytes (a regular file's size is looked at first; a device or a pipe is read
// one byte past the limit at most).
bool read_whole_file(FILE* file, size_t limit, std::string& text);
