// File names made from the program's name, and the hexadecimal and decimal
// number parsers.
#include "kavo/model/names.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

// Holds make_name's result apart from base, so a base_name result passed to make_name stays
// intact.
std::string made_name;
// Shared by base_name and short_base_name: a call to either replaces the text the other returned.
std::string base;

} // namespace

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_path_separator(char c)
{
    return c == '\\' || c == ':' || c == '/';
}

const char* file_part(const char* path)
{
    const char* part = path;
    // A path that ends in a separator leaves part at the terminating null, an empty name.
    for (const char* p = path; *p; ++p)
        if (is_path_separator(*p))
            part = p + 1;
    return part;
}

const char* make_name(const char* name, const char* extension)
{
    std::string result(name); // name may be an earlier result
    result += extension;
    made_name = std::move(result);
    return made_name.c_str();
}

const char* base_name(const char* path)
{
    const char* part = file_part(path);
    const char* dot = std::strrchr(part, '.');
    // "game.v2.prg" has its last dot at index 7, giving "game.v2".
    size_t length = dot && dot != part ? size_t(dot - part) : std::strlen(part);
    base.assign(part, length);
    return base.c_str();
}

const char* short_base_name(const char* path)
{
    const char* part = file_part(path);
    size_t length = 0;
    // A leading dot stops this at once, so ".prg" gives an empty name here.
    while (length < short_base_name_limit && part[length] && part[length] != '.')
        ++length;
    base.assign(part, length);
    return base.c_str();
}

uint16_t parse_hex_number(const char* text, size_t& pos)
{
    uint16_t value = 0;
    // The terminating null also yields -1 and ends the loop. Without digits the result is 0 and
    // pos is unmoved.
    for (int digit; (digit = hex_digit(text[pos])) >= 0; ++pos)
        value = uint16_t(value * 16 + digit);
    return value;
}

uint16_t parse_decimal_number(const char* text, size_t& pos)
{
    uint16_t value = 0;
    // The cast drops the high bits at each step: "65537" gives 1.
    for (; text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = uint16_t(value * 10 + (text[pos] - '0'));
    return value;
}
