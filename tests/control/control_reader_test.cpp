// The control file reader: control-file texts against the entries, the call
// tables, the code marking and the exact messages they give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kavo/control/control_reader.h"
#include "kavo/driver/reset.h"
#include "kavo/model/call_tables.h"
#include "kavo/model/tables.h"

namespace {

// The reader's returned error count, and the text it wrote to its output stream.
struct ReadResult {
    uint32_t errors;
    std::string messages;
};

// Writes text to a temporary stream, reads it as a control file and collects the messages.
ReadResult read_text(const std::string& text)
{
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    EXPECT_NE(in, nullptr);
    EXPECT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), in);
    // The stream was just written, so it must be repositioned before reading; this also takes it
    // back to the first character.
    std::rewind(in);
    ReadResult result{read_control_file(in, out), {}};
    // The reader left the position at the end of its messages. Without going back, the loop below
    // would find nothing.
    std::rewind(out);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
        result.messages.append(buffer, n);
    std::fclose(in);
    std::fclose(out);
    return result;
}

// The end is inclusive and comes from the next entry's start minus one, even when that runs
// backwards: $2000 followed by $1000 gives an end of 0x0FFF. The last entry ends at 0xFFFF.
struct ExpectedEntry {
    uint16_t start;
    uint16_t end;
    uint16_t line;
    const char* keyword;
};

// The range count leaves out the last entry read, whether or not it is an "end", so it is one less
// than the number of entries, or 0 when there are none.
struct ReaderCase {
    const char* name;
    std::string text;
    std::vector<ExpectedEntry> entries; // every entry read, the closing one included
    uint32_t range_count;
    uint32_t errors;
    std::string messages;
};

// Pads a line so that its next character falls at a chosen side of the 130-character limit.
std::string spaces(size_t n)
{
    return std::string(n, ' ');
}

const std::vector<ReaderCase> reader_cases = {
    {"empty file", "", {}, 0, 1, "Error...No end statement\n"},
    {"comments only",
     "; a comment\n* stars\n   \n\nhello $1000 c\n, ; commas and blanks\n",
     {},
     0,
     1,
     "Error...No end statement\n"},
    {"three lines",
     "$1000 c\n$1800 b$\n$2000 end\n",
     {{0x1000, 0x17FF, 1, "c"}, {0x1800, 0x1FFF, 2, "b$"}, {0x2000, 0xFFFF, 3, "end"}},
     2,
     0,
     ""},
    {"three entries on one line",
     "$1000 c,$1800 b$,$2000 end\n",
     {{0x1000, 0x17FF, 1, "c"}, {0x1800, 0x1FFF, 1, "b$"}, {0x2000, 0xFFFF, 1, "end"}},
     2,
     0,
     ""},
    {"comma after the address",
     "$1000,c\n$2000,end\n",
     {{0x1000, 0x1FFF, 1, "c"}, {0x2000, 0xFFFF, 2, "end"}},
     1,
     0,
     ""},
    {"decimal addresses",
     "4096 c\n8192 end\n",
     {{0x1000, 0x1FFF, 1, "c"}, {0x2000, 0xFFFF, 2, "end"}},
     1,
     0,
     ""},
    {"two entries then a comment",
     "$1000 c, $1200 b ; two entries\n$2000 end\n",
     {{0x1000, 0x11FF, 1, "c"}, {0x1200, 0x1FFF, 1, "b"}, {0x2000, 0xFFFF, 2, "end"}},
     2,
     0,
     ""},
    {"comment after an entry hides the next",
     "$1000 c ; $1800 b\n$2000 end\n",
     {{0x1000, 0x1FFF, 1, "c"}, {0x2000, 0xFFFF, 2, "end"}},
     1,
     0,
     ""},
    {"comment line holding an entry", "; $1000 c\n$2000 end\n", {{0x2000, 0xFFFF, 2, "end"}}, 0, 0, ""},
    {"letter right after the digits",
     "$1000c\n$2000 end\n",
     {{0x000C, 0x1FFF, 1, ""}, {0x2000, 0xFFFF, 2, "end"}},
     1,
     1,
     "$000c-$1fff          :   1: Invalid type\n"},
    {"address then the line end",
     "$1000\n$2000 end\n",
     {{0x1000, 0x1FFF, 1, ""}, {0x2000, 0xFFFF, 2, "end"}},
     1,
     1,
     "$1000-$1fff          :   1: Invalid type\n"},
    {"last line without a line end is code",
     "$1000 b\n$2000 end\n$3000",
     {{0x1000, 0x1FFF, 1, "b"}, {0x2000, 0x2FFF, 2, "end"}, {0x3000, 0xFFFF, 3, "c"}},
     2,
     0,
     ""},
    {"five hexadecimal digits keep the last four",
     "$12345 c\n$3000 end\n",
     {{0x2345, 0x2FFF, 1, "c"}, {0x3000, 0xFFFF, 2, "end"}},
     1,
     0,
     ""},
    {"dollar without digits",
     "$ b\n$10 end\n",
     {{0x0000, 0x000F, 1, "b"}, {0x0010, 0xFFFF, 2, "end"}},
     1,
     0,
     ""},
    {"upper-case keywords",
     "$1000 C\n$1100 S0\n$1200 W-B\n$1300 END\n",
     {{0x1000, 0x10FF, 1, "C"},
      {0x1100, 0x11FF, 2, "S0"},
      {0x1200, 0x12FF, 3, "W-B"},
      {0x1300, 0xFFFF, 4, "END"}},
     3,
     0,
     ""},
    {"blanks inside the type word",
     "$1000 w - b\n$2000 e n d\n",
     {{0x1000, 0x1FFF, 1, "w-b"}, {0x2000, 0xFFFF, 2, "end"}},
     1,
     0,
     ""},
    {"type word cut to eight characters",
     "$1000 abcdefghi $2000 end\n",
     {{0x1000, 0x1FFF, 1, "abcdefgh"}, {0x2000, 0xFFFF, 1, "end"}},
     1,
     1,
     "$1000-$1fff abcdefgh :   1: Invalid type\n"},
    {"ninth character passed over, scan goes on after it",
     "$1000 abcdefghij $2000 end\n",
     {{0x1000, 0xFFFF, 1, "abcdefgh"}},
     0,
     2,
     "$1000-$ffff abcdefgh :   1: Invalid type\nError...No end statement\n"},
    {"reversal",
     "$2000 c\n$1000 b\n$3000 end\n",
     {{0x2000, 0x0FFF, 1, "c"}, {0x1000, 0x2FFF, 2, "b"}, {0x3000, 0xFFFF, 3, "end"}},
     2,
     1,
     "$2000-$0fff c        :   1: Reversal\n"},
    {"no reversal after skip",
     "$1000 skip\n$2000 b\n$1800 c\n$3000 end\n",
     {{0x1000, 0x1FFF, 1, "skip"},
      {0x2000, 0x17FF, 2, "b"},
      {0x1800, 0x2FFF, 3, "c"},
      {0x3000, 0xFFFF, 4, "end"}},
     3,
     0,
     ""},
    {"no reversal after SKIP in capitals",
     "$1000 SKIP\n$2000 b\n$1800 end\n",
     {{0x1000, 0x1FFF, 1, "SKIP"}, {0x2000, 0x17FF, 2, "b"}, {0x1800, 0xFFFF, 3, "end"}},
     2,
     0,
     ""},
    {"reversal after skip only for the entry right after it",
     "$1000 skip\n$2000 b\n$1800 c\n$1000 end\n",
     {{0x1000, 0x1FFF, 1, "skip"},
      {0x2000, 0x17FF, 2, "b"},
      {0x1800, 0x0FFF, 3, "c"},
      {0x1000, 0xFFFF, 4, "end"}},
     3,
     1,
     "$1800-$0fff c        :   3: Reversal\n"},
    {"odd split table",
     "$1000 <>\n$1007 end\n",
     {{0x1000, 0x1006, 1, "<>"}, {0x1007, 0xFFFF, 2, "end"}},
     1,
     1,
     "$1000-$1006 <>       :   1: Byte count must be even\n"},
    {"even split table",
     "$1000 <>\n$1008 end\n",
     {{0x1000, 0x1007, 1, "<>"}, {0x1008, 0xFFFF, 2, "end"}},
     1,
     0,
     ""},
    {"odd split tables of every form",
     "$1000 ><\n$1003 <>-\n$1006 ><-\n$1009 end\n",
     {{0x1000, 0x1002, 1, "><"},
      {0x1003, 0x1005, 2, "<>-"},
      {0x1006, 0x1008, 3, "><-"},
      {0x1009, 0xFFFF, 4, "end"}},
     3,
     3,
     "$1000-$1002 ><       :   1: Byte count must be even\n"
     "$1003-$1005 <>-      :   2: Byte count must be even\n"
     "$1006-$1008 ><-      :   3: Byte count must be even\n"},
    {"three faults of one entry in order",
     "$2000 <\n$1001 end\n",
     {{0x2000, 0x1000, 1, "<"}, {0x1001, 0xFFFF, 2, "end"}},
     1,
     3,
     "$2000-$1000 <        :   1: Reversal\n"
     "$2000-$1000 <        :   1: Invalid type\n"
     "$2000-$1000 <        :   1: Byte count must be even\n"},
    {"two end entries",
     "$1000 c\n$2000 end\n$3000 END\n",
     {{0x1000, 0x1FFF, 1, "c"}, {0x2000, 0x2FFF, 2, "end"}, {0x3000, 0xFFFF, 3, "END"}},
     2,
     1,
     "Error...More than one end statement isn't allowed\n"},
    {"end at address 0 closes a program that runs to $FFFF",
     "$E000 c\n$0 end\n",
     {{0xE000, 0xFFFF, 1, "c"}, {0x0000, 0xFFFF, 2, "end"}},
     1,
     0,
     ""},
    {"CR LF line ends",
     "$1000 c\r\n$1800 b$\r\n$2000 end\r\n",
     {{0x1000, 0x17FF, 1, "c"}, {0x1800, 0x1FFF, 2, "b$"}, {0x2000, 0xFFFF, 3, "end"}},
     2,
     0,
     ""},
    {"CR LF after an address is a line end",
     "$1000\r\n$2000 end\r\n",
     {{0x1000, 0x1FFF, 1, ""}, {0x2000, 0xFFFF, 2, "end"}},
     1,
     1,
     "$1000-$1fff          :   1: Invalid type\n"},
    {"CR LF does not count towards the 130 characters",
     ";" + std::string(128, 'x') + "\r\n$1000 end\r\n",
     {{0x1000, 0xFFFF, 2, "end"}},
     0,
     0,
     ""},
    {"the rest of a long line is read as a new line",
     "$1000 c" + spaces(123) + "$1800 b\n$2000 end\n",
     {{0x1000, 0x17FF, 1, "c"}, {0x1800, 0x1FFF, 2, "b"}, {0x2000, 0xFFFF, 3, "end"}},
     2,
     0,
     ""},
    {"digits at the end of a piece give code",
     spaces(126) + "$100" + "0 b\n$2000 end\n",
     {{0x0100, 0xFFFF, 1, "c"}, {0x0000, 0x1FFF, 2, "b"}, {0x2000, 0xFFFF, 3, "end"}},
     2,
     0,
     ""},
    {"every piece of a long comment line is counted",
     std::string(10000, 'x') + "\n$1000 end\n",
     {{0x1000, 0xFFFF, 78, "end"}},
     0,
     0,
     ""},
    {"option errors come first, in line order",
     ".sx$E100\n$2000 c\n.aa$E000\n$1000 b\n",
     {{0x2000, 0x0FFF, 2, "c"}, {0x1000, 0xFFFF, 4, "b"}},
     1,
     4,
     "Bad skip type in line 1\n"
     "Invalid control option in line 3\n"
     "$2000-$0fff c        :   2: Reversal\n"
     "Error...No end statement\n"},
    {"bad options",
     ".sx$E100\n.S+$E100\n.ab$E000\n.q\n.\n.s\n.a\n.AA$1000\n$1000 end\n",
     {{0x1000, 0xFFFF, 9, "end"}},
     0,
     8,
     "Bad skip type in line 1\n"
     "Invalid control option in line 2\n"
     "Invalid control option in line 3\n"
     "Invalid control option in line 4\n"
     "Invalid control option in line 5\n"
     "Bad skip type in line 6\n"
     "Invalid control option in line 7\n"
     "Invalid control option in line 8\n"},
    {"an option ends the line", ".s+$E100 $1000 c\n$2000 end\n", {{0x2000, 0xFFFF, 2, "end"}}, 0, 0, ""},
};

// The reader fills global tables and maps, so each test starts from a reset state and does not
// depend on the order in which tests run.
class ControlReader : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }
};

TEST_F(ControlReader, TextsGiveEntriesAndMessages)
{
    for (const ReaderCase& c : reader_cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so each case needs its own reset. Otherwise records
        // of a longer earlier case would still stand behind a shorter one.
        reset_kavo_state();
        ReadResult result = read_text(c.text);
        EXPECT_EQ(result.errors, c.errors);
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_EQ(range_count, c.range_count);
        // Goes by the expected entries and not by range_count, so that the closing entry is
        // compared too: "three lines" has a count of 2 but three records to check.
        for (size_t i = 0; i < c.entries.size(); ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            const RangeEntry& entry = range_table[i];
            EXPECT_EQ(entry.start, c.entries[i].start);
            EXPECT_EQ(entry.end, c.entries[i].end);
            EXPECT_EQ(entry.line, c.entries[i].line);
            EXPECT_STREQ(entry.keyword, c.entries[i].keyword);
        }
        // Nothing stored beyond the entries read.
        EXPECT_EQ(range_table[c.entries.size()].line, 0u);
        EXPECT_STREQ(range_table[c.entries.size()].keyword, "");
    }
}

TEST_F(ControlReader, AddressPairOptionsFillThePairTable)
{
    ReadResult result = read_text(".#$1000:$1002,$100a:$1007 ; two pairs\n"
                                  ".#$2000\n"
                                  ".#$3000:3002\n"
                                  ".#$1002:$1010\n" // a load in a pair already
                                  "$1000 end\n");
    EXPECT_EQ(result.errors, 2u);
    EXPECT_EQ(result.messages, "Invalid control option in line 2\nInvalid control option in line 3\n");
    // Stops the test here on a wrong count, since the checks below index the table by it.
    ASSERT_EQ(address_pair_count, 2u);
    EXPECT_EQ(address_pair_table[0].low_load, 0x1000);
    EXPECT_EQ(address_pair_table[0].high_load, 0x1002);
    EXPECT_EQ(address_pair_table[1].low_load, 0x100a);
    EXPECT_EQ(address_pair_table[1].high_load, 0x1007);
}

TEST_F(ControlReader, InlineAndRegisterOptionsFillTheirTablesAndMaps)
{
    // Covers how an address list is read after .s and after a register pair. The comma between
    // addresses may be missing, as in $E300$E310. A blank ends the list, before the first address
    // or after one. Address 0 is skipped but the list goes on, so $E500 and $FFD3 are still
    // stored. None of these cases counts as an error.
    ReadResult result = read_text(".s+$E100\n"
                                  ".sw$C000,$C010\n"
                                  ".s+ $E200\n"
                                  ".s-$E300$E310\n"
                                  ".s0$E400 ,$E410\n"
                                  ".sb$0,$E500\n"
                                  ".ax$FFD2\n"
                                  ".aA$C000,$C100\n"
                                  ".y0$E000\n"
                                  ".0y$E001\n"
                                  ".ax$0,$FFD3\n"
                                  ".XA$D000\n"
                                  ".xy$D100,,$D200\n"
                                  "$1000 end\n");
    EXPECT_EQ(result.errors, 0u);
    EXPECT_EQ(result.messages, "");

    struct Inline {
        uint16_t address;
        char kind;
    };
    // In the order of the file, since records are appended as the options are read.
    const std::vector<Inline> inlines = {{0xE100, '+'}, {0xC000, 'w'}, {0xC010, 'w'}, {0xE300, '-'},
                                         {0xE310, '-'}, {0xE400, '0'}, {0xE500, 'b'}};
    ASSERT_EQ(inline_call_count, inlines.size());
    for (size_t i = 0; i < inlines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inline_call_table[i].address, inlines[i].address);
        EXPECT_EQ(inline_call_table[i].inline_kind, inlines[i].kind);
        // Each call is kept twice, as a table record and as a bit in the map by address; the two
        // must agree.
        EXPECT_TRUE(test(inline_call_map, inlines[i].address));
    }
    // Dropped: the list after a blank, the address after a blank, address 0.
    EXPECT_FALSE(test(inline_call_map, 0xE200));
    EXPECT_FALSE(test(inline_call_map, 0xE410));
    EXPECT_FALSE(test(inline_call_map, 0x0000));

    struct Reg {
        uint16_t address;
        char first;
        char second;
    };
    // The two letters are stored in the order and case in which they were typed: 'a','A' stays
    // distinct from 'a','x', and .0y differs from .y0.
    const std::vector<Reg> regs = {{0xFFD2, 'a', 'x'}, {0xC000, 'a', 'A'}, {0xC100, 'a', 'A'},
                                   {0xE000, 'y', '0'}, {0xE001, '0', 'y'}, {0xFFD3, 'a', 'x'},
                                   {0xD000, 'X', 'A'}, {0xD100, 'x', 'y'}};
    ASSERT_EQ(reg_call_count, regs.size());
    for (size_t i = 0; i < regs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reg_call_table[i].address, regs[i].address);
        EXPECT_EQ(reg_call_table[i].first_register, regs[i].first);
        EXPECT_EQ(reg_call_table[i].second_register, regs[i].second);
        EXPECT_TRUE(test(reg_call_map, regs[i].address));
    }
    // A second comma ends the list.
    EXPECT_FALSE(test(reg_call_map, 0xD200));
    EXPECT_FALSE(test(reg_call_map, 0x0000));
}

TEST_F(ControlReader, CallTablesStopAt512EntriesOverTheFile)
{
    std::string text;
    char line[64];
    // Each pass offers two inline calls and one register call, so the 300 passes offer 600 and
    // 300. Only the inline table reaches its limit here. Filling it must neither give an error nor
    // hinder the register options that follow.
    for (unsigned i = 1; i <= 600; i += 2) {
        std::snprintf(line, sizeof line, ".sb$%04x,$%04x\n.ax$%04x\n", i, i + 1, 0x8000 + i);
        text += line;
    }
    text += "$1000 end\n";
    ReadResult result = read_text(text);
    EXPECT_EQ(result.errors, 0u);
    EXPECT_EQ(result.messages, "");
    EXPECT_EQ(inline_call_count, 512u);
    // Addresses count up from 1, so record k holds address k + 1 and the last record, 511, holds
    // 512. Address 513 is the first one dropped, and it must be missing from the map as well.
    EXPECT_EQ(inline_call_table[511].address, 512);
    EXPECT_TRUE(test(inline_call_map, 512));
    EXPECT_FALSE(test(inline_call_map, 513));
    EXPECT_EQ(reg_call_count, 300u);
    EXPECT_EQ(reg_call_table[299].address, 0x8000 + 599);

    // Clears the counts and maps of the first half, so that the register table is filled from its
    // first record.
    reset_kavo_state();
    text.clear();
    // One address per line shows that the limit counts over the whole file and not per option
    // line.
    for (unsigned i = 1; i <= 600; ++i) {
        std::snprintf(line, sizeof line, ".0a$%04x\n", i);
        text += line;
    }
    text += "$1000 end\n";
    result = read_text(text);
    EXPECT_EQ(reg_call_count, 512u);
    EXPECT_TRUE(test(reg_call_map, 512));
    EXPECT_FALSE(test(reg_call_map, 513));
}

TEST_F(ControlReader, CodeRangesAreMarkedOnlyWithoutErrors)
{
    ReadResult result = read_text("$1000 c\n$1010 b\n$1020 C\n$1030 end\n");
    ASSERT_EQ(result.errors, 0u);
    // The counter is 32 bits wide because a uint16_t would wrap after 0xFFFF and the loop would
    // never end. All 65536 addresses are checked, so a mark outside the two code ranges fails too.
    // The range at $1020 has its type in capitals.
    for (uint32_t a = 0; a < 0x10000; ++a) {
        bool code = (a >= 0x1000 && a < 0x1010) || (a >= 0x1020 && a < 0x1030);
        ASSERT_EQ(is_code(code_map, uint16_t(a)), code ? 1 : 0) << a;
    }

    reset_kavo_state();
    // The code entry itself is good, but the missing "end" is an error, and one error anywhere in
    // the file keeps the marking from being done.
    result = read_text("$1000 c\n$1010 b\n");
    EXPECT_EQ(result.errors, 1u);
    EXPECT_EQ(is_code(code_map, 0x1000), 0);

    // The code marking clears what stood in code_map before.
    reset_kavo_state();
    // Must come after the reset, so that the map is full when the reader starts. A 0 at $0FFF and
    // at $1010 then proves that the reader cleared it.
    fill(code_map, 1);
    result = read_text("$1000 c\n$1010 end\n");
    ASSERT_EQ(result.errors, 0u);
    EXPECT_EQ(is_code(code_map, 0x0FFF), 0);
    EXPECT_EQ(is_code(code_map, 0x1000), 1);
    EXPECT_EQ(is_code(code_map, 0x1010), 0);
}

TEST_F(ControlReader, CodeMarkingStopsAtFFFF)
{
    // The end is 0 - 1, which wraps to 0xFFFF, so the range covers the top 16 addresses. The
    // marking has to stop there and not go on at address 0.
    ReadResult result = read_text("$FFF0 c\n$0 end\n");
    ASSERT_EQ(result.errors, 0u);
    EXPECT_EQ(is_code(code_map, 0xFFEF), 0);
    EXPECT_EQ(is_code(code_map, 0xFFF0), 1);
    EXPECT_EQ(is_code(code_map, 0xFFFF), 1);
    EXPECT_EQ(is_code(code_map, 0x0000), 0);
    EXPECT_EQ(is_code(code_map, 0x0001), 0);

    // A code range that runs backwards after a skip marks nothing and never wraps.
    reset_kavo_state();
    // The range runs from $F000 to $000F. The skip before it suppresses the Reversal message, so
    // there is no error and the marking does take place; it has to cope with a start above the
    // end.
    result = read_text("$1000 skip\n$F000 c\n$0010 end\n");
    ASSERT_EQ(result.errors, 0u);
    EXPECT_EQ(is_code(code_map, 0xF000), 0);
    EXPECT_EQ(is_code(code_map, 0x0000), 0);
    EXPECT_EQ(is_code(code_map, 0x000F), 0);
}

TEST_F(ControlReader, AFullDefaultControlFileReadsBackAndNothingOverruns)
{
    // One code entry per address and a closing "end" at 0 fill every usable
    // record; the lines after them are never read.
    std::string text;
    char line[32];
    // Each entry ends where it starts, as the next one begins one address later. The last, $FFFF,
    // is closed by the "end" at 0, whose start minus one wraps to 0xFFFF, so no reversal is
    // reported.
    for (uint32_t a = 0; a < 0x10000; ++a) {
        std::snprintf(line, sizeof line, "$%04x,c\n", a);
        text += line;
    }
    text += "$0000,end\n";
    // Had one of these lines been stored, range_count would be above 65536, as the "end" would no
    // longer be the last entry.
    for (int i = 0; i < 10; ++i)
        text += "$1234 b\n";

    ReadResult result = read_text(text);
    EXPECT_EQ(result.errors, 0u);
    EXPECT_EQ(result.messages, "");
    // There are 65537 records in use, at indexes 0 to 65536; the closing one is left out of the
    // count.
    EXPECT_EQ(range_count, 65536u);
    EXPECT_EQ(range_table[65535].start, 0xFFFF);
    EXPECT_EQ(range_table[65535].end, 0xFFFF);
    EXPECT_STREQ(range_table[65536].keyword, "end");
    EXPECT_EQ(is_code(code_map, 0x0000), 1);
    EXPECT_EQ(is_code(code_map, 0xFFFF), 1);
}

TEST_F(ControlReader, EntriesBeyondCapacityAreDropped)
{
    // The entries on the line that fills the table and every line after it are
    // dropped, so the "end" behind them is missing.
    std::string text;
    char line[32];
    // Leaves exactly one record free for the line after the loop.
    for (uint32_t i = 0; i < range_capacity - 1; ++i) {
        // The mask keeps the address to four digits and starts again at $0000 should the counter
        // pass 0xFFFF.
        std::snprintf(line, sizeof line, "$%04x b\n", i & 0xFFFF);
        text += line;
    }
    // "$0000 b" takes the last record. The two entries behind it on the same line find no room,
    // and the "end" on the line after is lost as well.
    text += "$0000 b, $0002 b, $0003 end\n$0000 end\n";

    ReadResult result = read_text(text);
    // The table is full, yet the count is one below its capacity, because the last record is left
    // out even though it is a "b".
    EXPECT_EQ(range_count, range_capacity - 1);
    EXPECT_EQ(range_table[range_capacity - 1].start, 0x0000);
    EXPECT_STREQ(range_table[range_capacity - 1].keyword, "b");
    // The dropped entries give no message of their own; the missing "end" is the one sign of them.
    EXPECT_EQ(result.errors, 1u);
    EXPECT_EQ(result.messages, "Error...No end statement\n");
}

TEST_F(ControlReader, RangeTextShowsStartEndAndKeyword)
{
    // The record is written straight into the table, so this tests the text without the reader.
    // Addresses show as four lower-case digits, and the line number does not appear.
    range_table[3] = RangeEntry{0xABCD, 0xEF01, 7, type_w_hex, "w$"};
    EXPECT_STREQ(range_text(3), "$abcd-$ef01 w$");
    // The word as typed is shown even when its type is unknown, here at the full eight characters.
    range_table[4] = RangeEntry{0x0000, 0xFFFF, 8, type_unknown, "abcdefgh"};
    EXPECT_STREQ(range_text(4), "$0000-$ffff abcdefgh");
}

// Start is the offset at which reading begins, and stop the offset at which it must leave off for
// the entry scan to go on.
struct TypeWordCase {
    const char* line;
    size_t start;
    const char* word;
    size_t stop;
};

TEST_F(ControlReader, ReadTypeWordStopsWhereTheFormatSays)
{
    // Blanks and tabs are passed over and do not count as characters of the word: "w - b," gives
    // "w-b" and stops on the comma at 5. After eight characters one more is consumed and thrown
    // away, so "abcdefghij" stops at 9 and "abcdefgh ij", where a blank comes first, at 10. A
    // comma, a semicolon, a line end or the end of the text stops the reading without being
    // consumed.
    const TypeWordCase cases[] = {
        {"c\n", 0, "c", 1},
        {"$1000 c\n", 6, "c", 7},
        {"w - b,$2000 c", 0, "w-b", 5},
        {"  b ; comment", 0, "b", 4},
        {"\tend\t\n", 0, "end", 5},
        {"abcdefghij", 0, "abcdefgh", 9},
        {"abcdefgh ij", 0, "abcdefgh", 10},
        {"abcdefgh,x", 0, "abcdefgh", 8},
        {"abcdefgh;x", 0, "abcdefgh", 8},
        {"abcdefgh\n", 0, "abcdefgh", 8},
        {"", 0, "", 0},
        {",c", 0, "", 0},
    };
    for (const TypeWordCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A copy, because the call moves the position forward while the case is const.
        size_t pos = c.start;
        EXPECT_STREQ(read_type_word(c.line, pos), c.word);
        EXPECT_EQ(pos, c.stop);
    }
}

TEST_F(ControlReader, ResetEmptiesTheCallTables)
{
    read_text(".s+$E100\n.ax$FFD2\n$1000 end\n");
    // Shows that there is something to clear; otherwise the zeros checked below would prove
    // nothing.
    ASSERT_EQ(inline_call_count, 1u);
    ASSERT_EQ(reg_call_count, 1u);
    reset_call_tables();
    EXPECT_EQ(inline_call_count, 0u);
    EXPECT_EQ(reg_call_count, 0u);
    // The reset has to wipe the records as well as the counts, so the first record of each table
    // is looked at directly.
    EXPECT_EQ(inline_call_table[0].address, 0);
    EXPECT_EQ(reg_call_table[0].first_register, 0);
}

} // namespace
