// Text for an HTML page: program and user text escaped so that it shows as
// written, and the small numbers and names of the page's links.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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
    [[gnu::always_inline]] void reserve_more(size_t count)
    {
        if (size - used < count)
            make_room(count);
    }
    // reserve_more's long way: the buffer handed on, or grown.
    void make_room(size_t count);
    // Hands what the buffer holds to the stream, when there is one.
    void flush();
    // Appends length characters.
    [[gnu::always_inline]] void append(const char* text, size_t length)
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
    // Appends a string or a view of one (and no C string by way of one).
    template <typename Text>
        requires std::is_same_v<Text, std::string> || std::is_same_v<Text, std::string_view>
    void operator+=(const Text& text)
    {
        append(text.data(), text.size());
    }
};

// True when length characters of text hold &, < or >, which append_html escapes.
bool needs_escaping(const char* text, size_t length);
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
