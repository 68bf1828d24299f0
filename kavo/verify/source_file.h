// A source file as the verifying assembler reads it: its whole text, or a
// window of the text of a file read in pieces from the first line to the last.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kavo/verify/source_limits.h"

namespace verify_detail {

constexpr size_t source_window = 65536; // the first size of the window of a file read in pieces

// A source file: its whole text, or a file read in pieces from the first
// line to the last, of which a window of the text is at hand.
struct SourceFile {
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile()
    {
        if (stream)
            std::fclose(stream);
    }

    std::string path;
    size_t length = 0;             // of the file when it was opened
    uint64_t device = 0;           // the file system's identity of the file: device and inode
    uint64_t inode = 0;
    std::unique_ptr<char[]> bytes; // the text, or the window
    size_t size = 0;               // of the text, or of what the window holds
    FILE* stream = nullptr;        // read in pieces: the file, open until its end
    size_t window_start = 0;       // where in the text the window starts
    size_t capacity = 0;           // of the window
    bool at_end = false;           // the window holds the end of the file
    bool went_back = false;        // a line before the window or a piece that could not be read was
                                   // wanted: the file must be read whole

    // Reads on into the window, keeping the text from keep_from on; false at the end of the file.
    bool read_more(size_t keep_from)
    {
        if (at_end)
            return false;
        size_t keep = keep_from - window_start;
        size -= keep;
        std::memmove(bytes.get(), bytes.get() + keep, size);
        window_start = keep_from;
        if (size == capacity) {
            // A line longer than the window: a window twice as large.
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), bytes.get(), size);
            bytes = std::move(larger);
            capacity *= 2;
        }
        size_t count = std::fread(bytes.get() + size, 1, capacity - size, stream);
        if (std::ferror(stream) || window_start + size + count > file_size_bound.limit)
            went_back = true; // read whole, a file that grew past its bound is refused
        if (count == 0) {
            at_end = true;
            return false;
        }
        size += count;
        return true;
    }

    // True when a line starts at start (a line start or the end of the last line found).
    bool has_line(size_t start)
    {
        if (!stream)
            return start < size;
        if (start < window_start) {
            went_back = true;
            return false;
        }
        while (start >= window_start + size) {
            if (!read_more(std::min(start, window_start + size)))
                return false;
        }
        return true;
    }

    // The line that starts at start (where has_line holds) without its line end; *next is where
    // the one after it starts. Read in pieces, the text stays at hand until the next call, and a
    // line longer than its bound is cut just past the bound.
    std::string_view line_at(size_t start, size_t* next)
    {
        size_t end;
        for (;;) {
            const char* text = bytes.get();
            size_t at = start - window_start;
            const void* feed = std::memchr(text + at, '\n', size - at);
            if (feed) {
                end = size_t(static_cast<const char*>(feed) - text);
                break;
            }
            if (!stream || size - at > line_length_bound.limit || !read_more(start)) {
                end = size;
                break;
            }
        }
        const char* text = bytes.get();
        size_t at = start - window_start;
        *next = window_start + end + 1;
        if (end > at && text[end - 1] == '\r')
            --end;
        return std::string_view(text + at, end - at);
    }

    // The number of lines of a whole text.
    size_t line_count()
    {
        size_t count = 0;
        for (size_t start = 0; has_line(start); ++count)
            line_at(start, &start);
        return count;
    }
};

// Opens a source file to read: only a regular file within its bound, a FIFO
// opened without waiting for a writer. nullptr when it cannot be opened or is
// refused; then *refusal is the bound it passes, or nullptr when it cannot be opened.
FILE* open_source(const std::string& path, const SourceBound** refusal, SourceFile* identity);
// The whole content of a file opened by open_source, which it closes; false
// when it cannot be read, or (*too_large) grew past its bound while it was read.
bool read_whole_file(FILE* in, std::unique_ptr<char[]>* bytes, size_t* size, bool* too_large);

} // namespace verify_detail
