// One source line built in a buffer and written with one call: the same text
// that the writers' printf patterns describe ("%-*s " label fields, "$%02x"
// numbers), made without the cost of a formatted call per field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kavo/model/hex_text.h"
#include "kavo/symbols/label_naming.h"

struct LineBuffer {
    char text[1024];
    size_t length = 0;
};

// The small appends are inline: the writers call them for every byte they write.

// Room left for text, keeping one place for the newline.
inline size_t line_room(const LineBuffer& line)
{
    return sizeof line.text - 1 - line.length;
}

// Appends text, cut where the buffer ends. Always inline, so that a literal is a fixed copy.
[[gnu::always_inline]] inline void append_text(LineBuffer& line, const char* text)
{
    if (__builtin_constant_p(std::strlen(text))) {
        size_t length = std::strlen(text); // a literal: a fixed copy
        if (length > line_room(line))
            length = line_room(line);
        std::memcpy(line.text + line.length, text, length);
        line.length += length;
        return;
    }
    // Names and mnemonics are a few characters: copied as they are read,
    // cheaper than measuring them first.
    size_t room = line_room(line);
    char* at = line.text + line.length;
    char* start = at;
    while (*text != '\0' && room > 0) {
        *at++ = *text++;
        --room;
    }
    line.length += size_t(at - start);
}

// Appends one character.
inline void append_char(LineBuffer& line, char c)
{
    if (line_room(line) > 0)
        line.text[line.length++] = c;
}

// Appends a label field of a name that is not empty, or does not fit: append_label_field's long way.
void append_named_label_field(LineBuffer& line, const char* name);

// Appends a label field: the name padded with blanks to label_field_width, then one blank ("%-*s ").
inline void append_label_field(LineBuffer& line, const char* name)
{
    // Most lines have no label: a field of blanks.
    constexpr size_t width = size_t(label_field_width) + 1;
    if (name[0] == '\0' && line_room(line) >= width) {
        std::memset(line.text + line.length, ' ', width);
        line.length += width;
        return;
    }
    append_named_label_field(line, name);
}

// Appends two lower-case hexadecimal digits ("%02x").
inline void append_hex_byte(LineBuffer& line, uint8_t value)
{
    if (line_room(line) >= 2) {
        std::memcpy(line.text + line.length, &hex_digit_pairs[2 * value], 2);
        line.length += 2;
        return;
    }
    append_char(line, hex_digit_pairs[2 * value]);
    append_char(line, hex_digit_pairs[2 * value + 1]);
}

// Appends four lower-case hexadecimal digits ("%04x").
inline void append_hex_word(LineBuffer& line, uint16_t value)
{
    append_hex_byte(line, uint8_t(value >> 8));
    append_hex_byte(line, uint8_t(value));
}

// Appends a number in decimal ("%u").
void append_decimal(LineBuffer& line, unsigned value);
// Writes the line and a newline to out and empties the buffer.
inline void write_line(FILE* out, LineBuffer& line)
{
    line.text[line.length++] = '\n';
#ifdef __GLIBC__
    // Straight into the stream's buffer when the line fits, as putc_unlocked
    // does for a character; a line-buffered or unbuffered stream, or a full
    // buffer, leaves no room there and takes the call. One thread: the stream
    // lock buys nothing.
    // A short line, as most are, goes over as a fixed block of short_line
    // characters: what lies beyond its end is written over by the next line.
    constexpr size_t short_line = 32;
    size_t room = out->_IO_write_ptr && out->_IO_write_end > out->_IO_write_ptr
                      ? size_t(out->_IO_write_end - out->_IO_write_ptr)
                      : 0;
    if (line.length <= short_line && room >= short_line) {
        std::memcpy(out->_IO_write_ptr, line.text, short_line);
        out->_IO_write_ptr += line.length;
    } else if (room >= line.length) {
        std::memcpy(out->_IO_write_ptr, line.text, line.length);
        out->_IO_write_ptr += line.length;
    } else {
        fwrite_unlocked(line.text, 1, line.length, out);
    }
#else
    std::fwrite(line.text, 1, line.length, out);
#endif
    line.length = 0;
}
