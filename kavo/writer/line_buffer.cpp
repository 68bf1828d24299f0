// The line buffer of the source writers.
#include "kavo/writer/line_buffer.h"

#include <cstring>

#include "kavo/symbols/label_naming.h"

namespace {

// Width of the label column before its closing blank.
constexpr size_t label_width = label_field_width;

} // namespace

void append_label_field(LineBuffer& line, const char* name)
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

void write_line(FILE* out, LineBuffer& line)
{
    line.text[line.length++] = '\n';
#ifdef __GLIBC__
    // Straight into the stream's buffer when the line fits, as putc_unlocked
    // does for a character; a line-buffered or unbuffered stream, or a full
    // buffer, leaves no room there and takes the call. One thread: the stream
    // lock buys nothing.
    if (out->_IO_write_ptr && size_t(out->_IO_write_end - out->_IO_write_ptr) >= line.length) {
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
