// The written ranges of the range table as flags per address.
#include "kavo/verify/range_skips.h"

#include <algorithm>

#include "kavo/model/tables.h"

namespace {

bool is_written(RangeKind kind)
{
    return kind == RangeKind::text || kind == RangeKind::code || kind == RangeKind::words ||
           kind == RangeKind::bytes;
}

} // namespace

std::vector<uint64_t> skipped_addresses()
{
    // All 65536 addresses start as skipped, in 1024 words of 64 bits; written ranges then clear
    // theirs.
    std::vector<uint64_t> skipped(0x10000 / 64, ~uint64_t(0));
    for (uint32_t i = 0; i < range_count; ++i) {
        const RangeEntry& range = range_table[i];
        RangeKind kind = range_kind(range.type);
        if (kind == RangeKind::end)
            break;
        if (!is_written(kind))
            continue;
        // The bits from start to end cleared a word at a time.
        for (uint32_t a = range.start; a <= range.end && a < 0x10000;) {
            // From $3E to $41 the first step clears bits 62 and 63 of word 0, the second bits 0
            // and 1 of word 1. A full word has its own mask because shifting by 64 is undefined.
            uint32_t bit = a % 64;
            uint32_t count = std::min<uint32_t>(64 - bit, range.end - a + 1);
            uint64_t mask = count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1) << bit;
            skipped[a / 64] &= ~mask;
            a += count;
        }
    }
    return skipped;
}

// First means first in table order, not the lowest address; a range that ends before it starts
// covers nothing and is passed over.
uint16_t first_written_address(uint16_t fallback)
{
    for (uint32_t i = 0; i < range_count; ++i) {
        const RangeEntry& range = range_table[i];
        RangeKind kind = range_kind(range.type);
        if (kind == RangeKind::end)
            break;
        if (is_written(kind) && range.end >= range.start)
            return range.start;
    }
    return fallback;
}
