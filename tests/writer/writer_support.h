// Helpers of the writer tests: what a writer function writes through a source
// output, as a string, and ranges added to the range table.
#pragma once

#include <functional>
#include <string>

#include "kavo/model/range_types.h"
#include "kavo/model/tables.h"
#include "kavo/writer/source_out.h"
#include "tests/support/test_support.h"

// Runs write on a source output over a captured stream and returns the text it wrote.
inline std::string capture_source(const std::function<void(SourceOut&)>& write)
{
    return capture_stream([&](FILE* stream) {
        SourceOut out;
        open_source_out(out, stream);
        write(out);
        flush_source_out(out);
    });
}

// Appends a range of the given keyword to the range table and returns its index.
inline uint32_t add_test_range(uint16_t start, uint16_t end, const char* keyword)
{
    RangeEntry& r = range_table[range_count];
    r.start = start;
    r.end = end;
    r.line = 0;
    set_range_keyword(r, keyword);
    return range_count++;
}
