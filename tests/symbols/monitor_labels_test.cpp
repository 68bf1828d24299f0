// The monitor label format: which lines are label lines, what a symbol file
// of them (or of both kinds of line) names, and the lines --labels writes.
#include <gtest/gtest.h>

#include <string>

#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_table.h"
#include "kavo/symbols/label_table.h"
#include "kavo/symbols/monitor_labels.h"
#include "tests/support/test_support.h"

namespace {

// A row the parser judges wrongly stops the table, while a wrong field is reported and the walk
// goes on. Rows that are not label lines are judged by the return value alone, so their address,
// space and name columns are never compared.
TEST(SplitMonitorLabel, Cases)
{
    struct Case {
        const char* line;
        bool label_line;
        // Wider than 16 bits on purpose: the row "al C:12345 .far" expects 0x12345 back in full.
        // Splitting a line sets no $ffff limit; that one shows up when a symbol file is read.
        uint32_t address;
        // True for the rows with the prefixes 8: and 10:, false for C:, c: and for an address
        // without a prefix.
        bool other_space;
        // The name without its leading dot and without the blanks or line end behind it. An
        // expression such as name+1 is still handed over whole.
        const char* name;
    };
    const Case cases[] = {
        {"al C:080d .main", true, 0x080d, false, "main"},
        {"al c:ffd2 .CHROUT\r\n", true, 0xffd2, false, "CHROUT"},
        {"al 00C000 .main", true, 0xc000, false, "main"}, // as a linker writes it
        {"AL C:0400 .screen", true, 0x0400, false, "screen"},
        {"  al\tC:00fb\t.ptr  ", true, 0x00fb, false, "ptr"},
        {"al 8:0300 .drive_code", true, 0x0300, true, "drive_code"},
        {"al 10:0300 .drive_code", true, 0x0300, true, "drive_code"},
        {"al C:12345 .far", true, 0x12345, false, "far"},
        {"al C:1000 .name+1", true, 0x1000, false, "name+1"},
        // Not label lines: a symbol-file line of the label "al", or broken ones.
        {"al = $1000", false, 0, false, ""},
        {"al equ 4096", false, 0, false, ""},
        {"al C:1000 main", false, 0, false, ""},
        {"al C:1000 .", false, 0, false, ""},
        {"al C:1000 .a b", false, 0, false, ""},
        {"al :1000 .a", false, 0, false, ""},
        {"al C:.a", false, 0, false, ""},
        {"al C:123456789 .a", false, 0, false, ""},
        {"alC:1000 .a", false, 0, false, ""},
        {"ala C:1000 .a", false, 0, false, ""},
        {"; al C:1000 .a", false, 0, false, ""},
        {"", false, 0, false, ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a row cannot pass on fields filled in by the row before it.
        MonitorLabelLine parts;
        ASSERT_EQ(split_monitor_label(c.line, parts), c.label_line) << c.line;
        if (!c.label_line)
            continue;
        EXPECT_EQ(parts.address, c.address) << c.line;
        EXPECT_EQ(parts.other_space, c.other_space) << c.line;
        EXPECT_EQ(parts.name, c.name) << c.line;
    }
}

// The label table is global, so it is reset before each test; otherwise names from one test would
// add to the next one's label_count.
class MonitorLabelFile : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }

    // Reads a symbol file made from the text; returns what went to standard error.
    std::string read_symbols(const std::string& text)
    {
        std::string path = dir.write_text("names.vs", text);
        ::testing::internal::CaptureStderr();
        // Ignored lines do not change the result: the first test below feeds four of them and
        // still wants 0. An ASSERT cannot stand in a function that returns a value, and the
        // capture has to be ended in the next line anyway.
        EXPECT_EQ(read_symbol_file(path.c_str()), 0);
        return ::testing::internal::GetCapturedStderr();
    }

    std::string name_of(uint16_t address)
    {
        const LabelEntry* entry = find_label(address);
        // A missing entry becomes text, so a comparison fails with a readable message instead of
        // following a null pointer.
        return entry ? entry->name : "(none)";
    }

    TempDir dir;
};

TEST_F(MonitorLabelFile, LinesNameAddressesAsASymbolFileDoes)
{
    std::string errors = read_symbols("al C:c000 .main\n"
                                      "al 00C009 .init\r\n"
                                      "al C:c000 .start\n" // the first name stays
                                      "CHROUT = $FFD2 ; both kinds of line in one file\n"
                                      "al C:ffd2 .print\n"
                                      "al 8:0300 .drive\n" // a drive's memory: passed over
                                      "al C:12345 .far\n"
                                      "al C:0400 .name_of_exactly_thirty_two_chars\n"
                                      "al C:0401 .a_name_of_thirty_one_characters\n"
                                      "al = $0002\n");
    // The whole text is compared, so a message about the skipped drive line would fail here too.
    EXPECT_EQ(errors,
              "Address $c000 already assigned to \"main\", \"start\" ignored\n"
              "Address $ffd2 already assigned to \"CHROUT\", \"print\" ignored\n"
              "Address $12345 beyond $ffff, line ignored : al far\n"
              "Label longer than 31 characters, line ignored : al name_of_exactly_thirty_two_chars\n");
    EXPECT_EQ(name_of(0xc000), "main");
    EXPECT_EQ(name_of(0xc009), "init");
    EXPECT_EQ(name_of(0xffd2), "CHROUT");
    EXPECT_EQ(name_of(0x0300), "(none)");
    // $12345 cut to 16 bits would be $2345, so this shows that the line was dropped and not
    // wrapped.
    EXPECT_EQ(name_of(0x2345), "(none)");
    EXPECT_EQ(name_of(0x0401), "a_name_of_thirty_one_characters");
    EXPECT_EQ(name_of(0x0002), "al");
    // main, init, CHROUT, the name of 31 characters and al.
    EXPECT_EQ(label_count, 5u);
}

TEST_F(MonitorLabelFile, WrittenLinesReadBack)
{
    read_symbols("CHROUT = $FFD2\nmain = $C000\nSCREEN+40 = $0428\nptr = $FB\n");
    AddressBitmap marked{};
    for (uint16_t a : {0xc000, 0xffd2, 0x0428, 0x00fb, 0x0002, 0x1234})
        set(marked, a);
    // Six addresses are marked but five lines come out: the one name of $0428 is SCREEN+40, which
    // gets no line. $0002 and $1234 have no name and receive z02 and z1234.
    std::string text = capture_stream([&](FILE* out) { write_monitor_labels(out, marked_labels(marked)); });
    // In address order, generated names for the rest, no line for an expression.
    EXPECT_EQ(text, "al C:0002 .z02\n"
                    "al C:00fb .ptr\n"
                    "al C:1234 .z1234\n"
                    "al C:c000 .main\n"
                    "al C:ffd2 .CHROUT\n");

    // Without this reset the names read at the start would still be there, and the checks below
    // would prove nothing about the written text.
    reset_kavo_state();
    read_symbols(text);
    EXPECT_EQ(label_count, 5u);
    EXPECT_EQ(name_of(0x00fb), "ptr");
    EXPECT_EQ(name_of(0x1234), "z1234");
}

TEST(WriteMonitorLabels, SeveralNamesOfOneAddressInTheOrderOfTheirText)
{
    std::string text = capture_stream([](FILE* out) {
        write_monitor_labels(out,
                             {{0xd020, "border"}, {0x0801, "start"}, {0xd020, "BORDER"}, {0x0000, "zero"}});
    });
    // Equal addresses are ordered by character code, so BORDER (B is $42) stands before border (b
    // is $62). Both are kept.
    EXPECT_EQ(text, "al C:0000 .zero\nal C:0801 .start\nal C:d020 .BORDER\nal C:d020 .border\n");
}

} // namespace
