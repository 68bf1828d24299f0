// The control file: range keywords, the inline-parameter and register-address
// call tables, and the reader with its checks.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads the open control file into range_table and the call tables; returns the error count.
uint32_t read_control_file(FILE* file);
// The RangeType index (0 to 20) of a keyword, any letter case, or -1.
int lookup_range_type(const char* keyword);
// "$%04x-$%04x %s" of a range_table entry, in storage reused by the next call.
const char* range_text(uint32_t index);
// Empties the call tables and their counts.
void reset_control_tables();
// The start-up clearing of the register characters and the inline kinds.
void init_call_tables();
