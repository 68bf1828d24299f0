// Text for an HTML page: program and user text escaped so that it shows as
// written, and the small numbers and names of the page's links.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#include "kavo/model/hex_text.h"

// The text of a page as it is built: a buffer handed to the stream whenever
// it is full (or, without a stream, one that grows by doubling), with appends
// of fixed texts that compile to fixed copies.
struct PageText {
    std::unique_ptr<char[]> data;
    size_t used = 0;
    size_t size = 0;
    FILE* stream = nullptr; // where the text goes as the buffer fills; nullptr: kept whole

    // Makes room for count more characters.
    void reserve_more(size_t count)
    {
        if (size - used >= count)
            return;
        if (stream && used != 0) {
            flush();
            if (size >= count)
                return;
        }
        size_t wanted = size * 2 > used + count ? size * 2 : used + count + 4096;
        std::unique_ptr<char[]> larger(new char[wanted]);
        if (used != 0)
            std::memcpy(larger.get(), data.get(), used);
        data = std::move(larger);
        size = wanted;
    }
    // Hands what the buffer holds to the stream.
    void flush()
    {
        if (stream && used != 0)
            std::fwrite(data.get(), 1, used, stream);
        used = 0;
    }
    // Appends length characters.
    void append(const char* text, size_t length)
    {
        reserve_more(length);
        std::memcpy(data.get() + used, text, length);
        used += length;
    }
    // Appends a C string that is no literal.
    void append_text(const char* text) { append(text, std::strlen(text)); }
    // Appends a literal.
    template <size_t n> void operator+=(const char (&text)[n]) { append(text, n - 1); }
    void operator+=(char c)
    {
        reserve_more(1);
        data[used++] = c;
    }
    // Appends a string (and no C string by way of one).
    template <typename Text>
        requires std::is_same_v<Text, std::string>
    void operator+=(const Text& text)
    {
        append(text.data(), text.size());
    }
};

// Appends length characters of text with &, < and > escaped, for the content of an element.
void append_html(PageText& page, const char* text, size_t length);
// Appends a C string escaped.
void append_html(PageText& page, const char* text);
// Appends a number in decimal.
void append_number(PageText& page, uint32_t value);

// Appends four lower-case hexadecimal digits.
inline void append_hex4(PageText& page, uint16_t value)
{
    page.reserve_more(4);
    put_hex_word(page.data.get() + page.used, value);
    page.used += 4;
}

// Appends "$" and four hexadecimal digits.
inline void append_address(PageText& page, uint16_t value)
{
    page += '$';
    append_hex4(page, value);
}
