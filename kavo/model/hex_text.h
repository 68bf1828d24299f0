// Hexadecimal numbers written by hand, for the lines kavo prints by the
// thousand: the text of "%04x" without the cost of a formatted call.
#pragma once

#include <cstdint>

// Writes value as four lower-case hexadecimal digits at out; returns the position after them.
inline char* put_hex_word(char* out, uint16_t value)
{
    constexpr char digits[] = "0123456789abcdef";
    out[0] = digits[value >> 12];
    out[1] = digits[(value >> 8) & 15];
    out[2] = digits[(value >> 4) & 15];
    out[3] = digits[value & 15];
    return out + 4;
}
