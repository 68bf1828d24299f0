// The control file reader: entries into range_table, options into the call
// tables, and the checks of the ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads the open control file into range_table and the call tables; returns the error count.
uint32_t read_control_file(FILE* file);
// The same, with the messages written to messages instead of standard error.
uint32_t read_control_file(FILE* file, FILE* messages);
// Warns on messages about every entry read that lies outside the program from
// load up to program_end (exclusive; an "end" entry may stand at program_end).
void warn_entries_outside(uint16_t load, uint32_t program_end, FILE* messages);
// Collects an entry's type word from line[pos] on; pos is left where the word stopped.
const char* read_type_word(const char* line, size_t& pos);
// "$%04x-$%04x %s" of a range_table entry, in storage reused by the next call.
const char* range_text(uint32_t index);
