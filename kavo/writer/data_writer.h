// Data directives: text ranges as quoted strings and numbers, word and
// address-table ranges as dw/db lines with names, byte lists in three notations.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes a text range ("s", "s0", "s+", "s-"); returns the number of bytes it covers.
uint32_t write_text_range(FILE* out, uint32_t index);
// Writes a word or address-table range, one directive per entry or table byte.
void write_word_range(FILE* out, uint32_t index);
// Writes a byte list in decimal ("b"), hexadecimal ("b$" and others) or binary ("b%").
void write_byte_range(FILE* out, uint32_t index);
// The ASCII form of a PETSCII byte: letters swap case, everything else stays.
uint8_t petscii_to_ascii(uint8_t v);
// Writes one "\n".
void blank_line(FILE* out);
