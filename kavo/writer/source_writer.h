// The assembler source file: header, include line, every range by its keyword, end line.
#pragma once

#include <cstdio>
#include <ctime>

// Writes name + ".a", or standard output for an empty name; -1 when it cannot be created or written.
int write_source(const char* name);
// Writes the header and every range to out; name is the base name used in the header.
void write_source_text(FILE* out, const char* name, const std::tm& when);
// The time for the header: SOURCE_DATE_EPOCH (UTC) when set and valid, else the local clock.
std::tm source_date();
// Clears the writers' state kept across ranges.
void reset_writer_state();
