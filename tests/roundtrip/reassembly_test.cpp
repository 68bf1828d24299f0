// The oracle's own translation to ca65 input and its reading of control files,
// without running the assembler.
#include <gtest/gtest.h>

#include "tests/roundtrip/reassembly.h"

namespace {

using reassembly::Range;

// The source has no processor header and petscii is false, so neither .setcpu nor .charmap may
// appear in the output. The quoted operand and the lda line hold < and > that must come through
// untouched.
TEST(ReassemblyOracle, SourceLinesBecomeCa65Input)
{
    std::string source = ";x.a\n"
                         "            include x.lb\n\n"
                         "z1000       db <z1234\n"
                         "            db >z1234-1\n"
                         "            db \"a<b, >c\", 13, $0d\n"
                         "            lda #<z1234\n"
                         "            dw z1000-1\n"
                         "            .end\n";
    std::string out = reassembly::ca65_source(source, 0x1000, false);
    EXPECT_EQ(out, ".feature labels_without_colons\n.define db .byte\n.define dw .word\n.org $1000\n"
                   ";x.a\n"
                   "            .include \"x.lb\"\n\n"
                   "z1000       db .lobyte(z1234)\n"
                   "            db .hibyte(z1234-1)\n"
                   "            db \"a<b, >c\", 13, $0d\n"
                   "            lda #<z1234\n"
                   "            dw z1000-1\n"
                   "            .end\n");
}

// The empty source leaves only the lines that ca65_source() puts in front. $5a is the last
// upper-case letter, i = 25, and $C1 + 25 is $DA, so this checks the end of the loop.
TEST(ReassemblyOracle, PetsciiCharmapSwapsLetterCase)
{
    std::string out = reassembly::ca65_source("", 0x0801, true);
    EXPECT_NE(out.find(".charmap $61, $41\n"), std::string::npos);
    EXPECT_NE(out.find(".charmap $5a, $da\n"), std::string::npos);
    EXPECT_NE(out.find(".org $0801\n"), std::string::npos);
}

// The line that starts with a dot is passed over whole, so its $e100 makes no entry. 4128 is
// decimal for $1020, and the carriage return after B$ must not get into the keyword.
TEST(ReassemblyOracle, ControlTextGivesRangesAndWrittenOnes)
{
    std::vector<Range> ranges =
        reassembly::parse_control_text("; comment\n$1000 c\n.s0$e100\n$1010,s0 ; text\n4128 skip, $1030 "
                                       "B$\r\n$1040 zz\n$1050 end\n$1060 c\n");
    ASSERT_EQ(ranges.size(), 7u);
    EXPECT_EQ(ranges[0].start, 0x1000u);
    EXPECT_EQ(ranges[0].end, 0x100Fu);
    EXPECT_EQ(ranges[1].keyword, "s0");
    EXPECT_EQ(ranges[2].start, 0x1020u);
    EXPECT_EQ(ranges[2].keyword, "skip");
    EXPECT_EQ(ranges[3].keyword, "B$");
    EXPECT_EQ(ranges[6].end, 0xFFFFu);
    std::vector<Range> written = reassembly::written_ranges(ranges);
    // The entries at $1000, $1010 and $1030 remain. "skip" and the unknown "zz" are left out, and
    // "end" stops the list before the c at $1060. B$ counts because case is ignored here, although
    // the parser keeps it.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[2].start, 0x1030u);
    EXPECT_EQ(written[2].end, 0x103Fu);
}

} // namespace
