// Range building: alternating code and data records cut from code_map, closed
// by a counted "end" record, as the control file reader would store them.
#include "kavo/analysis/range_builder.h"

#include <cstring>

#include "kavo/model/tables.h"

namespace {

// Opens record index at start with the type and an end at start.
void open_record(uint32_t index, uint32_t start, RangeType type)
{
    RangeEntry& entry = range_table[index];
    entry.start = uint16_t(start);
    entry.end = uint16_t(start);
    entry.line = 0;
    std::memset(entry.keyword, 0, sizeof entry.keyword);
    set_range_type(entry, type);
}

} // namespace

void build_ranges(uint16_t load, uint32_t end)
{
    int state = is_code(code_map, load);
    uint32_t index = 0;
    open_record(index, load, state ? type_c : type_s);
    uint32_t x = load;
    for (; x < end; ++x) {
        int code = is_code(code_map, uint16_t(x));
        if (code == state)
            continue;
        range_table[index].end = uint16_t(x - 1);
        open_record(++index, x, code ? type_c : type_s);
        state = code;
    }
    range_table[index].end = uint16_t(x - 1);
    open_record(++index, x, type_end);
    range_count = index + 1;
}
