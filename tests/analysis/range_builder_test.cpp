// Tests of range building from the analysis map.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/analysis/range_builder.h"
#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"

namespace {

struct Record {
    uint16_t start;
    uint16_t end;
    std::string keyword;
    bool operator==(const Record&) const = default;
};

// Prints a record as ($start,$end,keyword).
std::ostream& operator<<(std::ostream& os, const Record& r)
{
    char text[40];
    std::snprintf(text, sizeof text, "($%04x,$%04x,%s)", r.start, r.end, r.keyword.c_str());
    return os << text;
}

struct RangeCase {
    const char* name;
    uint16_t load;
    uint32_t end;
    int fill_value;      // code_map before the pattern
    uint16_t pattern_at; // first address the pattern sets or clears
    const char* pattern; // 'c' sets, '.' clears
    std::vector<Record> expected;
};

// Names the case in test output.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

const RangeCase range_cases[] = {
    {"code_data_code",
     0x1000,
     0x1008,
     0,
     0x1000,
     "cccc..cc",
     {{0x1000, 0x1003, "c"}, {0x1004, 0x1005, "s"}, {0x1006, 0x1007, "c"}, {0x1008, 0x1008, "end"}}},
    {"all_code", 0x2000, 0x2100, 1, 0x2000, "", {{0x2000, 0x20FF, "c"}, {0x2100, 0x2100, "end"}}},
    {"all_data", 0x2000, 0x2100, 0, 0x2000, "", {{0x2000, 0x20FF, "s"}, {0x2100, 0x2100, "end"}}},
    {"one_byte", 0x3000, 0x3001, 1, 0x3000, "", {{0x3000, 0x3000, "c"}, {0x3001, 0x3001, "end"}}},
    {"starts_with_data",
     0x3100,
     0x3104,
     0,
     0x3100,
     "..cc",
     {{0x3100, 0x3101, "s"}, {0x3102, 0x3103, "c"}, {0x3104, 0x3104, "end"}}},
    // Bits just before the program and at its end address change nothing.
    {"bits_outside_ignored",
     0x4000,
     0x4004,
     0,
     0x3FFF,
     "c....c",
     {{0x4000, 0x4003, "s"}, {0x4004, 0x4004, "end"}}},
    {"cleared_end_address_ignored",
     0x4100,
     0x4104,
     1,
     0x4104,
     ".",
     {{0x4100, 0x4103, "c"}, {0x4104, 0x4104, "end"}}},
    // A program ending exactly at $FFFF: its "end" record starts at $0000.
    {"ends_at_top",
     0xFFFC,
     0x10000,
     0,
     0xFFFC,
     "cc..",
     {{0xFFFC, 0xFFFD, "c"}, {0xFFFE, 0xFFFF, "s"}, {0x0000, 0x0000, "end"}}},
    // An empty program: the record before "end" is left ending one before it.
    {"empty_program", 0x5000, 0x5000, 1, 0x5000, "", {{0x5000, 0x4FFF, "c"}, {0x5000, 0x5000, "end"}}},
};

class RangeTable : public ::testing::TestWithParam<RangeCase> {
  protected:
    void SetUp() override { reset_kavo_state(); }
};

TEST_P(RangeTable, BuildsRecords)
{
    const RangeCase& c = GetParam();
    // Leftovers of an earlier table must not show through.
    for (uint32_t i = 0; i < 8; ++i) {
        range_table[i].line = 99;
        std::strcpy(range_table[i].keyword, "skipxxxx");
    }
    fill(code_map, c.fill_value);
    for (size_t i = 0; c.pattern[i]; ++i) {
        uint16_t a = uint16_t(c.pattern_at + i);
        if (c.pattern[i] == 'c')
            set(code_map, a);
        else
            clear(code_map, a);
    }
    build_ranges(c.load, c.end);
    std::vector<Record> records;
    for (uint32_t i = 0; i < range_count; ++i) {
        records.push_back({range_table[i].start, range_table[i].end, range_table[i].keyword});
        EXPECT_EQ(range_table[i].line, 0) << "record " << i;
    }
    EXPECT_EQ(records, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeTable, ::testing::ValuesIn(range_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The worst map, code and data alternating at every address of the whole
// image, fills every record of the table.
TEST(RangeBuilder, AlternatingWholeImageFitsTable)
{
    reset_kavo_state();
    for (uint16_t& word : code_map.words)
        word = 0x5555; // even addresses code
    build_ranges(0x0000, 0x10000);
    ASSERT_EQ(range_count, range_capacity);
    EXPECT_STREQ(range_table[0].keyword, "c");
    EXPECT_EQ(range_table[0].type, type_c);
    EXPECT_STREQ(range_table[1].keyword, "s");
    EXPECT_EQ(range_table[1].type, type_s);
    EXPECT_EQ(range_table[0xFFFF].start, 0xFFFF);
    EXPECT_EQ(range_table[0xFFFF].end, 0xFFFF);
    EXPECT_STREQ(range_table[0xFFFF].keyword, "s");
    EXPECT_EQ(range_table[0x10000].start, 0x0000);
    EXPECT_STREQ(range_table[0x10000].keyword, "end");
    EXPECT_EQ(range_table[0x10000].type, type_end);
    for (uint32_t i = 0; i + 1 < range_count; ++i)
        ASSERT_EQ(range_table[i].start, range_table[i].end) << "record " << i;
}

} // namespace
