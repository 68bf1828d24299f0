// The range vocabulary: the type words a range may carry, the RangeType of
// each, and the kind of writing and scanning that a type asks for.
#pragma once

#include <cstddef>
#include <cstdint>

// Index of a keyword in range_keyword_table; type_unknown for a word not in it.
enum RangeType : int8_t {
    type_unknown = -1, // not a range keyword
    type_s = 0,        // "s"   text
    type_s0,           // "s0"  strings ended by a zero byte
    type_s_plus,       // "s+"  strings ended by a byte with bit 7 set
    type_s_minus,      // "s-"  strings ended by a byte with bit 7 clear
    type_c,            // "c"   6502 instructions
    type_w,            // "w"   addresses
    type_w_minus,      // "w-"  addresses stored one less
    type_w_hex,        // "w$"  16-bit hexadecimal values
    type_b,            // "b"   bytes in decimal
    type_b_hex,        // "b$"  bytes in hexadecimal
    type_b_binary,     // "b%"  bytes in binary
    type_lo_hi,        // "<>"  split table, low bytes first
    type_hi_lo,        // "><"  split table, high bytes first
    type_lo_hi_minus,  // "<>-" as "<>", addresses stored one less
    type_hi_lo_minus,  // "><-" as "><", addresses stored one less
    type_end,          // "end" first address after the program
    type_skip,         // "skip" bytes left out of the source
    type_bw,           // "bw"  byte, then address
    type_wb,           // "wb"  address, then byte
    type_bw_minus,     // "bw-" as "bw", address stored one less
    type_w_minus_b,    // "w-b" as "wb", address stored one less
};

constexpr int range_type_count = 21;

// The 21 range keywords in RangeType order, closed by an empty text.
extern const char* const range_keyword_table[range_type_count + 1];

// Longest type word a range keeps.
constexpr size_t type_word_length = 8;

// What the source writer and the reference scan do with a range.
enum class RangeKind {
    text,    // "s", "s0", "s+", "s-": quoted text and numbers
    code,    // "c": instructions
    words,   // "w", "w-", "w$", the split tables and the byte-and-word records
    bytes,   // "b", "b$", "b%": byte lists
    skip,    // "skip": left out of the source
    end,     // "end": closes the ranges
    unknown, // a type word that is no keyword: written and scanned as nothing
};

// The RangeType of a keyword, any letter case, or type_unknown.
RangeType lookup_range_type(const char* keyword);
// The kind of a range type; inline, since the passes ask it of every range.
constexpr RangeKind range_kind(RangeType type)
{
    switch (type) {
    case type_s:
    case type_s0:
    case type_s_plus:
    case type_s_minus:
        return RangeKind::text;
    case type_c:
        return RangeKind::code;
    case type_w:
    case type_w_minus:
    case type_w_hex:
    case type_lo_hi:
    case type_hi_lo:
    case type_lo_hi_minus:
    case type_hi_lo_minus:
    case type_bw:
    case type_wb:
    case type_bw_minus:
    case type_w_minus_b:
        return RangeKind::words;
    case type_b:
    case type_b_hex:
    case type_b_binary:
        return RangeKind::bytes;
    case type_skip:
        return RangeKind::skip;
    case type_end:
        return RangeKind::end;
    default:
        return RangeKind::unknown;
    }
}
