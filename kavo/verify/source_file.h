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
        if (std::ferror(stream))
            went_back = true;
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
    // the one after it starts. Read in pieces, the text stays at hand until the next call.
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
            if (!stream || !read_more(start)) {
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

// The whole content of a file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::unique_ptr<char[]>* bytes, size_t* size);

} // namespace verify_detail
