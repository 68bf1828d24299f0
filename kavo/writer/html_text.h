// Text for an HTML page: program and user text escaped so that it shows as
// written, and the small numbers and names of the page's links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kavo/model/hex_text.h"

// Appends length characters of text with &, < and > escaped, for the content of an element.
void append_html(std::string& page, const char* text, size_t length);
// Appends a C string escaped.
void append_html(std::string& page, const char* text);

// Appends four lower-case hexadecimal digits.
inline void append_hex4(std::string& page, uint16_t value)
{
    char digits[4];
    put_hex_word(digits, value);
    page.append(digits, 4);
}

// Appends "$" and four hexadecimal digits.
inline void append_address(std::string& page, uint16_t value)
{
    page += '$';
    append_hex4(page, value);
}
