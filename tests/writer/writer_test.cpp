// The writers' exact text for small ranges: text, words, split tables, byte
// lists, instruction lines with their special rules, and the source file frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <string>

#include "kavo/driver/reset.h"
#include "kavo/model/call_tables.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_table.h"
#include "kavo/writer/code_writer.h"
#include "kavo/writer/data_writer.h"
#include "kavo/writer/source_writer.h"
#include "tests/support/test_support.h"
#include "tests/writer/writer_support.h"

namespace {

// Fills the global memory, label and range tables with a few bytes and marks, runs a writer over
// an address range, and compares the captured text character by character. The fixture resets
// those globals before each test, so ranges, labels and names live until the next reset;
// table-driven tests reset again inside their loops. The helpers first add a range, since the
// keyword becomes a type there, and then call the matching writer with the same bounds. Several
// tests also look at label_map afterwards: a bit that was cleared means the label was placed in
// the text, a bit still set is left for the equates.
const std::string blank12(12, ' ');

// The label field of a name: padded to 11 characters and one blank.
std::string field(const std::string& name)
{
    // A short name such as z1000 gets six blanks of padding plus the final one, 12 characters in
    // all, so it lines up with blank12. A name of 11 or more characters is not cut; it just gets
    // the one blank and pushes the rest of the line to the right.
    std::string text = name;
    if (text.size() < 11)
        text.resize(11, ' ');
    return text + " ";
}

// Gives each test clean global state and one-line calls to the writers. The *_of helpers return
// the text of a single range without the frame of the source file.
class WriterTest : public ::testing::Test {
  protected:
    // Runs once per test, not once per table row, which is why loops over cases call
    // reset_kavo_state themselves.
    void SetUp() override { reset_kavo_state(); }

    // Stores bytes from address a on.
    void poke(uint16_t a, std::initializer_list<uint8_t> bytes)
    {
        // The address is 16 bits wide, so a list running past $ffff would continue at $0000.
        for (uint8_t b : bytes)
            memory[a++] = b;
    }

    // Appends a range and returns its index.
    uint32_t add_range(uint16_t start, uint16_t end, const char* keyword)
    {
        return add_test_range(start, end, keyword);
    }

    // Registers a routine whose calls carry parameters behind them. Both the table entry, which
    // holds the kind, and the map bit are set; a test that wants the bit without an entry sets the
    // map directly.
    void add_inline_call(uint16_t address, char kind)
    {
        inline_call_table[inline_call_count++] = InlineCallEntry{address, kind};
        set(inline_call_map, address);
    }

    std::string text_of(uint16_t start, uint16_t end, const char* keyword)
    {
        // The table entry serves here to turn the keyword into a type; the bounds go to the writer
        // as arguments. Calling a helper twice in a test appends a second entry, even for the same
        // addresses.
        RangeType type = range_table[add_range(start, end, keyword)].type;
        return capture_source([&](SourceOut& out) { write_text_range(out, start, end, type); });
    }
    std::string words_of(uint16_t start, uint16_t end, const char* keyword)
    {
        RangeType type = range_table[add_range(start, end, keyword)].type;
        return capture_source([&](SourceOut& out) { write_word_range(out, start, end, type); });
    }
    std::string bytes_of(uint16_t start, uint16_t end, const char* keyword)
    {
        RangeType type = range_table[add_range(start, end, keyword)].type;
        return capture_source([&](SourceOut& out) { write_byte_range(out, start, end, type); });
    }
    std::string code_of(uint16_t start, uint16_t end)
    {
        // The code writer takes no type, but the range is entered in the table all the same, so
        // the state matches that of a real run.
        add_range(start, end, "c");
        return capture_source([&](SourceOut& out) { write_code_range(out, start, end); });
    }
};

// ---- text ranges

TEST_F(WriterTest, PetsciiToAsciiSwapsLetterCaseOnly)
{
    // Both ends of each letter block are tried together with their neighbours: $41-$5a moves up by
    // $20, $c1-$da moves down by $80, and $40, $5b, $c0 and $db stay as they are.
    struct Case {
        uint8_t in, out;
    } cases[] = {{0x41, 0x61}, {0x5A, 0x7A}, {0xC1, 0x41}, {0xDA, 0x5A}, {0x40, 0x40}, {0x5B, 0x5B},
                 {0x61, 0x61}, {0xC0, 0xC0}, {0xDB, 0xDB}, {0x00, 0x00}, {0xFF, 0xFF}};
    for (const Case& c : cases)
        EXPECT_EQ(petscii_to_ascii(c.in), c.out) << int(c.in);
}

TEST_F(WriterTest, TextRangesGiveTheirExactLines)
{
    // A byte is text or a number depending on its value and on convert. With conversion on, $5d is
    // still text while $5e to $60 are numbers; with it off, $61 and $7f are text and $80 is a
    // number. A carriage return is written as 13 after text but as $0d at the start of a line. The
    // last newline of each expected text is the empty line that closes a range.
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> bytes;
        const char* keyword;
        int convert;
        std::string expected;
    } cases[] = {
        {"s0 with text, CR and zero", {0x48, 0x49, 0x0D, 0x00}, "s0", 1, blank12 + "db \"hi\", 13, 0\n\n"},
        {"leading CR is hexadecimal", {0x0D, 0x48, 0x0D}, "s", 1, blank12 + "db $0d, \"h\", 13\n\n"},
        {"quote is a number", {0x41, 0x22, 0x41}, "s", 1, blank12 + "db \"a\", $22, \"a\"\n\n"},
        {"quote is a number with -a", {0x22}, "s", 0, blank12 + "db $22\n\n"},
        {"shifted letters are upper case", {0xC1, 0xDA, 0x41}, "s", 1, blank12 + "db \"AZa\"\n\n"},
        {"raw lower case is a number", {0x61, 0x7A}, "s", 1, blank12 + "db $61, $7a\n\n"},
        {"symbols between the letters",
         {0x5E, 0x5F, 0x60, 0x5D, 0x20},
         "s",
         1,
         blank12 + "db $5e, $5f, $60, \"] \"\n\n"},
        {"-a keeps bytes up to $7f as text",
         {0x61, 0x41, 0x7F, 0x80},
         "s",
         0,
         blank12 + "db \"aA\x7f\", $80\n\n"},
        {"s+ ends a line after bit 7",
         {0x41, 0xC1, 0x42},
         "s+",
         1,
         blank12 + "db \"aA\"\n" + blank12 + "db \"b\"\n\n"},
        {"s- ends a line after bit 7 clear",
         {0xC1, 0xC2, 0x43, 0xC4},
         "S-",
         1,
         blank12 + "db \"ABc\"\n" + blank12 + "db \"D\"\n\n"},
        {"zero in the middle of s", {0x41, 0x00, 0x41}, "s", 1, blank12 + "db \"a\", 0, \"a\"\n\n"},
        {"unknown keyword has no terminator", {0x41, 0x00, 0x41}, "", 1, blank12 + "db \"a\", 0, \"a\"\n\n"},
    };
    for (const Case& c : cases) {
        // The reset comes before the setting and the bytes, so it cannot undo what this case
        // stores, and nothing from the previous row remains.
        reset_kavo_state();
        settings.convert_petscii = c.convert;
        poke(0x1000, c.bytes);
        // Range ends are inclusive: four bytes from $1000 end at $1003. An empty list would give
        // an end below the start, so each row needs at least one byte.
        uint16_t end = uint16_t(0x1000 + c.bytes.size() - 1);
        EXPECT_EQ(text_of(0x1000, end, c.keyword), c.expected) << c.name;
    }
}

TEST_F(WriterTest, LabelInsideTextClosesTheQuoteAndTheLine)
{
    // The labels fall on the third and fifth byte. The first one interrupts an open string, so the
    // quote has to be closed before the new line can begin with z1002; the second one follows a
    // number, where no quote is open.
    poke(0x1000, {0x48, 0x49, 0x4A, 0x0D, 0x4B});
    set(label_map, 0x1002);
    set(label_map, 0x1004);
    EXPECT_EQ(text_of(0x1000, 0x1004, "s"),
              blank12 + "db \"hi\"\n" + field("z1002") + "db \"j\", 13\n" + field("z1004") + "db \"k\"\n\n");
    // Placing a label clears its bit. If the bit stayed set, the name would count as not yet
    // defined and be handed to the equates as well.
    EXPECT_FALSE(test(label_map, 0x1002));
    EXPECT_FALSE(test(label_map, 0x1004));
}

TEST_F(WriterTest, LongTextBreaksAtTheCounterLimit)
{
    // 60 shifted letters are one string without any natural break, so the split into 52 and 8
    // comes from the line limit alone.
    for (int i = 0; i < 60; ++i)
        memory[0x2000 + i] = 0xC1;
    EXPECT_EQ(text_of(0x2000, 0x2000 + 59, "s"), blank12 + "db \"" + std::string(52, 'A') + "\"\n" + blank12 +
                                                     "db \"" + std::string(8, 'A') + "\"\n\n");
}

TEST_F(WriterTest, NumbersOnlyLineHoldsEleven)
{
    // Twelve numbers are one more than a line holds: the expected first line is built from one
    // number plus ten more, and the twelfth stands alone on the next line.
    for (int i = 0; i < 12; ++i)
        memory[0x2000 + i] = 0x01;
    std::string line = blank12 + "db $01";
    for (int i = 1; i < 11; ++i)
        line += ", $01";
    EXPECT_EQ(text_of(0x2000, 0x200B, "s"), line + "\n" + blank12 + "db $01\n\n");
}

TEST_F(WriterTest, TextRangeAtTopOfMemoryStopsAtFFFF)
{
    // A 16-bit address that steps past $ffff becomes 0 and is again below the end. The $42 at
    // $0000 would show up as "b" if the writer went on there.
    memory[0xFFFF] = 0x41;
    memory[0x0000] = 0x42;
    EXPECT_EQ(text_of(0xFFFF, 0xFFFF, "s"), blank12 + "db \"a\"\n\n");
}

// ---- word and address-table ranges

TEST_F(WriterTest, WordRangesGiveOneDirectivePerEntry)
{
    // Keywords with a minus hold addresses stored one too low, so the name is the stored value
    // plus one: $0fff gives z1000-1. Split tables hold one half of all entries first and the other
    // half after it. For "<>" the bytes 00 10 c0 c1 pair up as $c000 and $c110; for "><" the same
    // bytes are high halves first and give $00c0 and $10c1. Addresses below $0100 get a two-digit
    // name, as in zc0.
    struct Case {
        const char* keyword;
        std::initializer_list<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {"w", {0x34, 0x12, 0xD2, 0xFF}, field("z1000") + "dw z1234\n" + blank12 + "dw zffd2\n\n"},
        {"w-", {0xFF, 0x0F, 0x10, 0x00}, field("z1000") + "dw z1000-1\n" + blank12 + "dw z11-1\n\n"},
        {"w$", {0x34, 0x12}, field("z1000") + "dw $1234\n\n"},
        {"wb", {0x34, 0x12, 0x07}, field("z1000") + "dw z1234\n" + blank12 + "db $07\n\n"},
        {"w-b", {0x33, 0x12, 0x07}, field("z1000") + "dw z1234-1\n" + blank12 + "db $07\n\n"},
        {"bw", {0x07, 0x34, 0x12}, field("z1000") + "db $07\n" + blank12 + "dw z1234\n\n"},
        {"bw-", {0x07, 0x33, 0x12}, field("z1000") + "db $07\n" + blank12 + "dw z1234-1\n\n"},
        {"<>",
         {0x00, 0x10, 0xC0, 0xC1},
         field("z1000") + "db <zc000\n" + blank12 + "db <zc110\n" + blank12 + "db >zc000\n" + blank12 +
             "db >zc110\n\n"},
        {"><",
         {0x00, 0x10, 0xC0, 0xC1},
         field("z1000") + "db >zc0\n" + blank12 + "db >z10c1\n" + blank12 + "db <zc0\n" + blank12 +
             "db <z10c1\n\n"},
        {"<>-",
         {0xFF, 0x10, 0xBF, 0xC1},
         field("z1000") + "db <zc000-1\n" + blank12 + "db <zc111-1\n" + blank12 + "db >zc000-1\n" + blank12 +
             "db >zc111-1\n\n"},
        {"><-",
         {0xC0, 0x10, 0xFF, 0xC1},
         field("z1000") + "db >zc100-1\n" + blank12 + "db >z10c2-1\n" + blank12 + "db <zc100-1\n" + blank12 +
             "db <z10c2-1\n\n"},
    };
    for (const Case& c : cases) {
        reset_kavo_state();
        poke(0x1000, c.bytes);
        set(label_map, 0x1000);
        uint16_t end = uint16_t(0x1000 + c.bytes.size() - 1);
        EXPECT_EQ(words_of(0x1000, end, c.keyword), c.expected) << c.keyword;
        // This holds even for the "w-" row, whose first entry names z1000 on the very line that
        // places it.
        EXPECT_FALSE(test(label_map, 0x1000)) << c.keyword;
    }
}

TEST_F(WriterTest, LabelOnTheHighByteOfAWordStaysForTheEquates)
{
    // A word is written as one directive, so no line starts at $1001 and the label cannot be
    // placed. Its bit has to survive, or z1001 would stay undefined wherever it is used.
    poke(0x1000, {0x34, 0x12});
    set(label_map, 0x1001);
    EXPECT_EQ(words_of(0x1000, 0x1001, "w"), blank12 + "dw z1234\n\n");
    EXPECT_TRUE(test(label_map, 0x1001));
}

TEST_F(WriterTest, RecordCutShortByTheRangeEndIsWrittenAsItsBytes)
{
    // An entry reaching past the range would write the next range's first byte twice.
    poke(0x1000, {0x34, 0x12, 0x56, 0x78});
    set(label_map, 0x1002);
    // The third byte starts a word whose second byte, $78, lies outside the range. It is written
    // as $56 alone, and since a line now starts there, its label can be placed.
    EXPECT_EQ(words_of(0x1000, 0x1002, "w"), blank12 + "dw z1234\n" + field("z1002") + "db $56\n\n");
    // The records are three bytes long. The first is complete; the second has two bytes left, and
    // both come out as single bytes rather than as a word.
    poke(0x2000, {0x01, 0x34, 0x12, 0x02, 0x03});
    EXPECT_EQ(words_of(0x2000, 0x2004, "bw"),
              blank12 + "db $01\n" + blank12 + "dw z1234\n" + blank12 + "db $02\n" + blank12 + "db $03\n\n");
}

// ---- byte lists

TEST_F(WriterTest, ByteListOfTenWithLabelOnTheFourth)
{
    // The label splits a line but does not restart the count: three bytes before it and five after
    // it make up the eight of a full line, so $a8 begins a new one.
    for (int i = 0; i < 10; ++i)
        memory[0x1000 + i] = uint8_t(0xA0 + i);
    set(label_map, 0x1003);
    EXPECT_EQ(bytes_of(0x1000, 0x1009, "b$"), "\n\n" + blank12 + "db $a0, $a1, $a2\n" + field("z1003") +
                                                  "db $a3, $a4, $a5, $a6, $a7\n" + blank12 +
                                                  "db $a8, $a9\n\n");
}

TEST_F(WriterTest, ByteListNotations)
{
    // Nine bytes show the limit of eight for decimal numbers, three bytes show the limit of two
    // for binary ones. The capital B also shows that the case of a keyword does not matter.
    poke(0x1000, {160, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(bytes_of(0x1000, 0x1008, "b"),
              "\n\n" + blank12 + "db 160, 1, 2, 3, 4, 5, 6, 7\n" + blank12 + "db 8\n\n");
    EXPECT_EQ(bytes_of(0x1000, 0x1002, "B%"),
              "\n\n" + blank12 + "db %10100000, %00000001\n" + blank12 + "db %00000010\n\n");
    EXPECT_EQ(bytes_of(0x1000, 0x1000, "b"), "\n\n" + blank12 + "db 160\n\n");
}

// ---- instruction lines

TEST_F(WriterTest, InstructionLines)
{
    // An operation without operand keeps its trailing blank. Instructions that end the flow, such
    // as rts or jmp, are followed by an empty line, which adds to the one closing the range. A beq
    // behind lda #$00 counts as such an end, because the load has set the zero flag; so does bcc
    // behind clc. Branch targets count from the next instruction: 90 80 at $1004 gives $1006 - 128
    // = $0f86. Absolute operands below $0100 become data where a shorter zero-page form exists,
    // because an assembler choosing that form would shift all the code behind it.
    struct Case {
        const char* name;
        std::initializer_list<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {"rts and rti end with a blank and an empty line",
         {0x60, 0x40},
         blank12 + "rts \n\n" + blank12 + "rti \n\n\n"},
        {"brk has no empty line", {0x00, 0xEA}, blank12 + "brk \n" + blank12 + "nop \n\n"},
        {"accumulator", {0x0A, 0x6A}, blank12 + "asl a\n" + blank12 + "ror a\n\n"},
        {"immediate", {0xC9, 0x0D}, blank12 + "cmp #$0d\n\n"},
        {"zero page modes",
         {0x85, 0xFB, 0xB6, 0x10, 0xA1, 0x20, 0xB1, 0x22},
         blank12 + "sta zfb\n" + blank12 + "ldx z10,y\n" + blank12 + "lda (z20,x)\n" + blank12 +
             "lda (z22),y\n\n"},
        {"absolute modes",
         {0x20, 0xD2, 0xFF, 0x9D, 0x00, 0x04, 0x6C, 0xFC, 0xFF},
         blank12 + "jsr zffd2\n" + blank12 + "sta z0400,x\n" + blank12 + "jmp (zfffc)\n\n\n"},
        {"branch to itself and to the next instruction",
         {0xD0, 0xFE, 0xD0, 0x00, 0x90, 0x80},
         blank12 + "bne z1000\n" + blank12 + "bne z1004\n" + blank12 + "bcc z0f86\n\n"},
        {"undocumented opcode", {0x02, 0xEA}, blank12 + "db  $02\n" + blank12 + "nop \n\n"},
        {"always taken branch ends the flow",
         {0xA9, 0x00, 0xF0, 0x02, 0x18, 0x90, 0x00},
         blank12 + "lda #$00\n" + blank12 + "beq z1006\n\n" + blank12 + "clc \n" + blank12 +
             "bcc z1007\n\n\n"},
        {"absolute below $0100 with a zero-page form is data",
         {0xAD, 0x10, 0x00, 0xBE, 0x20, 0x00, 0x2C, 0x30, 0x00},
         blank12 + "db  $ad, $10, $00\n" + blank12 + "db  $be, $20, $00\n" + blank12 +
             "db  $2c, $30, $00\n\n"},
        {"absolute below $0100 without a zero-page form stays",
         {0xB9, 0x10, 0x00, 0x20, 0x30, 0x00},
         blank12 + "lda z10,y\n" + blank12 + "jsr z30\n\n"},
    };
    for (const Case& c : cases) {
        // Labels and ranges of one row would otherwise reach the next, as all rows use $1000.
        reset_kavo_state();
        poke(0x1000, c.bytes);
        uint16_t end = uint16_t(0x1000 + c.bytes.size() - 1);
        EXPECT_EQ(code_of(0x1000, end), c.expected) << c.name;
    }
}

TEST_F(WriterTest, BitWithLabelledOperandIsWrittenAsData)
{
    // bit $00a9 hiding lda #$00; a label on the hidden instruction.
    poke(0x1000, {0x2C, 0xA9, 0x00, 0x60, 0x24, 0xA9, 0x60});
    set(label_map, 0x1001);
    set(label_map, 0x1005);
    EXPECT_EQ(code_of(0x1000, 0x1006), blank12 + "db  $2c\n" + field("z1001") + "lda #$00\n" + blank12 +
                                           "rts \n\n" + blank12 + "db  $24\n" + field("z1005") +
                                           "lda #$60\n\n");
    EXPECT_FALSE(test(label_map, 0x1001));
}

TEST_F(WriterTest, BitWithoutLabelIsAnInstruction)
{
    // Without a mark on the operand there is nothing hidden to show, so the three-byte and the
    // two-byte form both stay whole.
    poke(0x1000, {0x2C, 0x34, 0x12, 0x24, 0xFB});
    EXPECT_EQ(code_of(0x1000, 0x1004), blank12 + "bit z1234\n" + blank12 + "bit zfb\n\n");
}

TEST_F(WriterTest, LongNamesPushTheOperationRight)
{
    // The names cover a length above the field and one of exactly 11, which still gets its
    // separating blank. CHROUT is used as an operand, where a known name replaces the z form. A
    // name alone does not open a line: the address must also be marked in label_map.
    add_label("a_rather_long_name", 0x1000);
    add_label("exactly_11c", 0x1001);
    add_label("CHROUT", 0xFFD2);
    poke(0x1000, {0xEA, 0x20, 0xD2, 0xFF});
    set(label_map, 0x1000);
    set(label_map, 0x1001);
    EXPECT_EQ(code_of(0x1000, 0x1003), "a_rather_long_name nop \nexactly_11c jsr CHROUT\n\n");
    poke(0x2000, {0x41, 0x42});
    set(label_map, 0x2000);
    add_label("another_long_text_name", 0x2000);
    EXPECT_EQ(text_of(0x2000, 0x2001, "s"), "another_long_text_name db \"ab\"\n\n");
}

TEST_F(WriterTest, LabelInsideAnInstructionStaysForTheEquates)
{
    // Unlike bit, other instructions are not broken up for a label on their operand. The label on
    // $1002 stays marked, while the one on the opcode is placed and cleared.
    poke(0x1000, {0xAD, 0x34, 0x12, 0xEA});
    set(label_map, 0x1000);
    set(label_map, 0x1002);
    EXPECT_EQ(code_of(0x1000, 0x1003), field("z1000") + "lda z1234\n" + blank12 + "nop \n\n");
    EXPECT_FALSE(test(label_map, 0x1000));
    EXPECT_TRUE(test(label_map, 0x1002));
}

TEST_F(WriterTest, JumpRunsStayTogether)
{
    // The empty line after a jmp is held back while another jmp follows, so a jump table reads as
    // one block; it appears after the third one.
    poke(0x1000, {0x4C, 0x00, 0x20, 0x4C, 0x00, 0x30, 0x4C, 0x00, 0x40, 0xEA});
    EXPECT_EQ(code_of(0x1000, 0x1009), blank12 + "jmp z2000\n" + blank12 + "jmp z3000\n" + blank12 +
                                           "jmp z4000\n\n" + blank12 + "nop \n\n");
    // The next jmp starts at the last address of the range: the empty line is written.
    reset_kavo_state();
    // The last $4c has no room for its operand and comes out as data, so it does not count as a
    // following jump.
    poke(0x1000, {0x4C, 0x00, 0x20, 0x4C});
    EXPECT_EQ(code_of(0x1000, 0x1003), blank12 + "jmp z2000\n\n" + blank12 + "db  $4c\n\n");
}

TEST_F(WriterTest, InstructionPastTheRangeEndIsWrittenAsItsBytes)
{
    // The jsr needs $1001 to $1003 but the range ends at $1002. Writing the bytes one by one keeps
    // the output inside the range and lets the label on $1002 be placed.
    poke(0x1000, {0xEA, 0x20, 0xD2, 0xFF});
    set(label_map, 0x1002);
    EXPECT_EQ(code_of(0x1000, 0x1002),
              blank12 + "nop \n" + blank12 + "db  $20\n" + field("z1002") + "db  $d2\n\n");
    // At the top of memory the operand would come from $0000.
    reset_kavo_state();
    poke(0xFFFE, {0xA9});
    // The same opcode at $fffe is outside the range and must not show in the text.
    memory[0xFFFF] = 0xA9;
    EXPECT_EQ(code_of(0xFFFF, 0xFFFF), blank12 + "db  $a9\n\n");
}

TEST_F(WriterTest, ImmediateHalvesNameTheAddressTheyBuild)
{
    // lda #<x, an unmarked ldx #$00, ldy #>x
    poke(0x1000, {0xA9, 0x34, 0xA2, 0x00, 0xA0, 0x12, 0x60});
    set(imm_low_map, 0x1000);
    set(imm_high_map, 0x1004);
    // The halves are joined across the unmarked ldx: $34 from the first load and $12 from the last
    // one form $1234, and both lines name that address.
    EXPECT_EQ(code_of(0x1000, 0x1006), blank12 + "lda #<z1234\n" + blank12 + "ldx #$00\n" + blank12 +
                                           "ldy #>z1234\n" + blank12 + "rts \n\n\n");
}

TEST_F(WriterTest, ImmediateHalfWithoutPartnerIsANumber)
{
    // The low half is marked but no high half follows, so no address can be formed and the plain
    // value is written.
    poke(0x1000, {0xA9, 0x34, 0x60});
    set(imm_low_map, 0x1000);
    EXPECT_EQ(code_of(0x1000, 0x1002), blank12 + "lda #$34\n" + blank12 + "rts \n\n\n");
}

TEST_F(WriterTest, SingleHalfNamesItsOwnValue)
{
    // The single mark means that no partner is needed: a low half is completed with a zero high
    // byte, $20 giving z20, and a high half with a zero low byte, $c0 giving zc000.
    poke(0x1000, {0xA9, 0x20, 0xA0, 0xC0});
    set(imm_low_map, 0x1000);
    set(imm_single_map, 0x1000);
    set(imm_high_map, 0x1002);
    set(imm_single_map, 0x1002);
    EXPECT_EQ(code_of(0x1000, 0x1003), blank12 + "lda #<z20\n" + blank12 + "ldy #>zc000\n\n");
}

TEST_F(WriterTest, PendingHalfCarriesOverToTheNextRange)
{
    // The partner found in the first range is written in the second one.
    poke(0x1000, {0xA9, 0x34, 0xA0, 0x12, 0xA0, 0x12});
    set(imm_low_map, 0x1000);
    set(imm_high_map, 0x1002);
    set(imm_high_map, 0x1004);
    // The partner at $1002 lies on the last address, so its load is cut off and written as data.
    // The half found for it stays pending, and the next call uses it. A reset between the two
    // calls would lose it.
    EXPECT_EQ(code_of(0x1000, 0x1002), blank12 + "lda #<z1234\n" + blank12 + "db  $a0\n\n");
    EXPECT_EQ(code_of(0x1004, 0x1005), blank12 + "ldy #>z1234\n\n");
}

TEST_F(WriterTest, PartnerWithAnotherByteIsANumber)
{
    // The partner search finds the marked byte inside the bit operand; the load after it differs.
    poke(0x2000, {0xA9, 0x34, 0x2C, 0xA0, 0x12, 0xA0, 0x13});
    set(imm_low_map, 0x2000);
    set(imm_high_map, 0x2003);
    set(imm_high_map, 0x2005);
    EXPECT_EQ(code_of(0x2000, 0x2006),
              blank12 + "lda #<z1234\n" + blank12 + "bit z12a0\n" + blank12 + "ldy #$13\n\n");
}

TEST_F(WriterTest, InlineParametersFollowTheCall)
{
    // The kind decides where the parameter ends: '0' after a zero byte, '+' after the first byte
    // with bit 7 clear, '-' after the first one with bit 7 set, 'b' after one byte and 'w' after
    // two. The terminating byte belongs to the parameter in each text kind.
    struct Case {
        const char* name;
        char kind;
        std::initializer_list<uint8_t> parameter;
        std::string parameter_text;
    } cases[] = {
        {"zero-terminated text", '0', {0x48, 0x49, 0x00}, blank12 + "db \"hi\", 0\n\n"},
        {"bit 7 run", '+', {0xC8, 0xC9, 0x41}, blank12 + "db \"HIa\"\n\n"},
        {"bit 7 clear run", '-', {0x48, 0x49, 0xC1}, blank12 + "db \"hiA\"\n\n"},
        {"one byte", 'b', {0x07}, "\n\n" + blank12 + "db $07\n\n"},
        {"address", 'w', {0x34, 0x12}, blank12 + "dw z1234\n\n"},
    };
    for (const Case& c : cases) {
        reset_kavo_state();
        add_inline_call(0xE100, c.kind);
        poke(0x1000, {0x20, 0x00, 0xE1});
        poke(0x1003, c.parameter);
        uint16_t after = uint16_t(0x1003 + c.parameter.size());
        // The rts directly behind the parameter shows that decoding resumes at the right address;
        // one byte off in either direction would change the text.
        memory[after] = 0x60;
        EXPECT_EQ(code_of(0x1000, after), blank12 + "jsr ze100\n" + c.parameter_text + blank12 + "rts \n\n\n")
            << c.name;
    }
}

TEST_F(WriterTest, InlineParameterStopsAtTheEndOfTheCodeRange)
{
    // The text runs on into the next range, which writes the rest itself.
    add_inline_call(0xE100, '0');
    // The range ends at $1004, so of the text only $48 and $49 are written, without the
    // terminator.
    poke(0x1000, {0x20, 0x00, 0xE1, 0x48, 0x49, 0x4A, 0x00});
    EXPECT_EQ(code_of(0x1000, 0x1004), blank12 + "jsr ze100\n" + blank12 + "db \"hi\"\n\n\n");
    // A word parameter cut by the range end is its first byte alone.
    reset_kavo_state();
    add_inline_call(0xE100, 'w');
    poke(0x1000, {0x20, 0x00, 0xE1, 0x34, 0x12});
    EXPECT_EQ(code_of(0x1000, 0x1003), blank12 + "jsr ze100\n" + blank12 + "db $34\n\n\n");
    // A call at the very end of the range has its parameter in the next range.
    EXPECT_EQ(code_of(0x1000, 0x1002), blank12 + "jsr ze100\n\n");
}

TEST_F(WriterTest, BranchAcrossTheEndOfMemoryIsData)
{
    // The target would be $0000 + $10 after the 16-bit wrap, outside the straight run of memory,
    // so the branch is written as bytes. The second check goes the other way: $0002 - 16 lies
    // below $0000.
    poke(0xFFFD, {0xEA, 0xD0, 0x10});
    EXPECT_EQ(code_of(0xFFFD, 0xFFFF), blank12 + "nop \n" + blank12 + "db  $d0, $10\n\n");
    poke(0x0000, {0xF0, 0xF0});
    EXPECT_EQ(code_of(0x0000, 0x0001), blank12 + "db  $f0, $f0\n\n");
}

TEST_F(WriterTest, StoredFFFFInAMinusOneTableIsANumber)
{
    // The stored value plus one would be $10000, which does not fit in 16 bits. Wrapped around it
    // would name address 0, so the number is written instead.
    poke(0x1000, {0xFF, 0xFF});
    EXPECT_EQ(words_of(0x1000, 0x1001, "w-"), blank12 + "dw $ffff\n\n");
}

TEST_F(WriterTest, CallWithoutInlineEntryWritesNoParameters)
{
    set(inline_call_map, 0xE100);
    // The map bit claims that parameters follow, but no table entry gives their kind. The byte
    // after the call is then decoded as code.
    poke(0x1000, {0x20, 0x00, 0xE1, 0x60});
    EXPECT_EQ(code_of(0x1000, 0x1003), blank12 + "jsr ze100\n" + blank12 + "rts \n\n\n");
}

TEST_F(WriterTest, TextParameterWithoutTerminatorEndsAtFFFF)
{
    add_inline_call(0xE100, '0');
    poke(0xFFF0, {0x20, 0x00, 0xE1});
    // The counter is 32 bits wide because a 16-bit one could not exceed $ffff and the loop would
    // not end. It fills $fff3 to $ffff, the 13 letters expected below; the $41 at $0000 would add
    // one more if the search wrapped.
    for (uint32_t a = 0xFFF3; a <= 0xFFFF; ++a)
        memory[a] = 0x41;
    memory[0x0000] = 0x41;
    EXPECT_EQ(code_of(0xFFF0, 0xFFFF), blank12 + "jsr ze100\n" + blank12 + "db \"aaaaaaaaaaaaa\"\n\n\n");
}

// ---- source file

TEST_F(WriterTest, HeaderWithDateAndNoRanges)
{
    std::tm when{};
    // Weekdays count from Sunday as 0, months from January as 0, and years from 1900, so these
    // fields mean Tuesday 5 March 1991.
    when.tm_wday = 2;
    when.tm_mday = 5;
    when.tm_mon = 2;
    when.tm_year = 91;
    when.tm_hour = 14;
    when.tm_min = 7;
    EXPECT_EQ(capture_stream([&](FILE* out) { write_source_text(out, "GAME", when); }),
              ";GAME.a\n;============================================\n"
              ";Disassembled Tuesday 05Mar91 at 14:07\n;============================================\n\n" +
                  blank12 + "include GAME.lb\n\n\n" + std::string(11, ' ') + " .end\n\n");
    // The year is printed as the count since 1900, without reduction to two digits: 2024 appears
    // as 124.
    when.tm_year = 124;
    when.tm_mon = 11;
    when.tm_wday = 0;
    EXPECT_NE(capture_stream([&](FILE* out) {
                  write_source_text(out, "x", when);
              }).find(";Disassembled Sunday 05Dec124"),
              std::string::npos);
}

TEST_F(WriterTest, SourceDateEpochFixesTheDate)
{
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1); // Tuesday 14 November 2023, 22:13 UTC
    std::tm when = source_date();
    // The fields are checked in UTC; a conversion to local time would make the hour, and in some
    // zones the day, depend on the machine.
    EXPECT_EQ(when.tm_year, 123);
    EXPECT_EQ(when.tm_mon, 10);
    EXPECT_EQ(when.tm_mday, 14);
    EXPECT_EQ(when.tm_wday, 2);
    EXPECT_EQ(when.tm_hour, 22);
    EXPECT_EQ(when.tm_min, 13);
    ::setenv("SOURCE_DATE_EPOCH", "17x", 1); // malformed: the clock is used
    std::time_t now = std::time(nullptr);
    // Reading the leading 17 as seconds would land around 1970 and fail here. The margin of one
    // year allows for a time zone or a new year between the two readings of the clock.
    EXPECT_GE(source_date().tm_year, localtime(&now)->tm_year - 1);
    ::unsetenv("SOURCE_DATE_EPOCH");
}

TEST_F(WriterTest, DispatchStopsAtEndAndSkipsSkipAndUnknown)
{
    poke(0x1000, {0x60, 0x41, 0x01, 0x42, 0x43});
    // Each range covers one byte with a value of its own, so a range written by mistake would be
    // visible. The last one comes after "end" and shows that the table is not read any further.
    add_range(0x1000, 0x1000, "C");
    add_range(0x1001, 0x1001, "skip");
    add_range(0x1002, 0x1002, "b$");
    add_range(0x1003, 0x1003, "zz");
    add_range(0x1004, 0x1004, "end");
    add_range(0x1004, 0x1004, "s");
    std::tm when{};
    std::string text = capture_stream([&](FILE* out) { write_source_text(out, "p", when); });
    // 14 is the length of the search text, so the body starts right behind the header. The single
    // newline before .end belongs to the frame, not to a range.
    std::string body = text.substr(text.find("include p.lb\n\n") + 14);
    EXPECT_EQ(body, blank12 + "rts \n\n\n" + "\n\n" + blank12 + "db $01\n\n" + "\n" + std::string(11, ' ') +
                        " .end\n\n");
}

TEST_F(WriterTest, UsedNamesTheScanMissedGoToTheEquates)
{
    // The writer names $1234 although nothing marked it, and places the label of $1003.
    poke(0x1000, {0xAD, 0x34, 0x12, 0x4C, 0x03, 0x10});
    set(label_map, 0x1003);
    add_range(0x1000, 0x1005, "c");
    std::tm when{};
    // The text itself is dropped; the test is about what the run leaves in label_map. The jmp at
    // $1003 jumps to itself, so its label is both used and placed, and its bit must end up clear.
    capture_stream([&](FILE* out) { write_source_text(out, "p", when); });
    EXPECT_TRUE(test(label_map, 0x1234));
    EXPECT_FALSE(test(label_map, 0x1003));
}

} // namespace
