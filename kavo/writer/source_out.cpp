// The writers' output buffer and its hand-over to the stream and to a line reader.
#include "kavo/writer/source_out.h"

#include <cstdarg>
#include <string>

// Gathers text in a buffer of 65536 bytes and hands it to the stream when the next piece would not
// fit, while the reader, if there is one, gets each piece at once. open_source_out comes first
// because it makes the buffer, and flush_source_out last because it sends the tail. read_blank and
// read_line use the reader without a null test, so callers test it first.
void open_source_out(SourceOut& out, FILE* stream, const LineReader* reader)
{
    out.stream = stream;
    if (!out.buffer)
        out.buffer.reset(new char[source_out_size + source_out_slack]);
    out.used = 0;
    out.reader = reader;
}

void flush_source_out(SourceOut& out)
{
    if (out.used != 0)
        std::fwrite(out.buffer.get(), 1, out.used, out.stream);
    out.used = 0;
}

void emit_text(SourceOut& out, const char* text, size_t length)
{
    // What is held goes out first to keep the order in the stream: with 65000 bytes held, a piece
    // of 600 flushes the 65000 and is then buffered itself.
    if (out.used + length > source_out_size) {
        flush_source_out(out);
        if (length > source_out_size)
            std::fwrite(text, 1, length, out.stream);
    }
    if (length <= source_out_size) {
        std::memcpy(out.buffer.get() + out.used, text, length);
        out.used += length;
    }
    if (out.reader)
        out.reader->text(out.reader->context, text, length);
}

void emit_text(SourceOut& out, const char* text)
{
    emit_text(out, text, std::strlen(text));
}

void emit_format(SourceOut& out, const char* format, ...)
{
    char small[256];
    va_list values;
    va_start(values, format);
    va_list again;
    // The first vsnprintf uses up values, so the second pass for a long result needs its own copy,
    // ended on every way out.
    va_copy(again, values);
    int length = std::vsnprintf(small, sizeof small, format, values);
    va_end(values);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (size_t(length) < sizeof small) {
        va_end(again);
        emit_text(out, small, size_t(length));
        return;
    }
    std::string large(size_t(length) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    emit_text(out, large.data(), size_t(length));
}

void read_blank(SourceOut& out)
{
    out.reader->text(out.reader->context, "\n", 1);
}

void read_line(SourceOut& out, const LineRecord& line)
{
    out.reader->line(out.reader->context, line);
}
