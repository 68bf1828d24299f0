// The appends of a line record that are not inline.
#include "kavo/writer/line_record.h"

#include <cstring>

#include "kavo/symbols/label_naming.h"

namespace {

// Width of the label column before its closing blank.
constexpr size_t label_width = label_field_width;

} // namespace

// Lays a name of up to label_width characters over a field of blanks, and lets a longer one run
// on, which pushes the operation to the right.
void append_named_label_field(LineRecord& line, const char* name)
{
    if (line_room(line) > label_width) {
        // The common case: a short name or none, on a field of blanks.
        char* field = line.text + line.length;
        std::memset(field, ' ', label_width + 1);
        size_t length = 0;
        while (length < label_width && name[length] != '\0') {
            field[length] = name[length];
            ++length;
        }
        // A name that fills the field exactly ends here too. For a longer one line.length has not
        // moved yet, so the code below writes over the partial copy.
        if (name[length] == '\0') {
            line.length += label_width + 1;
            line.operation_begin = uint16_t(line.length);
            return;
        }
    }
    size_t start = line.length;
    append_text(line, name);
    while (line.length - start < label_width && line_room(line) > 0)
        line.text[line.length++] = ' ';
    append_char(line, ' ');
    line.operation_begin = uint16_t(line.length);
}

void append_name(LineRecord& line, const char* name, uint16_t x)
{
    // Taken before the append, because note_piece uses the line's length afterwards as the end of
    // the name.
    size_t begin = line.length;
    append_text(line, name);
    note_piece(line, begin, x, line.reference);
}

void append_comment(LineRecord& line, const char* text)
{
    append_char(line, ' ');
    // Set after the blank, so that the offset points at the ";".
    line.comment_begin = uint16_t(line.length);
    append_text(line, "; ");
    append_text(line, text);
}

size_t put_decimal(char (&digits)[12], unsigned value)
{
    char reversed[12];
    size_t n = 0;
    // Digits come out lowest first: 507 gives 7, 0, 5 and is turned round below. Zero still gives
    // one digit, and no terminator is written.
    do {
        reversed[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i)
        digits[i] = reversed[n - 1 - i];
    return n;
}

void append_decimal(LineRecord& line, unsigned value)
{
    char digits[12];
    size_t n = put_decimal(digits, value);
    for (size_t i = 0; i < n; ++i)
        append_char(line, digits[i]);
}
