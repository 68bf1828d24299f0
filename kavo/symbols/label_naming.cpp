// Label naming through a small ring of result texts, and the equates file that
// defines every referenced address the source leaves undefined.
#include "kavo/symbols/label_naming.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "kavo/model/hex_text.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_table.h"

namespace {

// Results are built one after the other, and a name that does not fit in
// what is left of the ring starts it again at 0. A name of up to 31
// characters takes 32 bytes, so whatever offset the ring is at, a result
// stays intact for at least the next six calls.
constexpr size_t name_ring_size = 256;

char name_ring[name_ring_size];
size_t name_ring_offset = 0;

// Writes "z" and the address as 2 or 4 lower-case hexadecimal digits, the
// text of "z%02x" and "z%04x" without the cost of a formatted print; returns its length.
size_t generated_name(char* out, uint16_t address)
{
    out[0] = 'z';
    if (address < 0x100) {
        std::memcpy(out + 1, &hex_digit_pairs[2 * address], 2);
        out[3] = '\0';
        return 3;
    }
    put_hex_word(out + 1, address);
    out[5] = '\0';
    return 5;
}

// The equates text gathered for large writes: the file can hold thousands of lines.
struct EquatesChunk {
    char text[8192];
    size_t length = 0;
};

// Room a line of the longest name takes.
constexpr size_t equate_line_limit = name_ring_size + 16;

// Writes out the gathered text.
void flush_equates(FILE* stream, EquatesChunk& chunk)
{
#ifdef __GLIBC__
    fwrite_unlocked(chunk.text, 1, chunk.length, stream); // one thread: the stream lock buys nothing
#else
    std::fwrite(chunk.text, 1, chunk.length, stream);
#endif
    chunk.length = 0;
}

// The place for the next line, after writing out the text when a line might not fit.
char* next_equate_line(FILE* stream, EquatesChunk& chunk)
{
    if (sizeof chunk.text - chunk.length < equate_line_limit)
        flush_equates(stream, chunk);
    return chunk.text + chunk.length;
}

// One line "%-*s = $%04x\n" (the name in the label field), assembled by hand.
void write_equate(FILE* stream, EquatesChunk& chunk, const char* name, uint16_t value)
{
    static const char digits[] = "0123456789abcdef";
    char* line = next_equate_line(stream, chunk);
    size_t length = std::strlen(name);
    std::memcpy(line, name, length);
    while (length < size_t(label_field_width))
        line[length++] = ' ';
    std::memcpy(line + length, " = $", 4);
    length += 4;
    // ACME takes leading zeros for a 16-bit size, so its zero-page values have two digits.
    int top_shift = settings.syntax == Syntax::acme && value < 0x100 ? 4 : 12;
    for (int shift = top_shift; shift >= 0; shift -= 4)
        line[length++] = digits[(value >> shift) & 15];
    line[length++] = '\n';
    chunk.length += length;
}

// The same line for an address without a name of its own: its generated
// name, which always fits the label field, made with fixed stores.
void write_generated_equate(FILE* stream, EquatesChunk& chunk, uint16_t value)
{
    static_assert(label_field_width >= 5, "a generated name fits the label field");
    char* line = next_equate_line(stream, chunk);
    std::memset(line, ' ', label_field_width);
    generated_name(line, value);
    line[value < 0x100 ? 3 : 5] = ' '; // the name's end, a blank of the field
    std::memcpy(line + label_field_width, " = $", 4);
    size_t length = label_field_width + 4;
    // ACME takes leading zeros for a 16-bit size, so its zero-page values have two digits.
    if (settings.syntax == Syntax::acme && value < 0x100) {
        std::memcpy(line + length, &hex_digit_pairs[2 * value], 2);
        length += 2;
    } else {
        put_hex_word(line + length, value);
        length += 4;
    }
    line[length++] = '\n';
    chunk.length += length;
}

} // namespace

const char* label_name(uint16_t address)
{
    const LabelEntry* entry = find_label(address);
    if (!entry) {
        // A generated name, "z" and 2 or 4 digits, made in the ring itself.
        size_t length = address < 0x100 ? 3 : 5;
        if (length + 1 > name_ring_size - name_ring_offset)
            name_ring_offset = 0;
        char* result = name_ring + name_ring_offset;
        generated_name(result, address);
        name_ring_offset += length + 1;
        return result;
    }
    const char* name = entry->name;
    size_t length = std::strlen(name);

    // A name longer than the whole ring is cut, so nothing is written beyond it.
    if (length >= name_ring_size)
        length = name_ring_size - 1;
    if (length + 1 > name_ring_size - name_ring_offset)
        name_ring_offset = 0;

    char* result = name_ring + name_ring_offset;
    std::memcpy(result, name, length);
    result[length] = '\0';
    name_ring_offset += length + 1;
    return result;
}

const char* label_field(uint16_t address)
{
    return test(label_map, address) ? label_name(address) : "";
}

void write_equates(FILE* stream)
{
    EquatesChunk chunk;
    // Word by word, so that an empty stretch of the map costs one test per 16 addresses.
    constexpr uint32_t word_bits = 16;
    for (uint32_t w = 0; w < std::size(label_map.words); ++w) {
        for (uint32_t bits = label_map.words[w]; bits != 0; bits &= bits - 1) {
            uint16_t a = uint16_t(w * word_bits + uint32_t(std::countr_zero(bits)));
            if (!find_label(a)) {
                write_generated_equate(stream, chunk, a);
                continue;
            }
            const char* name = label_name(a);
            if (std::strchr(name, '+') || std::strchr(name, '-'))
                continue;
            write_equate(stream, chunk, name, a);
        }
    }
    chunk.text[chunk.length++] = '\n'; // a line always leaves room for it
    flush_equates(stream, chunk);
}

void reset_label_naming()
{
    std::memset(name_ring, 0, sizeof name_ring);
    name_ring_offset = 0;
}

void name_start_address(uint16_t start)
{
    if (!find_label(start)) {
        // Names are compared without letter case: some assemblers do.
        bool taken = false;
        for (uint32_t i = 0; i < label_count && !taken; ++i)
            taken = strcasecmp(label_table[i].name, start_label_name) == 0;
        if (!taken)
            add_label(start_label_name, start);
    }
    set(label_map, start);
}
