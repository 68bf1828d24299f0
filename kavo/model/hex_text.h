// Hexadecimal numbers written by hand, for the lines kavo prints by the
// thousand: the text of "%04x" without the cost of a formatted call.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// The two lower-case hexadecimal digits of every byte value, 512 characters.
inline constexpr std::array<char, 512> hex_digit_pairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (int v = 0; v < 256; ++v) {
        pairs[2 * v] = digits[v >> 4];
        pairs[2 * v + 1] = digits[v & 15];
    }
    return pairs;
}();

// Writes value as four lower-case hexadecimal digits at out; returns the position after them.
inline char* put_hex_word(char* out, uint16_t value)
{
    std::memcpy(out, &hex_digit_pairs[2 * (value >> 8)], 2);
    std::memcpy(out + 2, &hex_digit_pairs[2 * (value & 0xFF)], 2);
    return out + 4;
}
