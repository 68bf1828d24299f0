// The writers' output: the text of the source gathered in a large buffer of
// its own and handed to the stream in large writes, and each line handed as
// its record to a reader that renders it another way (the page of --html).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kavo/writer/line_record.h"

// A reader of the lines as they are written: every record, and the text
// written without a record (header, frame, blank lines), in pieces of lines.
struct LineReader {
    void (*line)(void* context, const LineRecord& line);
    void (*text)(void* context, const char* text, size_t length);
    void* context;
};

// Size of the output buffer; a line always fits behind the point where it is handed on.
constexpr size_t source_out_size = size_t(1) << 16;
// Room kept behind the buffer for the line that fills it.
constexpr size_t source_out_slack = sizeof(LineRecord::text) + 64;

struct SourceOut {
    FILE* stream = nullptr;
    std::unique_ptr<char[]> buffer;
    size_t used = 0;
    const LineReader* reader = nullptr; // nullptr: the text alone
};

// Starts an output to stream, handing every line to reader as well when one is given.
void open_source_out(SourceOut& out, FILE* stream, const LineReader* reader = nullptr);
// Hands what the buffer holds to the stream.
void flush_source_out(SourceOut& out);
// Writes text that has no record: as it is, to the stream and to the reader.
void emit_text(SourceOut& out, const char* text, size_t length);
// The same for a C string.
void emit_text(SourceOut& out, const char* text);
// The same for a printf pattern and its values.
[[gnu::format(printf, 2, 3)]] void emit_format(SourceOut& out, const char* format, ...);
// Hands the line to the reader; emit_line's long way.
void read_line(SourceOut& out, const LineRecord& line);
// Hands an empty line to the reader; emit_blank's long way.
void read_blank(SourceOut& out);

// Writes one empty line.
inline void emit_blank(SourceOut& out)
{
    out.buffer[out.used++] = '\n';
    if (out.used >= source_out_size)
        flush_source_out(out);
    if (out.reader)
        read_blank(out);
}

// Writes the line, the text renderer's copy of its record and a newline, hands
// it to the reader, and empties it.
inline void emit_line(SourceOut& out, LineRecord& line)
{
    char* at = out.buffer.get() + out.used;
    // A short line, as most are, goes over as a fixed block: what lies beyond
    // its end is written over by the next line, or never handed on.
    constexpr size_t short_line = 32;
    if (line.length < short_line)
        std::memcpy(at, line.text, short_line);
    else
        std::memcpy(at, line.text, line.length);
    at[line.length] = '\n';
    out.used += line.length + 1;
    if (out.used >= source_out_size)
        flush_source_out(out);
    if (out.reader)
        read_line(out, line);
    clear_line(line);
}
