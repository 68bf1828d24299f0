// Range building: alternating code and data records cut from code_map, closed
// by a counted "end" record, as the control file reader would store them.
#include "kavo/analysis/range_builder.h"

#include <bit>

#include "kavo/model/tables.h"

namespace {

// A record of the type with its keyword, everything else zero.
RangeEntry typed_record(RangeType type)
{
    RangeEntry entry{};
    set_range_type(entry, type);
    return entry;
}

// Opens record index at start from a record of its type, with an end at start.
void open_record(uint32_t index, uint32_t start, const RangeEntry& typed)
{
    RangeEntry& entry = range_table[index];
    entry = typed;
    entry.start = uint16_t(start);
    entry.end = uint16_t(start);
}

// The first address from x up to end (exclusive) whose code bit is not state,
// or end: sixteen addresses at a time.
uint32_t next_change(uint32_t x, uint32_t end, int state)
{
    uint32_t flip = state ? 0xFFFFu : 0u;
    while (x < end) {
        uint32_t word = x >> 4;
        uint32_t bits = (code_map.words[word] ^ flip) & (0xFFFFu << (x & 15));
        if (bits != 0) {
            uint32_t a = (word << 4) + uint32_t(std::countr_zero(bits));
            return a < end ? a : end;
        }
        x = (word + 1) << 4;
    }
    return end;
}

} // namespace

void build_ranges(uint16_t load, uint32_t end)
{
    const RangeEntry code_record = typed_record(type_c);
    const RangeEntry data_record = typed_record(type_s);
    int state = is_code(code_map, load);
    uint32_t index = 0;
    open_record(index, load, state ? code_record : data_record);
    uint32_t x = load;
    while ((x = next_change(x, end, state)) < end) {
        state = 1 - state;
        range_table[index].end = uint16_t(x - 1);
        open_record(++index, x, state ? code_record : data_record);
    }
    range_table[index].end = uint16_t(x - 1);
    open_record(++index, x, typed_record(type_end));
    range_count = index + 1;
}
