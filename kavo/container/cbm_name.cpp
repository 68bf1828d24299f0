// Commodore file names shown in ASCII, matched with 1541 patterns, and the
// lines of a directory listing.
#include "kavo/container/cbm_name.h"

#include <cstdio>

namespace {

constexpr uint8_t name_padding = 0xA0;

// The name's length without its padding.
size_t name_end(const uint8_t* name, size_t length)
{
    size_t end = 0;
    while (end < length && end < cbm_name_length && name[end] != name_padding && name[end] != 0)
        ++end;
    return end;
}

// A PETSCII character as one ASCII character: the C64's upper-case mode shows
// $41-$5A and $C1-$DA as capitals (the latter as graphics, which kavo shows
// as the letters); $61-$7A are graphics, shown as capitals too.
char petscii_char(uint8_t c)
{
    if (c >= 0x20 && c <= 0x5F)
        return char(c);
    if (c >= 0x61 && c <= 0x7A)
        return char(c - 0x20);
    if (c >= 0xC1 && c <= 0xDA)
        return char(c - 0x80);
    return '?';
}

// The character a name is compared by: letters of every form as capitals.
int folded(int c)
{
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c >= 0xC1 && c <= 0xDA)
        return c - 0x80;
    return c;
}

} // namespace

std::string cbm_name_text(const uint8_t* name, size_t length)
{
    std::string text;
    size_t end = name_end(name, length);
    for (size_t i = 0; i < end; ++i)
        text += petscii_char(name[i]);
    return text;
}

bool cbm_name_matches(const uint8_t* name, size_t length, const std::string& pattern)
{
    size_t end = name_end(name, length);
    size_t i = 0;
    for (char p : pattern) {
        if (p == '*')
            return true;
        if (i == end)
            return false;
        if (p != '?' && folded(uint8_t(p)) != folded(name[i]))
            return false;
        ++i;
    }
    return i == end;
}

bool cbm_entry_wanted(uint8_t type, const uint8_t* name, const std::string& pattern)
{
    return pattern.empty() ? (type & 0x8F) == 0x82 : cbm_name_matches(name, cbm_name_length, pattern);
}

const char* cbm_type_name(uint8_t type)
{
    static const char* const names[] = {"DEL", "SEQ", "PRG", "USR", "REL"};
    unsigned kind = type & 0x0F;
    return kind < 5 ? names[kind] : "???";
}

std::string cbm_listing_line(unsigned blocks, const std::string& name, uint8_t type)
{
    char line[64];
    std::string quoted = "\"" + name + "\"";
    std::snprintf(line, sizeof line, "%-5u%-18s%c%s%c", blocks, quoted.c_str(), (type & 0x80) ? ' ' : '*',
                  cbm_type_name(type), (type & 0x40) ? '<' : ' ');
    std::string text = line;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
