// The line buffer of the source writers.
#include "kavo/writer/line_buffer.h"

#include <cstring>

#include "kavo/symbols/label_naming.h"

namespace {

// Width of the label column before its closing blank.
constexpr size_t label_width = label_field_width;

} // namespace

void append_named_label_field(LineBuffer& line, const char* name)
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
        if (name[length] == '\0') {
            line.length += label_width + 1;
            return;
        }
    }
    size_t start = line.length;
    append_text(line, name);
    while (line.length - start < label_width && line_room(line) > 0)
        line.text[line.length++] = ' ';
    append_char(line, ' ');
}

void append_decimal(LineBuffer& line, unsigned value)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0)
        append_char(line, digits[--n]);
}
