// The assembler source file: header, include line, every range by its keyword, end line.
#pragma once

#include <cstdio>
#include <ctime>

// Opens name + ".a" for the source, or standard output for an empty name;
// nullptr after its message when the file cannot be created.
FILE* open_source(const char* name);
// Writes the source to out (from open_source, name as given to it) and closes
// a file; -1 after its message when it could not be written.
int write_source(FILE* out, const char* name);
// Writes the header and every range to out; name is the base name used in the header.
void write_source_text(FILE* out, const char* name, const std::tm& when);
// The time for the header: SOURCE_DATE_EPOCH (UTC) when set and valid, else the local clock.
std::tm source_date();
// Clears the writers' state kept across ranges.
void reset_writer_state();
