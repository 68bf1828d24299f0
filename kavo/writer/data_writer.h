// Data directives: text ranges as quoted strings and numbers, word and
// address-table ranges as dw/db lines with names, byte lists in three notations.
#pragma once

#include <cstdint>
#include "kavo/model/range_types.h"
#include "kavo/writer/line_record.h"
#include "kavo/writer/source_out.h"

// Writes start..end as text of type "s", "s0", "s+" or "s-" (any other type
// ends no line at a terminator); returns the number of bytes it covers.
uint32_t write_text_range(SourceOut& out, uint16_t start, uint16_t end, RangeType type);
// Writes start..end as a word or address-table range of type ("w" for a type
// of another kind), one directive per entry or table byte; kind is what its
// names are to the address they name.
void write_word_range(SourceOut& out, uint16_t start, uint16_t end, RangeType type,
                      Reference kind = Reference::table);
// Writes start..end as a byte list in decimal ("b"), binary ("b%") or
// hexadecimal (any other type).
void write_byte_range(SourceOut& out, uint16_t start, uint16_t end, RangeType type);
// The ASCII form of a PETSCII byte: letters swap case, everything else stays.
uint8_t petscii_to_ascii(uint8_t v);
