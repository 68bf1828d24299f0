// The record of one source line and the appends that build it: the same text
// that the writers' printf patterns describe ("%-*s " label fields, "$%02x"
// numbers), made without the cost of a formatted call per field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kavo/model/hex_text.h"
#include "kavo/symbols/label_naming.h"

// What a name in a line stands for: the label the line defines, or the kind of
// reference the line makes to the address it names.
enum class Reference : uint8_t {
    label,     // the label field: the line defines the name
    call,      // jsr
    jump,      // jmp
    branch,    // a branch and the target of bbr/bbs
    read,      // an instruction that reads the address
    write,     // one that writes it
    modify,    // one that reads and writes it
    table,     // an entry of a word or address table
    parameter, // an address behind a call, as its inline parameter
    half,      // an immediate load of one half of the address
};

// One name in a line: where it stands in the text and the address it names.
struct LinePiece {
    uint16_t begin;
    uint16_t end;
    uint16_t address;
    Reference kind;
};

// A field offset for a field the line does not have: every field but the label field starts behind it.
constexpr uint16_t no_field = 0;
// Names a line keeps track of; a line with more (none does today) keeps the first ones.
constexpr size_t line_piece_limit = 8;

// One source line as the writers decide it, built once: its fields and the
// names in them. The fields lie in one character array in the order and at
// the columns of the text form (label field, operation, operand, comment,
// listing columns), so that the text renderer is a copy of the array and the
// other renderers find each field by its offset.
struct LineRecord {
    char text[1024];
    size_t length = 0;
    uint16_t operation_begin = no_field; // behind the label field
    uint16_t operand_begin = no_field;
    uint16_t comment_begin = no_field; // the ";" of a comment of the line
    uint16_t listing_begin = no_field; // the ";" of the listing columns
    uint16_t address = 0;              // of the first byte the line writes
    uint32_t byte_count = 0;           // of the bytes it writes
    uint8_t piece_count = 0;
    Reference reference = Reference::read; // the kind of the operand names appended next
    LinePiece pieces[line_piece_limit];
};

// Notes the text from begin to the end of the line as a name of address, of the given kind.
inline void note_piece(LineRecord& line, size_t begin, uint16_t address, Reference kind)
{
    if (line.piece_count < line_piece_limit)
        line.pieces[line.piece_count++] = {uint16_t(begin), uint16_t(line.length), address, kind};
}

// Empties the line for the next one.
inline void clear_line(LineRecord& line)
{
    line.length = 0;
    line.operation_begin = no_field;
    line.operand_begin = no_field;
    line.comment_begin = no_field;
    line.listing_begin = no_field;
    line.piece_count = 0;
    line.reference = Reference::read;
}

// The small appends are inline: the writers call them for every byte they write.

// Room left for text, keeping one place for the newline.
inline size_t line_room(const LineRecord& line)
{
    return sizeof line.text - 1 - line.length;
}

// Appends text, cut where the buffer ends. Always inline, so that a literal is a fixed copy.
[[gnu::always_inline]] inline void append_text(LineRecord& line, const char* text)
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
inline void append_char(LineRecord& line, char c)
{
    if (line_room(line) > 0)
        line.text[line.length++] = c;
}

// Appends a label field of a name that is not empty, or does not fit: append_label_field's long way.
void append_named_label_field(LineRecord& line, const char* name);

// Appends a label field: the name padded with blanks to label_field_width, then one blank ("%-*s ").
inline void append_label_field(LineRecord& line, const char* name)
{
    // Most lines have no label: a field of blanks.
    constexpr size_t width = size_t(label_field_width) + 1;
    if (name[0] == '\0' && line_room(line) >= width) {
        std::memset(line.text + line.length, ' ', width);
        line.length += width;
        line.operation_begin = uint16_t(line.length);
        return;
    }
    append_named_label_field(line, name);
}

// Appends two lower-case hexadecimal digits ("%02x").
inline void append_hex_byte(LineRecord& line, uint8_t value)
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
inline void append_hex_word(LineRecord& line, uint16_t value)
{
    append_hex_byte(line, uint8_t(value >> 8));
    append_hex_byte(line, uint8_t(value));
}

// Writes value in decimal into digits; returns the number of digits.
size_t put_decimal(char (&digits)[12], unsigned value);
// Appends a number in decimal ("%u").
void append_decimal(LineRecord& line, unsigned value);
// Appends a name of address x, noted as a piece of the line's current reference kind.
void append_name(LineRecord& line, const char* name, uint16_t x);
// Appends a comment of the line: " ; " and the text.
void append_comment(LineRecord& line, const char* text);
