// Blanks, trimming and hex digits for the line readers of the verifying assembler:
// runs of spaces, which indent every line a disassembler writes, are passed eight at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// A letter in lower case, any other character as it is: what tolower does in the C locale kavo runs in.
inline char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// True for a letter, a digit or the underline: what a word is made of in every dialect.
inline bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The value of each hex digit, -1 for every other character.
struct HexDigits {
    int8_t value[256];
};

constexpr HexDigits hex_digits_table()
{
    HexDigits table{};
    for (int c = 0; c < 256; ++c)
        table.value[c] = int8_t(c >= '0' && c <= '9'   ? c - '0'
                                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                       : -1);
    return table;
}

inline constexpr HexDigits hex_digits = hex_digits_table();

// The value of hex digit c, -1 when c is none.
inline int hex_digit_value(char c)
{
    return hex_digits.value[static_cast<unsigned char>(c)];
}

// Moves pos past the spaces and tabs at it.
inline void skip_blanks(std::string_view text, size_t& pos)
{
    constexpr uint64_t eight_spaces = 0x2020202020202020ull;
    const char* data = text.data();
    size_t size = text.size();
    while (pos + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, data + pos, 8);
        uint64_t other = word ^ eight_spaces; // zero in every byte that is a space
        if (other != 0) {
            if constexpr (std::endian::native == std::endian::little)
                pos += size_t(std::countr_zero(other) / 8); // to the first byte that is not a space
            break;
        }
        pos += 8;
    }
    while (pos < size && (data[pos] == ' ' || data[pos] == '\t'))
        ++pos;
}

// The text without the spaces and tabs at either end.
inline std::string_view trim(std::string_view text)
{
    size_t first = 0;
    skip_blanks(text, first);
    size_t last = text.size();
    while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
        --last;
    return text.substr(first, last - first);
}
