// The control file: range keywords, the inline-parameter and register-address
// call tables, and the reader with its checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Index of a keyword in range_keyword_table.
enum RangeType : int {
    type_s = 0,       // "s"   text
    type_s0,          // "s0"  strings ended by a zero byte
    type_s_plus,      // "s+"  strings ended by a byte with bit 7 set
    type_s_minus,     // "s-"  strings ended by a byte with bit 7 clear
    type_c,           // "c"   6502 instructions
    type_w,           // "w"   addresses
    type_w_minus,     // "w-"  addresses stored one less
    type_w_hex,       // "w$"  16-bit hexadecimal values
    type_b,           // "b"   bytes in decimal
    type_b_hex,       // "b$"  bytes in hexadecimal
    type_b_binary,    // "b%"  bytes in binary
    type_lo_hi,       // "<>"  split table, low bytes first
    type_hi_lo,       // "><"  split table, high bytes first
    type_lo_hi_minus, // "<>-" as "<>", addresses stored one less
    type_hi_lo_minus, // "><-" as "><", addresses stored one less
    type_end,         // "end" first address after the program
    type_skip,        // "skip" bytes left out of the source
    type_bw,          // "bw"  byte, then address
    type_wb,          // "wb"  address, then byte
    type_bw_minus,    // "bw-" as "bw", address stored one less
    type_w_minus_b,   // "w-b" as "wb", address stored one less
};

constexpr int range_type_count = 21;

// The 21 range keywords in RangeType order, closed by an empty text.
extern const char* const range_keyword_table[range_type_count + 1];

// Longest type word a control file entry keeps.
constexpr size_t type_word_length = 8;

// A subroutine whose calls are followed by an inline parameter.
struct InlineCallEntry {
    uint16_t address;
    char inline_kind; // one of "+-0bw"
};

// A subroutine that receives an address in two registers.
struct RegCallEntry {
    uint16_t address;
    char first_register;  // one of "axyAXY0"
    char second_register; // one of "axyAXY0", not equal to first_register
};

constexpr uint32_t call_table_size = 512;

extern InlineCallEntry inline_call_table[call_table_size];
extern uint32_t inline_call_count;
extern RegCallEntry reg_call_table[call_table_size];
extern uint32_t reg_call_count;

// Reads the open control file into range_table and the call tables; returns the error count.
uint32_t read_control_file(FILE* file);
// The same, with the messages written to messages instead of standard error.
uint32_t read_control_file(FILE* file, FILE* messages);
// Collects an entry's type word from line[pos] on; pos is left where the word stopped.
const char* read_type_word(const char* line, size_t& pos);
// The RangeType index (0 to 20) of a keyword, any letter case, or -1.
int lookup_range_type(const char* keyword);
// "$%04x-$%04x %s" of a range_table entry, in storage reused by the next call.
const char* range_text(uint32_t index);
// Empties the call tables and their counts.
void reset_control_tables();
// The start-up clearing of the register characters and the inline kinds.
void init_call_tables();
