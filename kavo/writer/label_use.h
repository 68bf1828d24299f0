// The writers' bookkeeping of names: labels placed in the label column and
// names used in operands, so that every name the source uses is defined once.
#pragma once

#include "kavo/model/hex_text.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_table.h"
#include "kavo/writer/line_record.h"
#include "kavo/writer/source_out.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// The label field text of a (empty unless label_map has a), with the label mark
// of the syntax (ca65's ":"); clears a in label_map.
const char* take_label(uint16_t a);
// True when a label line for a has been written.
bool is_placed(uint16_t a);
// The name of x for an operand, remembered as used.
const char* operand_name(uint16_t x);
// Appends the label field of a labelled address a, or of any address where the line is nearly full;
// the name, when the field holds one, is noted as the line's label piece.
void append_marked_label(LineRecord& line, uint16_t a);
// Appends the label field of an address without a label: blanks, as append_label_field(line, "") does.
inline void append_blank_label(LineRecord& line)
{
    constexpr size_t width = size_t(label_field_width) + 1;
    if (line_room(line) >= width) {
        std::memset(line.text + line.length, ' ', width);
        line.length += width;
        line.operation_begin = uint16_t(line.length);
        return;
    }
    append_label_field(line, "");
}
// Appends the label field of a to the line, as append_label_field(line, take_label(a)) does.
inline void append_label(LineRecord& line, uint16_t a)
{
    // Most addresses have no label: a field of blanks, made in the caller.
    if (!test(label_map, a)) {
        append_blank_label(line);
        return;
    }
    append_marked_label(line, a);
}
// The addresses that operands have named.
extern AddressBitmap used_map;
// Appends the name of operand address x, whatever it is, and notes x as used: append_operand_name's long way.
void append_any_operand_name(LineRecord& line, uint16_t x);
// Appends the generated name of address x, "z" and 2 or 4 digits, straight into a line with room for 5.
inline void append_generated_name(LineRecord& line, uint16_t x)
{
    char* at = line.text + line.length;
    at[0] = 'z';
    if (x < 0x100) {
        std::memcpy(at + 1, &hex_digit_pairs[2 * x], 2);
        line.length += 3;
    } else {
        put_hex_word(at + 1, x);
        line.length += 5;
    }
}
// Appends the name of operand address x, as operand_name gives it, to the line and notes x as used
// and as a piece of the line.
inline void append_operand_name(LineRecord& line, uint16_t x)
{
    // Without a symbol file every name is made.
    if (label_count != 0 || line_room(line) < 5) {
        append_any_operand_name(line, x);
        return;
    }
    set(used_map, x);
    size_t begin = line.length;
    append_generated_name(line, x);
    note_piece(line, begin, x, line.reference);
}
// Writes a definition for every base name of a used name+offset (SCREEN of
// SCREEN+40) that no symbol file defines, and has the equates define the
// bases that a symbol file names but the source does not place.
void write_expression_bases(SourceOut& out);
// Marks in label_map every used name whose label the source did not place, for the equates.
void settle_used_names();
// Forgets every placed label and used name.
void reset_label_use();
