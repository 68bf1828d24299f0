// The line buffer of the source writers.
#include "kavo/writer/line_buffer.h"

#include <cstring>

#include "kavo/symbols/label_naming.h"

namespace {

const char hex_digits[] = "0123456789abcdef";

// Width of the label column before its closing blank.
constexpr size_t label_width = label_field_width;

// Room left for text, keeping one place for the newline.
size_t room(const LineBuffer& line)
{
    return sizeof line.text - 1 - line.length;
}

} // namespace

void append_text(LineBuffer& line, const char* text)
{
    size_t length = std::strlen(text);
    if (length > room(line))
        length = room(line);
    std::memcpy(line.text + line.length, text, length);
    line.length += length;
}

void append_char(LineBuffer& line, char c)
{
    if (room(line) > 0)
        line.text[line.length++] = c;
}

void append_label_field(LineBuffer& line, const char* name)
{
    size_t length = std::strlen(name);
    if (length < label_width && room(line) > label_width) {
        // The common case: a short name or none, padded in one step.
        std::memcpy(line.text + line.length, name, length);
        std::memset(line.text + line.length + length, ' ', label_width + 1 - length);
        line.length += label_width + 1;
        return;
    }
    size_t start = line.length;
    append_text(line, name);
    while (line.length - start < label_width && room(line) > 0)
        line.text[line.length++] = ' ';
    append_char(line, ' ');
}

void append_hex_byte(LineBuffer& line, uint8_t value)
{
    append_char(line, hex_digits[value >> 4]);
    append_char(line, hex_digits[value & 15]);
}

void append_hex_word(LineBuffer& line, uint16_t value)
{
    append_hex_byte(line, uint8_t(value >> 8));
    append_hex_byte(line, uint8_t(value));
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
    fwrite_unlocked(line.text, 1, line.length, out); // one thread: the stream lock buys nothing
#else
    std::fwrite(line.text, 1, line.length, out);
#endif
    line.length = 0;
}
