// The range vocabulary: the keywords in RangeType order, their lookup in any
// letter case, the kind of every type, and a range's keyword and type stored together.
#include <gtest/gtest.h>

#include <string>

#include "kavo/model/range_types.h"
#include "kavo/model/tables.h"

namespace {

TEST(RangeTypes, LookupKnowsTheKeywordsInOrder)
{
    const char* keywords[] = {"s",  "s0", "s+",  "s-",  "c",   "w",    "w-", "w$", "b",   "b$", "b%",
                              "<>", "><", "<>-", "><-", "end", "skip", "bw", "wb", "bw-", "w-b"};
    for (int i = 0; i < range_type_count; ++i) {
        EXPECT_EQ(lookup_range_type(keywords[i]), i) << keywords[i];
        EXPECT_STREQ(range_keyword_table[i], keywords[i]);
    }
    EXPECT_STREQ(range_keyword_table[range_type_count], "");
    EXPECT_EQ(lookup_range_type("END"), type_end);
    EXPECT_EQ(lookup_range_type("Skip"), type_skip);
    EXPECT_EQ(lookup_range_type("W-B"), type_w_minus_b);
    EXPECT_EQ(lookup_range_type("S0"), type_s0);
    for (const char* other : {"", "x", "ends", "en", "s0 ", "<", "b#", "w-b-"})
        EXPECT_EQ(lookup_range_type(other), -1) << other;
}

TEST(RangeTypes, KindOfEveryType)
{
    // One row per keyword: what the source writer and the reference scan do with it.
    const struct {
        const char* keyword;
        RangeKind kind;
    } cases[] = {
        {"s", RangeKind::text},     {"s0", RangeKind::text},   {"s+", RangeKind::text},
        {"s-", RangeKind::text},    {"c", RangeKind::code},    {"w", RangeKind::words},
        {"w-", RangeKind::words},   {"w$", RangeKind::words},  {"b", RangeKind::bytes},
        {"b$", RangeKind::bytes},   {"b%", RangeKind::bytes},  {"<>", RangeKind::words},
        {"><", RangeKind::words},   {"<>-", RangeKind::words}, {"><-", RangeKind::words},
        {"end", RangeKind::end},    {"skip", RangeKind::skip}, {"bw", RangeKind::words},
        {"wb", RangeKind::words},   {"bw-", RangeKind::words}, {"w-b", RangeKind::words},
        {"zz", RangeKind::unknown}, {"", RangeKind::unknown},
    };
    int known = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(range_kind(lookup_range_type(c.keyword)), c.kind) << c.keyword;
        known += c.kind != RangeKind::unknown;
    }
    EXPECT_EQ(known, range_type_count);
}

TEST(RangeTypes, SetRangeKeywordStoresTextAndType)
{
    RangeEntry range{};
    set_range_keyword(range, "W-B");
    EXPECT_STREQ(range.keyword, "W-B");
    EXPECT_EQ(range.type, type_w_minus_b);
    // A word longer than 8 characters is cut; the cut text is what is looked up.
    set_range_keyword(range, "skipskip1");
    EXPECT_STREQ(range.keyword, "skipskip");
    EXPECT_EQ(range.type, type_unknown);
    set_range_keyword(range, "c");
    EXPECT_STREQ(range.keyword, "c");
    EXPECT_EQ(range.type, type_c);
    // From the type: the keyword as the table spells it, for the control file writer.
    set_range_type(range, type_skip);
    EXPECT_STREQ(range.keyword, "skip");
    EXPECT_EQ(range.type, type_skip);
}

} // namespace
