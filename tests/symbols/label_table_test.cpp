// The label table and symbol files: line splitting with quotes and comments,
// value rules and messages, sorted order and search, the 999-record limit.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "kavo/driver/reset.h"
#include "kavo/symbols/label_table.h"
#include "tests/support/test_support.h"

namespace {

// Checks the path from a line of a symbol file to a sorted, searchable table of names. Lines are
// split into fields, accepted ones are added under their address, and lookups then go by address.
// The table and its count are global, so the fixture resets them before each test, while its
// temporary directory holds the symbol file that read_symbols writes and reads back.
class LabelTableTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }

    // Reads a symbol file made from the text; returns what went to standard error.
    std::string read_symbols(const std::string& text)
    {
        std::string path = dir.write_text("names.sym", text);
        ::testing::internal::CaptureStderr();
        result = read_symbol_file(path.c_str());
        return ::testing::internal::GetCapturedStderr();
    }

    // Gives a printable text for an absent address too, so a failed lookup shows as a mismatch
    // instead of a null pointer being followed.
    std::string name_of(uint16_t address)
    {
        const LabelEntry* entry = find_label(address);
        return entry ? entry->name : "(none)";
    }

    TempDir dir;
    int result = 0;
};

TEST(SplitSourceLine, Cases)
{
    struct Case {
        const char* line;
        // Sum of the fields found: 1 label, 2 operator, 4 value, 8 comment. A label, operator and
        // value without a comment give 7.
        int flags;
        const char* label;
        const char* op;
        const char* value;
        const char* comment;
    };
    // Fields are parted by blanks, so A=1 is a single label, and a leading blank leaves the label
    // empty and moves TEMP into the operator. A semicolon inside quotes starts no comment, even
    // when the quote is never closed. Comments keep their leading blanks but lose trailing ones,
    // and a line end stops the split.
    const Case cases[] = {
        {"CHROUT = $FFD2", 7, "CHROUT", "=", "$FFD2", ""},
        {"chrout = $ffd2 ; print a character", 15, "chrout", "=", "$ffd2", " print a character"},
        {"SCREEN equ 1024", 7, "SCREEN", "equ", "1024", ""},
        {"LINE = 25 + 1   ", 7, "LINE", "=", "25 + 1", ""},
        {" TEMP = $FB", 6, "", "TEMP", "= $FB", ""},
        {"\tTEMP = $FB", 6, "", "TEMP", "= $FB", ""},
        {"TEMP =", 3, "TEMP", "=", "", ""},
        {"TEMP", 1, "TEMP", "", "", ""},
        {"A=1", 1, "A=1", "", "", ""},
        {"", 0, "", "", "", ""},
        {"; only a comment  ", 8, "", "", "", " only a comment"},
        {"X = \"a;b\" ; c", 15, "X", "=", "\"a;b\"", " c"},
        {"X = 'a;b'", 7, "X", "=", "'a;b'", ""},
        {"X = 'a\";b' ;c\"", 15, "X", "=", "'a\";b'", "c\""},
        {"X = \"open;", 7, "X", "=", "\"open;", ""},
        {"CHROUT = $FFD2\r\n", 7, "CHROUT", "=", "$FFD2", ""},
        {"CHROUT = $FFD2\n; not read", 7, "CHROUT", "=", "$FFD2", ""},
        {"CHROUT\t=\t$FFD2\t;\tx\t", 15, "CHROUT", "=", "$FFD2", "\tx"},
    };
    for (const Case& c : cases) {
        SourceLine parts;
        EXPECT_EQ(split_source_line(c.line, parts), c.flags) << c.line;
        EXPECT_EQ(parts.label, c.label) << c.line;
        EXPECT_EQ(parts.operator_word, c.op) << c.line;
        EXPECT_EQ(parts.value, c.value) << c.line;
        EXPECT_EQ(parts.comment, c.comment) << c.line;
    }
}

// Numbers are read up to the first character that does not fit, so 25 + 1 gives 25 and $12G4 gives
// $12. Larger ones keep their low 16 bits: 70000 - 65536 = 4464. Lines without a label or value
// are passed over silently, while a value that is no number is reported; neither makes the result
// a failure.
TEST_F(LabelTableTest, ValueRules)
{
    std::string errors = read_symbols("CHROUT = $FFD2\n"
                                      "screen equ 1024 ; the screen\n"
                                      "LINE = 25 + 1\n"
                                      "TOP = $0\n"
                                      "WRAP = 70000\n"
                                      "HEXG = $12G4\n"
                                      "\tINDENT = $FB\n"
                                      "NOVALUE =\n"
                                      "TEMP = COUNT\n"
                                      "QUOTE = \"a;b\"\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(errors, "Must be Label = Constant : TEMP = COUNT\n"
                      "Must be Label = Constant : QUOTE = \"a;b\"\n");
    EXPECT_EQ(name_of(0xFFD2), "CHROUT");
    EXPECT_EQ(name_of(0x0400), "screen");
    EXPECT_EQ(name_of(25), "LINE");
    EXPECT_EQ(name_of(0), "TOP");
    EXPECT_EQ(name_of(4464), "WRAP");
    EXPECT_EQ(name_of(0x0012), "HEXG");
    EXPECT_EQ(name_of(0x00FB), "(none)");
    EXPECT_EQ(label_count, 6u);
}

// A lone $ counts as zero, which is why BARE collides with TOP. The refused names leave the count
// at 2.
TEST_F(LabelTableTest, FirstNameOfAnAddressWins)
{
    std::string errors = read_symbols("CHROUT = $FFD2\nPRINT = $FFD2\nTOP = 0\nBARE = $\n");
    EXPECT_EQ(errors, "Address $ffd2 already assigned to \"CHROUT\", \"PRINT\" ignored\n"
                      "Address $0000 already assigned to \"TOP\", \"BARE\" ignored\n");
    EXPECT_EQ(name_of(0xFFD2), "CHROUT");
    EXPECT_EQ(label_count, 2u);
}

TEST_F(LabelTableTest, UnopenableSymbolFile)
{
    std::string missing = dir.file("none.sym");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_symbol_file(missing.c_str()), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Can't open symbol file : \"" + missing + "\"\n");
    EXPECT_EQ(label_count, 0u);

    // A directory can be opened for reading on some systems and fails only when read, yet it must
    // give the same message and result as a missing file.
    std::string directory = dir.path.string();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_symbol_file(directory.c_str()), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Can't open symbol file : \"" + directory + "\"\n");
}

// Each limit is tried at its last allowed length and one beyond: 31 and 32 for labels, 11 and 12
// for operators, 13 and 14 for values. The OK line also shows that the operator word need not be =
// or equ.
TEST_F(LabelTableTest, OverLongFieldsAreReportedAndPassedOver)
{
    std::string label31(31, 'L');
    std::string label32(32, 'L');
    std::string errors = read_symbols(label31 + " = $1000\n" + label32 +
                                      " = $1001\n"
                                      "OP verylongop12 $1002\n"
                                      "OK operator11_ $1003\n"
                                      "VAL = 1234567890123\n"
                                      "LONGVAL = 12345678901234\n");
    EXPECT_EQ(errors, "Label longer than 31 characters, line ignored : " + label32 +
                          " = $1001\n"
                          "Operator longer than 11 characters, line ignored : OP verylongop12 $1002\n"
                          "Value longer than 13 characters, line ignored : LONGVAL = 12345678901234\n");
    EXPECT_EQ(name_of(0x1000), label31);
    EXPECT_EQ(name_of(0x1001), "(none)");
    EXPECT_EQ(name_of(0x1002), "(none)");
    EXPECT_EQ(name_of(0x1003), "OK");
    // The value needs more than 32 bits, and its low 16 bits are still the address.
    EXPECT_EQ(name_of(uint16_t(1234567890123ULL % 65536)), "VAL");
}

// The long run of x has no operator or value, so it brings no message although it exceeds the
// label limit.
TEST_F(LabelTableTest, LongLinesAreReadInPiecesWithoutOverrun)
{
    // A line far beyond a piece is read on in pieces; the lines after it are still read.
    std::string errors = read_symbols(std::string(1000, 'x') + "\r\nCHROUT = $FFD2\r\n" + "PAD = $1000 ;" +
                                      std::string(400, ' ') + "\n");
    EXPECT_EQ(errors, "");
    EXPECT_EQ(name_of(0xFFD2), "CHROUT");
    EXPECT_EQ(name_of(0x1000), "PAD");
}

TEST_F(LabelTableTest, SortedOrderAndSearch)
{
    add_label("VIC", 0xC000);
    add_label("ZP", 0x0010);
    add_label("CHROUT", 0xFFD2);
    add_label("BORDER", 0xD020);
    ASSERT_EQ(label_count, 4u);
    const uint16_t order[] = {0x0010, 0xC000, 0xD020, 0xFFD2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(label_table[i].address, order[i]);
        EXPECT_EQ(search_label_table(order[i]), i);
        EXPECT_NE(find_label(order[i]), nullptr);
    }
    // An absent address gives -place - 1, where place is the index at which it would be inserted.
    // The extra 1 keeps place 0 apart from a hit at index 0: $0011 belongs at index 1 and gives
    // -2, and $ffff belongs behind all four and gives -5.
    EXPECT_EQ(search_label_table(0x0000), -1);
    EXPECT_EQ(search_label_table(0x0011), -2);
    EXPECT_EQ(search_label_table(0xD000), -3);
    EXPECT_EQ(search_label_table(0xFFFF), -5);
    EXPECT_EQ(find_label(0x0011), nullptr);
}

TEST_F(LabelTableTest, EmptyAndSmallTables)
{
    EXPECT_EQ(search_label_table(0x1234), -1);
    EXPECT_EQ(find_label(0), nullptr);
    add_label("B", 0x8000);
    add_label("A", 0x0002);
    EXPECT_EQ(search_label_table(0x0002), 0);
    EXPECT_EQ(search_label_table(0x8000), 1);
    EXPECT_EQ(search_label_table(0x9000), -3);
}

// These addresses lie more than $7fff apart in places, where a comparison by signed 16-bit
// difference would give the wrong order: $ffff - $0002 would come out as -3.
TEST_F(LabelTableTest, FarApartAddresses)
{
    const uint16_t addresses[] = {0xFFFF, 0x8000, 0x0002, 0x7FFF, 0x0000, 0x8001};
    for (uint16_t a : addresses)
        add_label(("L" + std::to_string(a)).c_str(), a);
    const uint16_t sorted[] = {0x0000, 0x0002, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(label_table[i].address, sorted[i]);
        EXPECT_EQ(name_of(sorted[i]), "L" + std::to_string(sorted[i]));
    }
    EXPECT_EQ(find_label(0x0001), nullptr);
    EXPECT_EQ(find_label(0xFFFE), nullptr);
}

// Every table size, every present address found at its place and every absent
// one given its right insertion place, with addresses in scattered order.
TEST_F(LabelTableTest, SearchAgreesWithTheSortedTableAtEverySize)
{
    for (uint32_t i = 0; i < label_table_size; ++i) {
        // The odd multiplier scatters the addresses: the first three are 16, 40520 and 15486.
        // Clearing the lowest bit leaves each odd address free as an absent one to search for.
        uint16_t address = uint16_t((i * 40503u + 17u) % 65536u) & 0xFFFE; // even addresses
        // Adding a taken address would not make the table grow, so it is skipped.
        if (find_label(address))
            continue;
        add_label("N", address);
        for (uint32_t place = 0; place < label_count; ++place) {
            ASSERT_EQ(search_label_table(label_table[place].address), int(place)) << label_count;
            if (place > 0) {
                ASSERT_LT(label_table[place - 1].address, label_table[place].address);
            }
            uint16_t odd = uint16_t(label_table[place].address + 1);
            // Entries are even and so at least 2 apart, which puts address + 1 directly behind its
            // entry, at index place + 1. For place 0 the result is -2.
            ASSERT_EQ(search_label_table(odd), -int(place + 1) - 1) << label_count;
        }
    }
    // Holds only if no address was skipped, so the table was also checked when full.
    EXPECT_EQ(label_count, label_table_size);
}

// The table keeps its own copy, so the caller's string may change afterwards. A direct add_label
// cuts a long name to 31 characters, whereas the symbol file reader refuses the line.
TEST_F(LabelTableTest, NameIsCopiedAndCut)
{
    std::string name = "CHROUT";
    add_label(name.c_str(), 0xFFD2);
    name = "CHANGED";
    EXPECT_EQ(name_of(0xFFD2), "CHROUT");
    add_label(std::string(40, 'N').c_str(), 0x1000);
    EXPECT_EQ(name_of(0x1000), std::string(31, 'N'));
}

TEST_F(LabelTableTest, The999thLabelIsStoredAndThe1000thOverflows)
{
    // Multiples of 3 up to 2994 are all different, so every call takes up a record; $ffff is new
    // as well and needs a thousandth.
    for (uint32_t i = 0; i < 999; ++i)
        add_label("N", uint16_t(i * 3));
    EXPECT_EQ(label_count, 999u);
    EXPECT_NE(find_label(998 * 3), nullptr);
    // The overflow ends the program, so it runs in a child process, and the test's own table and
    // output stay as they are.
    EXPECT_EXIT(
        {
            dup2(2, 1); // the message goes to standard output; let the death test see it
            add_label("LAST", 0xFFFF);
        },
        ::testing::ExitedWithCode(1), "^\nLabel table overflow.\n$");
}

TEST_F(LabelTableTest, ResetEmptiesTheTable)
{
    add_label("A", 1);
    reset_kavo_state();
    EXPECT_EQ(label_count, 0u);
    EXPECT_EQ(find_label(1), nullptr);
}

} // namespace
