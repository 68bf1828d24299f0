// One source line built in a buffer and written with one call: the same text
// that the writers' printf patterns describe ("%-*s " label fields, "$%02x"
// numbers), made without the cost of a formatted call per field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct LineBuffer {
    char text[1024];
    size_t length = 0;
};

// Appends text, cut where the buffer ends.
void append_text(LineBuffer& line, const char* text);
// Appends one character.
void append_char(LineBuffer& line, char c);
// Appends a label field: the name padded with blanks to label_field_width, then one blank ("%-*s ").
void append_label_field(LineBuffer& line, const char* name);
// Appends two lower-case hexadecimal digits ("%02x").
void append_hex_byte(LineBuffer& line, uint8_t value);
// Appends four lower-case hexadecimal digits ("%04x").
void append_hex_word(LineBuffer& line, uint16_t value);
// Appends a number in decimal ("%u").
void append_decimal(LineBuffer& line, unsigned value);
// Writes the line and a newline to out and empties the buffer.
void write_line(FILE* out, LineBuffer& line);
