// Range building: alternating code and data records cut from code_map, closed
// by a counted "end" record, as the control file reader would store them.
#include "kavo/analysis/range_builder.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "kavo/model/platform_facts.h"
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

// The addresses of word w of code_map, between load (exclusive) and end
// (exclusive), whose code bit differs from the bit before them: a bit each.
// previous is the top bit of the word before.
uint32_t changes_in_word(uint32_t w, uint32_t previous, uint32_t load, uint32_t end)
{
    uint32_t bits = code_map.words[w];
    if (bits == (previous ? 0xFFFFu : 0u))
        return 0; // most words: all code or all data, as the word before ended
    uint32_t changes = (bits ^ (bits << 1 | previous)) & 0xFFFFu;
    uint32_t first = w << 4;
    if (first <= load)
        changes &= 0xFFFFu << (load - first + 1);
    if (first + 16 > end)
        changes &= (1u << (end - first)) - 1;
    return changes;
}

bool in_known_data(uint32_t a)
{
    for (const KnownData& k : known_data)
        if (a >= k.start && a <= k.end)
            return true;
    return false;
}

// The record of range_table (before its "end" record, count of them) whose range holds a.
const RangeEntry& record_holding(uint32_t a, uint32_t count)
{
    uint32_t i = 0;
    while (i + 1 < count && range_table[i + 1].start <= a)
        ++i;
    return range_table[i];
}

} // namespace

void build_ranges(uint16_t load, uint32_t end)
{
    const RangeEntry code_record = typed_record(type_c);
    const RangeEntry data_record = typed_record(type_s);
    int state = is_code(code_map, load);
    uint32_t index = 0;
    open_record(index, load, state ? code_record : data_record);
    // A record starts wherever the code bit changes: the changes sixteen addresses at a time.
    uint32_t previous = 0;
    for (uint32_t w = load >> 4; w << 4 < end; ++w) {
        for (uint32_t changes = changes_in_word(w, previous, load, end); changes != 0;
             changes &= changes - 1) {
            uint32_t a = (w << 4) + uint32_t(std::countr_zero(changes));
            state = 1 - state;
            range_table[index].end = uint16_t(a - 1);
            open_record(++index, a, state ? code_record : data_record);
        }
        previous = code_map.words[w] >> 15;
    }
    uint32_t x = end;
    range_table[index].end = uint16_t(x - 1);
    open_record(++index, x, typed_record(type_end));
    range_count = index + 1;
}

void place_known_data(uint16_t load, uint32_t end)
{
    if (known_data.empty() || range_count == 0)
        return;
    uint32_t count = range_count - 1; // the records before "end"
    RangeEntry end_record = range_table[count];
    std::vector<RangeEntry> cuts;
    for (uint32_t i = 0; i < count; ++i)
        if (!in_known_data(range_table[i].start))
            cuts.push_back(range_table[i]);
    for (const KnownData& k : known_data) {
        if (k.start < load || k.end >= end)
            continue;
        RangeEntry data = typed_record(lookup_range_type(k.keyword));
        data.start = k.start;
        cuts.push_back(data);
        uint32_t after = uint32_t(k.end) + 1;
        if (after < end && !in_known_data(after)) {
            RangeEntry rest = record_holding(after, count);
            rest.start = uint16_t(after);
            cuts.push_back(rest);
        }
    }
    std::stable_sort(cuts.begin(), cuts.end(), [](const RangeEntry& x, const RangeEntry& y) { return x.start < y.start; });
    cuts.erase(std::unique(cuts.begin(), cuts.end(),
                           [](const RangeEntry& x, const RangeEntry& y) { return x.start == y.start; }),
               cuts.end());
    for (size_t i = 0; i < cuts.size(); ++i) {
        range_table[i] = cuts[i];
        uint32_t next = i + 1 < cuts.size() ? cuts[i + 1].start : end;
        range_table[i].end = uint16_t(next - 1);
    }
    range_table[cuts.size()] = end_record;
    range_count = uint32_t(cuts.size()) + 1;
}
