// The shared tables of one kavo run: the 64 KiB memory image, the per-address
// bit maps, the range table, the history of traced instructions and the pass
// counter. All storage is static and sized for the whole 6502 address space.
#pragma once

#include <bit>
#include <cstdint>

#include "kavo/model/range_types.h"

// One bit per 6502 address: bit (a & 15) of word (a >> 4).
struct AddressBitmap {
    uint16_t words[4096];
};

// Sets the bit of a.
inline void set(AddressBitmap& map, uint16_t a)
{
    map.words[a >> 4] |= uint16_t(1u << (a & 15));
}
// Nonzero when the bit of a is set.
inline int test(const AddressBitmap& map, uint16_t a)
{
    return map.words[a >> 4] & (1u << (a & 15));
}
// Clears the bit of a.
inline void clear(AddressBitmap& map, uint16_t a)
{
    map.words[a >> 4] &= uint16_t(~(1u << (a & 15)));
}
// Sets the bits of count addresses from a on (count at most 16), wrapping from $FFFF to $0000.
inline void set_span(AddressBitmap& map, uint16_t a, uint32_t count)
{
    uint32_t bits = ((1u << count) - 1) << (a & 15);
    map.words[a >> 4] |= uint16_t(bits);
    if (bits > 0xFFFF)
        map.words[((a >> 4) + 1) & 4095] |= uint16_t(bits >> 16);
}
// Clears the bits of the addresses from first up to end (exclusive, at most $10000), a word at a time.
inline void clear_range(AddressBitmap& map, uint32_t first, uint32_t end)
{
    while (first < end) {
        uint32_t low = first & 15;
        uint32_t count = 16 - low < end - first ? 16 - low : end - first;
        map.words[first >> 4] &= uint16_t(~(((1u << count) - 1) << low));
        first += count;
    }
}
// The first address from first to last (at most $FFFF) whose bit is set,
// or last + 1 when there is none: sixteen addresses a test.
inline uint32_t next_set(const AddressBitmap& map, uint32_t first, uint32_t last)
{
    for (uint32_t a = first; a <= last;) {
        uint32_t bits = uint32_t(map.words[a >> 4]) >> (a & 15);
        if (bits != 0) {
            uint32_t found = a + uint32_t(std::countr_zero(bits));
            return found <= last ? found : last + 1;
        }
        a = (a | 15) + 1;
    }
    return last + 1;
}
// Sets all bits (v = 1) or clears them (v = 0).
void fill(AddressBitmap& map, int v);
// Exactly 1 when the bit of a is set, else 0.
inline int is_code(const AddressBitmap& map, uint16_t a)
{
    return test(map, a) ? 1 : 0;
}
// Exactly 1 when the bit of a is clear, else 0.
inline int is_not_code(const AddressBitmap& map, uint16_t a)
{
    return 1 - is_code(map, a);
}
// Sets a clear bit and returns 1; returns 0 when it was set already.
int set_if_clear(AddressBitmap& map, uint16_t a);
// Clears a set bit and returns 1; returns 0 when it was clear already.
int clear_if_set(AddressBitmap& map, uint16_t a);

// One range of the program; end is inclusive. The type is looked up once,
// when the range is stored; the keyword text stays for messages and for the
// control file writer.
struct RangeEntry {
    uint16_t start;
    uint16_t end;
    uint16_t line;
    RangeType type;
    char keyword[type_word_length + 1];
};

// Stores the keyword, cut to 8 characters, and its RangeType in a range.
void set_range_keyword(RangeEntry& range, const char* keyword);
// Stores a known type and its keyword, as the table spells it, in a range.
void set_range_type(RangeEntry& range, RangeType type);

// Room for a range per address and the closing "end" record, so that any
// analysis map and any default control file fit.
constexpr uint32_t range_table_size = 65536 + 1;
// Records a control file or an analysis may fill.
constexpr uint32_t range_capacity = range_table_size;

// Instructions remembered by the code tracer.
constexpr int recent_ring_size = 1001;
struct RecentRing {
    uint16_t opcode[recent_ring_size];
    uint16_t address[recent_ring_size];
    uint16_t operand[recent_ring_size];
    int write_index;
};

// Fills the opcode and address columns with $FFFF and rewinds the index.
void reset(RecentRing& ring);
// Stores one traced instruction, overwriting the oldest after 1001.
void push(RecentRing& ring, uint16_t opcode, uint16_t address, uint16_t operand);
// The opcode pushed n pushes ago (1 to 1001); $FFFF for an empty slot.
uint16_t opcode_back(const RecentRing& ring, int n);

extern uint8_t memory[65536];

extern AddressBitmap label_map;
extern AddressBitmap imm_low_map;
extern AddressBitmap imm_high_map;
extern AddressBitmap imm_single_map;
extern AddressBitmap inline_call_map;
extern AddressBitmap reg_call_map;
extern AddressBitmap code_map;

extern RangeEntry range_table[range_table_size];
// The ranges that the passes walk. After an analysis it counts the closing
// "end" record too; after reading a control file it does not count the last
// entry read, which only closes the one before it (the "end" entry, unless
// other entries follow it).
extern uint32_t range_count;

extern RecentRing recent_ring;
extern uint16_t pass_number;

// Clears every table of this file (memory, maps, ranges, ring, pass counter).
void reset_model_tables();
