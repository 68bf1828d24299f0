// The exact lines of each syntax, one table per construct with a column per
// syntax: the same bytes and ranges written as kavo, ca65, 64tass and ACME
// source, and for dasm and xa where they differ. Also the frame (origin, include, object form, end), renamed labels,
// the ld65 configuration and listing comments.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "kavo/driver/reset.h"
#include "kavo/model/cpu.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_table.h"
#include "kavo/writer/source_writer.h"
#include "kavo/writer/syntax.h"
#include "tests/support/test_support.h"

namespace {

// This order is the column order of Row::expected, since expect_rows uses one index for both, so a
// change here has to be made in each table too. dasm and xa are not in it; DasmAndXaForms checks
// them with its own pair of columns.
const Syntax all_syntaxes[4] = {Syntax::kavo, Syntax::ca65, Syntax::tass64, Syntax::acme};

// One range of a test program.
struct TestRange {
    uint16_t start;
    // Inclusive: {0x1000, 0x1001} covers two bytes, and a range of one byte has start equal to
    // end.
    uint16_t end;
    const char* keyword;
};

// A small program: bytes at an address, its ranges and the addresses that carry labels.
struct Program {
    // Address of bytes[0]; byte i lands at load + i, cut to 16 bits.
    uint16_t load;
    std::vector<uint8_t> bytes;
    std::vector<TestRange> ranges;
    // Addresses marked in label_map without a name, so the source shows them as generated names
    // such as z1001. Tests that need a chosen name call add_label after load.
    std::vector<uint16_t> labels;
    int convert = 0;
    int listing = 0;
    // load dereferences what find_cpu returns for this text, so it has to be a name that find_cpu
    // knows.
    const char* cpu = "6502"; // as --cpu= takes it
};

// One construct in every syntax.
struct Row {
    const char* what;
    Program program;
    // Plain pointers that own nothing: a string built at run time has to outlive the expect_rows
    // call that reads it.
    const char* expected[4]; // kavo, ca65, 64tass, acme
};

// Sets up the tables for the program in the syntax.
void load(const Program& p, Syntax syntax)
{
    // The reset comes first because everything below fills the state it clears. For the same
    // reason a test that wants labels with names, or object_file, sets them after load and has to
    // set them again after the next load.
    reset_kavo_state();
    select_cpu(*find_cpu(p.cpu));
    settings.syntax = syntax;
    settings.convert_petscii = p.convert;
    settings.listing = p.listing;
    settings.load_address = p.load;
    // One past the last byte, held in 32 bits: two bytes at $fffe give $10000 here, while
    // end_address below keeps the low 16 bits, $0000.
    settings.program_end = uint32_t(p.load + p.bytes.size());
    settings.end_address = uint16_t(settings.program_end);
    for (size_t i = 0; i < p.bytes.size(); ++i)
        memory[uint16_t(p.load + i)] = p.bytes[i];
    // Ranges are appended in the order the program lists them; nothing here sorts them or checks
    // them against the bytes, which lets a test pass ranges that stop short of the program or run
    // past it.
    for (const TestRange& r : p.ranges) {
        RangeEntry& entry = range_table[range_count++];
        entry.start = r.start;
        entry.end = r.end;
        set_range_keyword(entry, r.keyword);
    }
    for (uint16_t a : p.labels)
        set(label_map, a);
}

// Writes whatever state is loaded at the moment, so load has to run before it. The name becomes
// the stem of the file names in the output, t giving t.a, t.lb and t.cfg.
std::string source_of(const char* name)
{
    // A fixed time keeps the header the same on each run. Months count from 0, years from 1900 and
    // weekdays from Sunday, so 2, 91 and 2 come out as "Tuesday 05Mar91".
    std::tm when{};
    when.tm_mday = 5;
    when.tm_mon = 2;
    when.tm_year = 91;
    when.tm_wday = 2;
    when.tm_hour = 14;
    when.tm_min = 7;
    return capture_stream([&](FILE* out) { write_source_text(out, name, when); });
}

// The lines of the ranges: after the include line (and the text set-up) and
// its empty line, up to the empty line before the end line.
std::string body_of(const Program& p, Syntax syntax)
{
    // Loading here makes each call independent of the one before, so rows and syntaxes can run in
    // any order.
    load(p, syntax);
    std::string text = source_of("t");
    // The rebuild command in the header names t.a and t.cfg but not t.lb, so the first match is
    // the include line.
    size_t include = text.find("t.lb");
    // The character set lines of ca65 and 64tass follow the include line directly, so the first
    // empty line after it also ends them.
    size_t from = text.find("\n\n", include);
    const char* end_line = syntax_forms(syntax).end_line;
    // The leading newline is the empty line before the end line, and it is left out of the body.
    // Searching from the back finds the last such line. A syntax without an end line, as xa,
    // closes with one bare newline, so there the body stops one character before the end of the
    // text.
    std::string closing = *end_line ? "\n            " + std::string(end_line) + "\n\n" : "\n";
    size_t to = *end_line ? text.rfind(closing) : text.size() - 1;
    // Handing back the whole text makes the comparison fail with the output in view; going on with
    // npos would make substr throw or cut at a meaningless place.
    if (include == std::string::npos || from == std::string::npos || to == std::string::npos || to < from)
        return "no body in:\n" + text;
    // The 2 steps over the "\n\n" found above. Newlines that belong to the body stay, so a lone
    // rts gives "rts\n\n\n": its line, the empty line after rts and the empty line that closes the
    // range.
    return text.substr(from + 2, to - from - 2);
}

// Writes each program four times, once per syntax, and compares the whole body, spaces and empty
// lines included. The message names the row and the syntax, as the rows share one failure
// location.
void expect_rows(const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(body_of(row.program, all_syntaxes[s]), row.expected[s])
                << row.what << " in " << syntax_forms(all_syntaxes[s]).name;
}

// The column where operations start: a line without a label begins with these twelve spaces, and a
// label is padded to the same width.
const std::string b12(12, ' ');

// Zero page and absolute forms differ in length, so an assembler that picks the wrong one moves
// everything behind it. The rows show when a forcing mark is written: when the label comes later
// in the program, so its value is not known yet, and when an absolute operand is below $0100 and
// the opcode has a zero page twin.
TEST(SyntaxText, ZeroPageAndAbsoluteForms)
{
    // In the first row a5 03 at $0000 refers to z03, defined three bytes on, hence z:, @b or +1.
    // In the absolute row ad 12 00 would shrink to two bytes if written as lda z12; the kavo
    // syntax has no mark for this and writes the bytes. lda has no zero page,y form, so b9 12 00
    // needs no mark in any of the four.
    expect_rows({
        {"zero page, label later",
         {0x0000, {0xa5, 0x03, 0x60, 0x07}, {{0x0000, 0x0002, "c"}, {0x0003, 0x0003, "b$"}}, {0x0003}},
         {"            lda z03\n            rts \n\n\n\n\nz03         db $07\n\n",
          "            lda z:z03\n            rts\n\n\n\n\nz03:        .byte $07\n\n",
          "            lda @b z03\n            rts\n\n\n\n\nz03         .byte $07\n\n",
          "            lda+1 z03\n            rts\n\n\n\n\nz03         !byte $07\n\n"}},
        {"zero page,x and zero page,y, label later",
         {0x0000, {0xb5, 0x04, 0xb6, 0x04, 0x07}, {{0x0000, 0x0003, "c"}, {0x0004, 0x0004, "b$"}}, {0x0004}},
         {"            lda z04,x\n            ldx z04,y\n\n\n\nz04         db $07\n\n",
          "            lda z:z04,x\n            ldx z:z04,y\n\n\n\nz04:        .byte $07\n\n",
          "            lda @b z04,x\n            ldx @b z04,y\n\n\n\nz04         .byte $07\n\n",
          "            lda+1 z04,x\n            ldx+1 z04,y\n\n\n\nz04         !byte $07\n\n"}},
        {"zero page, label earlier: no mark",
         {0x0000, {0x07, 0xa5, 0x00}, {{0x0000, 0x0000, "b$"}, {0x0001, 0x0002, "c"}}, {0x0000}},
         {"\n\nz00         db $07\n\n            lda z00\n\n",
          "\n\nz00:        .byte $07\n\n            lda z00\n\n",
          "\n\nz00         .byte $07\n\n            lda z00\n\n",
          "\n\nz00         !byte $07\n\n            lda z00\n\n"}},
        {"zero page outside the program: no mark",
         {0x1000, {0x85, 0xfb}, {{0x1000, 0x1001, "c"}}, {}},
         {"            sta zfb\n\n", "            sta zfb\n\n", "            sta zfb\n\n",
          "            sta zfb\n\n"}},
        {"absolute below $0100",
         {0x1000, {0xad, 0x12, 0x00, 0x9d, 0xfb, 0x00}, {{0x1000, 0x1005, "c"}}, {}},
         {"            db  $ad, $12, $00\n            db  $9d, $fb, $00\n\n",
          "            lda a:z12\n            sta a:zfb,x\n\n",
          "            lda @w z12\n            sta @w zfb,x\n\n",
          "            lda+2 z12\n            sta+2 zfb,x\n\n"}},
        {"absolute,y below $0100 without a zero-page form",
         {0x1000, {0xb9, 0x12, 0x00}, {{0x1000, 0x1002, "c"}}, {}},
         {"            lda z12,y\n\n", "            lda z12,y\n\n", "            lda z12,y\n\n",
          "            lda z12,y\n\n"}},
    });
}

// Cases where the plain reading of an opcode is not what gets written: a missing operand, an
// opcode the processor does not document, a target outside the address space and a label inside an
// instruction.
TEST(SyntaxText, InstructionsThatAreNotPlain)
{
    // The branch at $fffe counts from $10000, so $10 leads to $10010, which no 16-bit label can
    // name, and it is written as bytes. In the last row 2c a9 01 would be one bit instruction, but
    // the label at $1001 needs a line of its own, so $2c becomes a byte and a9 01 is read again as
    // lda #$01. The kavo strings keep the space after nop and rts; trimming it breaks the match.
    expect_rows({
        {"implied and accumulator",
         {0x1000, {0x0a, 0xea, 0x60}, {{0x1000, 0x1002, "c"}}, {}},
         {"            asl a\n            nop \n            rts \n\n\n",
          "            asl a\n            nop\n            rts\n\n\n",
          "            asl a\n            nop\n            rts\n\n\n",
          "            asl\n            nop\n            rts\n\n\n"}},
        {"undocumented opcode",
         {0x1000, {0x02, 0xea}, {{0x1000, 0x1001, "c"}}, {}},
         {"            db  $02\n            nop \n\n", "            .byte $02\n            nop\n\n",
          "            .byte $02\n            nop\n\n", "            !byte $02\n            nop\n\n"}},
        {"branch across $FFFF",
         {0xfffe, {0xd0, 0x10}, {{0xfffe, 0xffff, "c"}}, {}},
         {"            db  $d0, $10\n\n", "            .byte $d0, $10\n\n", "            .byte $d0, $10\n\n",
          "            !byte $d0, $10\n\n"}},
        {"bit over a labelled operand",
         {0x1000, {0x2c, 0xa9, 0x01}, {{0x1000, 0x1002, "c"}}, {0x1001}},
         {"            db  $2c\nz1001       lda #$01\n\n", "            .byte $2c\nz1001:      lda #$01\n\n",
          "            .byte $2c\nz1001       lda #$01\n\n",
          "            !byte $2c\nz1001       lda #$01\n\n"}},
    });
}

// The text directive depends on the conversion in ACME, !pet with it and !raw without. In both
// programs a quote cannot stand inside the quoted string and is written as $22, and 13 and 0 are
// written in decimal.
TEST(SyntaxText, TextWithAndWithoutConversion)
{
    // With conversion $c8 is a capital H and $45 a small e, so the first five bytes read "Hello".
    // The kavo syntax keeps the backslash inside the string, where the others close it and write
    // $5c.
    Program petscii{
        0x1000, {0xc8, 0x45, 0x4c, 0x4c, 0x4f, 0x5c, 0x22, 0x0d, 0x00}, {{0x1000, 0x1008, "s"}}, {}};
    petscii.convert = 1;
    // Without conversion the bytes are read as ASCII, $48 as H and $69 as i. $7f has no visible
    // form: the kavo syntax keeps it raw in the string, the others write it as a number.
    Program plain{0x1000, {0x48, 0x69, 0x5c, 0x7e, 0x7f, 0x22, 0x0d}, {{0x1000, 0x1006, "s"}}, {}};
    expect_rows({
        {"PETSCII, backslash and quote",
         petscii,
         {"            db \"Hello\\\", $22, 13, 0\n\n", "            .byte \"Hello\", $5c, $22, 13, 0\n\n",
          "            .text \"Hello\", $5c, $22, 13, 0\n\n",
          "            !pet \"Hello\", $5c, $22, 13, 0\n\n"}},
        {"-a, backslash, DEL and quote",
         plain,
         {"            db \"Hi\\~\x7f\", $22, 13\n\n",
          "            .byte \"Hi\", $5c, \"~\", $7f, $22, 13\n\n",
          "            .text \"Hi\", $5c, \"~\", $7f, $22, 13\n\n",
          "            !raw \"Hi\", $5c, \"~\", $7f, $22, 13\n\n"}},
    });
}

// Shows how the range keyword picks the form of the same kind of data: an address by name, an
// address less one, a hexadecimal number, a split table, or decimal and binary bytes.
TEST(SyntaxText, WordsTablesAndByteLists)
{
    // Words are low byte first. ff 1f is $1fff, and the minus in the keyword makes the writer name
    // the address one higher, z2000-1. In the split table the brackets matter: where < binds
    // tighter than the minus, >z2000-1 would be right by luck ($20 less 1 is $1f), but <z2000-1
    // would give $00 less 1 instead of $ff.
    expect_rows({
        {"w, w- and w$",
         {0x1000,
          {0x00, 0x20, 0xff, 0x1f, 0x34, 0x12},
          {{0x1000, 0x1001, "w"}, {0x1002, 0x1003, "w-"}, {0x1004, 0x1005, "w$"}},
          {}},
         {"            dw z2000\n\n            dw z2000-1\n\n            dw $1234\n\n",
          "            .word z2000\n\n            .word z2000-1\n\n            .word $1234\n\n",
          "            .word z2000\n\n            .word z2000-1\n\n            .word $1234\n\n",
          "            !word z2000\n\n            !word z2000-1\n\n            !word $1234\n\n"}},
        {"split table of addresses minus one",
         {0x1000, {0xff, 0x1f}, {{0x1000, 0x1001, "<>-"}}, {}},
         {"            db <z2000-1\n            db >z2000-1\n\n",
          "            .byte <(z2000-1)\n            .byte >(z2000-1)\n\n",
          "            .byte <(z2000-1)\n            .byte >(z2000-1)\n\n",
          "            !byte <(z2000-1)\n            !byte >(z2000-1)\n\n"}},
        {"byte lists",
         {0x1000, {0xa0, 0x05, 0x81}, {{0x1000, 0x1001, "b"}, {0x1002, 0x1002, "b%"}}, {}},
         {"\n\n            db 160, 5\n\n\n\n            db %10000001\n\n",
          "\n\n            .byte 160, 5\n\n\n\n            .byte %10000001\n\n",
          "\n\n            .byte 160, 5\n\n\n\n            .byte %10000001\n\n",
          "\n\n            !byte 160, 5\n\n\n\n            !byte %10000001\n\n"}},
    });
}

// $01, twenty $00, sixteen $ff with a label at the fifth, $02: one fill
// where the run is long enough, none where a label cuts it short.
Program runs_of_one_value()
{
    // 38 bytes, $1000 to $1025. The $ff run starts at $1015, so its fifth byte is at $1019, and
    // the label there leaves runs of four and twelve.
    std::vector<uint8_t> bytes = {0x01};
    bytes.insert(bytes.end(), 20, 0x00);
    bytes.insert(bytes.end(), 16, 0xff);
    bytes.push_back(0x02);
    // The sum has the type size_t, which may not be narrowed inside braces without the cast.
    return {0x1000, bytes, {{0x1000, uint16_t(0x1000 + bytes.size() - 1), "b$"}}, {0x1019}};
}

// The run of twenty becomes a fill; the twelve $ff behind the label do not, so the limit lies
// between the two. A fill also ends the line in progress, which is why $01 stands alone before it.
TEST(SyntaxText, LongRunsInByteListsAreFills)
{
    // The kavo syntax keeps its lines; a line goes on counting its eight bytes across a label.
    const char* kavo = "\n\n            db $01, $00, $00, $00, $00, $00, $00, $00\n"
                       "            db $00, $00, $00, $00, $00, $00, $00, $00\n"
                       "            db $00, $00, $00, $00, $00, $ff, $ff, $ff\n"
                       "            db $ff\n"
                       "z1019       db $ff, $ff, $ff, $ff, $ff, $ff, $ff\n"
                       "            db $ff, $ff, $ff, $ff, $ff, $02\n\n";
    // Builds the text that the three other syntaxes share, apart from directive names and the mark
    // on the label. After the fill the count of eight starts afresh: four $ff before the label and
    // four on its line make one full line, then eight more, then $02. The label argument must
    // already be padded to twelve characters.
    auto other = [](const std::string& byte, const std::string& fill, const std::string& label) {
        return "\n\n" + b12 + byte + " $01\n" + b12 + fill + " 20, $00\n" + b12 + byte +
               " $ff, $ff, $ff, $ff\n" + label + byte + " $ff, $ff, $ff, $ff\n" + b12 + byte +
               " $ff, $ff, $ff, $ff, $ff, $ff, $ff, $ff\n" + b12 + byte + " $02\n\n";
    };
    // Named strings, not temporaries of the lines below, so that the c_str() pointers stay valid
    // while expect_rows reads them.
    const std::string ca65 = other(".byte", ".res", "z1019:      ");
    const std::string tass = other(".byte", ".fill", "z1019       ");
    const std::string acme = other("!byte", "!fill", "z1019       ");
    expect_rows(
        {{"runs of one value", runs_of_one_value(), {kavo, ca65.c_str(), tass.c_str(), acme.c_str()}}});
}

// A skipped range leaves no trace in the kavo syntax. The others must keep later code at its
// address, and do so with a fill where the bytes agree or with a new origin where they differ.
TEST(SyntaxText, SkippedRanges)
{
    // With 01 02 at $1001 the origin moves on to $1003 and the two values are not in the source at
    // all; MixedSkipIsNamedInTheHeader checks the note this causes.
    expect_rows({
        {"skip of one value",
         {0x1000,
          {0x60, 0xea, 0xea, 0x60},
          {{0x1000, 0x1000, "c"}, {0x1001, 0x1002, "skip"}, {0x1003, 0x1003, "c"}},
          {}},
         {"            rts \n\n\n            rts \n\n\n",
          "            rts\n\n\n            .res 2, $ea\n\n            rts\n\n\n",
          "            rts\n\n\n            .fill 2, $ea\n\n            rts\n\n\n",
          "            rts\n\n\n            !fill 2, $ea\n\n            rts\n\n\n"}},
        {"skip of mixed values",
         {0x1000,
          {0x60, 0x01, 0x02, 0x60},
          {{0x1000, 0x1000, "c"}, {0x1001, 0x1002, "skip"}, {0x1003, 0x1003, "c"}},
          {}},
         {"            rts \n\n\n            rts \n\n\n",
          "            rts\n\n\n            .org $1003\n\n            rts\n\n\n",
          "            rts\n\n\n            * = $1003\n\n            rts\n\n\n",
          "            rts\n\n\n            * = $1003\n\n            rts\n\n\n"}},
    });
}

// The comment carries the address and the bytes of its line, and it is added to instruction and
// text lines alike.
TEST(SyntaxText, ListingComments)
{
    // Two instructions of two bytes, then text from $0816. With conversion 48 49 reads as "hi", in
    // small letters.
    Program p{0x0812,
              {0xa9, 0x00, 0x85, 0xfb, 0x48, 0x49, 0x00},
              {{0x0812, 0x0815, "c"}, {0x0816, 0x0818, "s0"}},
              {}};
    p.convert = 1;
    p.listing = 1;
    // Pads to column 60: "lda #$00" behind its twelve spaces is 20 characters, so 40 spaces
    // follow. The line must not be longer than 60, or the unsigned subtraction wraps.
    auto listed = [](const std::string& line, const char* comment) {
        return line + std::string(60 - line.size(), ' ') + comment + "\n";
    };
    // The c_str() pointers belong to temporaries that live until the end of this full expression,
    // thus until expect_rows returns. Moving the rows into a variable first would leave them
    // dangling.
    expect_rows({{"instruction and text lines",
                  p,
                  {(listed(b12 + "lda #$00", "; $0812  a9 00") + listed(b12 + "sta zfb", "; $0814  85 fb") +
                    "\n" + listed(b12 + "db \"hi\", 0", "; $0816  48 49 00") + "\n")
                       .c_str(),
                   (listed(b12 + "lda #$00", "; $0812  a9 00") + listed(b12 + "sta zfb", "; $0814  85 fb") +
                    "\n" + listed(b12 + ".byte \"hi\", 0", "; $0816  48 49 00") + "\n")
                       .c_str(),
                   (listed(b12 + "lda #$00", "; $0812  a9 00") + listed(b12 + "sta zfb", "; $0814  85 fb") +
                    "\n" + listed(b12 + ".text \"hi\", 0", "; $0816  48 49 00") + "\n")
                       .c_str(),
                   (listed(b12 + "lda #$00", "; $0812  a9 00") + listed(b12 + "sta zfb", "; $0814  85 fb") +
                    "\n" + listed(b12 + "!pet \"hi\", 0", "; $0816  48 49 00") + "\n")
                       .c_str()}}});
}

// The frame of a load-address program and of an object file in each syntax.
TEST(SyntaxText, OriginIncludeAndEnd)
{
    // An object file starts with the word $0001 and runs at $0000. The word itself moves the
    // counter to $0002, so each syntax sets it back afterwards: .org, .logical, !pseudopc, rorg or
    // a second * =. Those that open a block close it again before the end line.
    struct Case {
        Syntax syntax;
        int object;
        // Adds set-up lines in ca65 and 64tass, between the include line and the empty line; the
        // ACME, dasm and xa cases with conversion have none.
        int convert;
        // From the rebuild command to the empty line before the first range.
        const char* opening;
        // What follows the last range, starting with its empty line; for xa that is all there is.
        const char* closing;
    } cases[] = {
        {Syntax::ca65, 0, 0,
         ";Rebuild: ca65 -o t.ca65.o t.a && ld65 -C t.cfg -o t.rebuilt.prg t.ca65.o\n\n"
         "            .word $0801\n            .org $0801\n            .include \"t.lb\"\n\n",
         "\n            .end\n\n"},
        {Syntax::ca65, 1, 1,
         ";Rebuild: ca65 -o t.ca65.o t.a && ld65 -C t.cfg -o t.rebuilt.o t.ca65.o\n\n"
         "            .word $0001\n            .org $0000\n            .include \"t.lb\"\n"
         "            .repeat 26, letter\n            .charmap $61+letter, $41+letter\n"
         "            .charmap $41+letter, $c1+letter\n            .endrepeat\n\n",
         "\n            .end\n\n"},
        {Syntax::tass64, 0, 1,
         ";Rebuild: 64tass -q -o t.rebuilt.prg t.a\n\n"
         "            * = $0801\n            .include \"t.lb\"\n            .enc \"petscii\"\n"
         "            .cdef \" @\", $20, \"[]\", $5b, \"az\", $41, \"AZ\", $c1\n\n",
         "\n            .end\n\n"},
        {Syntax::tass64, 1, 0,
         ";Rebuild: 64tass -q -b -o t.rebuilt.o t.a\n\n"
         "            * = $0000\n            .word $0001\n            .logical $0000\n            .include "
         "\"t.lb\"\n\n",
         "\n            .endlogical\n            .end\n\n"},
        {Syntax::acme, 0, 1,
         ";Rebuild: acme -f cbm -o t.rebuilt.prg t.a\n\n            * = $0801\n            !source "
         "\"t.lb\"\n\n",
         "\n            !eof\n\n"},
        {Syntax::acme, 1, 0,
         ";Rebuild: acme -f plain -o t.rebuilt.o t.a\n\n"
         "            * = $0000\n            !word $0001\n            !pseudopc $0000 {\n            !source "
         "\"t.lb\"\n\n",
         "\n            }\n            !eof\n\n"},
        {Syntax::dasm, 0, 1,
         ";Rebuild: dasm t.a -f1 -ot.rebuilt.prg\n\n"
         "            processor 6502\n            org $0801\n            include \"t.lb\"\n\n",
         "\n            end\n\n"},
        {Syntax::dasm, 1, 0,
         ";Rebuild: dasm t.a -f3 -ot.rebuilt.o\n\n"
         "            processor 6502\n            org $0000\n            .word $0001\n            rorg "
         "$0000\n"
         "            include \"t.lb\"\n\n",
         "\n            rend\n            end\n\n"},
        {Syntax::xa, 0, 1,
         ";Rebuild: xa -M -O PETSCII -o t.rebuilt.prg t.a\n\n"
         "            .word $0801\n            * = $0801\n#include \"t.lb\"\n\n",
         "\n"},
        {Syntax::xa, 1, 0,
         ";Rebuild: xa -M -O PETSCII -o t.rebuilt.o t.a\n\n"
         "            * = $0000\n            .word $0001\n            * = $0000\n#include \"t.lb\"\n\n",
         "\n"},
    };
    for (const Case& c : cases) {
        Program p{uint16_t(c.object ? 0x0000 : 0x0801), {0x60}, {{0, 0, "c"}}, {}};
        // Replaces the placeholder range, now that the load address is known. The one byte, $60,
        // gives the same rts in each syntax, so the cases differ in their frame alone.
        p.ranges[0] = {p.load, p.load, "c"};
        p.convert = c.convert;
        load(p, c.syntax);
        // After load, which resets the settings; Program has no member for it.
        settings.object_file = c.object;
        std::string expected = ";t.a\n;============================================\n"
                               ";Disassembled Tuesday 05Mar91 at 14:07\n"
                               ";============================================\n" +
                               std::string(c.opening) + b12 + "rts\n\n\n" + c.closing;
        EXPECT_EQ(source_of("t"), expected) << syntax_forms(c.syntax).name << (c.object ? " object" : "");
    }
}

// The constructs in which dasm and xa differ from the other assemblers: the
// forcing marks, the accumulator, instructions that they lack, text that their
// own character sets cannot take back, fills and origins.
TEST(SyntaxText, DasmAndXaForms)
{
    // Hides the outer Row inside this test, as two columns are needed here instead of four.
    struct Row {
        const char* what;
        Program program;
        const char* expected[2]; // dasm, xa
    };
    // The digit, the space and the bracket have the same code in ASCII and PETSCII, so both
    // assemblers can quote them. dasm gets the letters $45 and $4c as bytes, while xa takes them
    // as "el" under .asc; the capital $c8 is a byte in both.
    Program petscii{
        0x1000, {0xc8, 0x45, 0x4c, 0x31, 0x20, 0x5b, 0x5c, 0x22, 0x00}, {{0x1000, 0x1008, "s"}}, {}};
    petscii.convert = 1;
    Program plain{0x1000, {0x48, 0x69, 0x5c, 0x7e, 0x7f, 0x22, 0x0d}, {{0x1000, 0x1006, "s"}}, {}};
    // Four instructions of 2, 2, 2 and 3 bytes. dasm has names for them with this processor; xa
    // gets bytes, one line for each instruction so that the division stays visible.
    Program undocumented{
        0x1000, {0x4b, 0x10, 0xe7, 0x20, 0xcb, 0x01, 0x9b, 0x34, 0x12}, {{0x1000, 0x1008, "c"}}, {}};
    undocumented.cpu = "6502x";
    // Here it is the other way round: xa has most of the names and dasm gets bytes. The branch
    // targets follow from the bytes: 8f 20 fd at $1002 ends at $1005, and $fd is -3, so it leads
    // back to $1002; 80 fe at $1006 leads to itself. $cb and $db are bytes in both.
    Program cmos{
        0x1000, {0x37, 0x20, 0x8f, 0x20, 0xfd, 0x1a, 0x80, 0xfe, 0xcb, 0xdb}, {{0x1000, 0x1009, "c"}}, {}};
    cmos.cpu = "65c02";
    // The programs are copied into the rows here, so their convert and cpu members have to be set
    // before this point.
    const Row rows[] = {
        {"zero page, label later",
         {0x0000, {0xa5, 0x04, 0x95, 0x04, 0x07}, {{0x0000, 0x0003, "c"}, {0x0004, 0x0004, "b$"}}, {0x0004}},
         {"            lda.z z04\n            sta.z z04,x\n\n\n\nz04         .byte $07\n\n",
          "            lda `z04\n            sta `z04,x\n\n\n\nz04         .byt $07\n\n"}},
        {"absolute below $0100",
         {0x1000, {0xad, 0x12, 0x00, 0x9d, 0xfb, 0x00}, {{0x1000, 0x1005, "c"}}, {}},
         {"            lda.w z12\n            sta.w zfb,x\n\n",
          "            lda !z12\n            sta !zfb,x\n\n"}},
        {"implied and accumulator",
         {0x1000, {0x0a, 0xea, 0x60}, {{0x1000, 0x1002, "c"}}, {}},
         {"            asl\n            nop\n            rts\n\n\n",
          "            asl\n            nop\n            rts\n\n\n"}},
        {"PETSCII text",
         petscii,
         {"            .byte $c8, $45, $4c, \"1 [\", $5c, $22, 0\n\n",
          "            .asc $c8, \"el1 [\", $5c, $22, 0\n\n"}},
        {"-a text",
         plain,
         {"            .byte \"Hi\", $5c, \"~\", $7f, $22, 13\n\n",
          "            .aasc \"Hi\", $5c, \"~\", $7f, $22, 13\n\n"}},
        {"comment marks in text, which dasm reads inside quotes too",
         {0x1000, {0x41, 0x2f, 0x2a, 0x42, 0x2a, 0x2f, 0x43}, {{0x1000, 0x1006, "s"}}, {}},
         {"            .byte \"A/\", $2a, \"B*\", $2f, \"C\"\n\n", "            .aasc \"A/*B*/C\"\n\n"}},
        {"skips of one value and of mixed values",
         {0x1000,
          {0x60, 0xea, 0xea, 0x60, 0x01, 0x02, 0x60},
          {{0x1000, 0x1000, "c"},
           {0x1001, 0x1002, "skip"},
           {0x1003, 0x1003, "c"},
           {0x1004, 0x1005, "skip"},
           {0x1006, 0x1006, "c"}},
          {}},
         {"            rts\n\n\n            ds.b 2, $ea\n\n            rts\n\n\n            rorg $1006\n\n   "
          "         rts\n\n\n",
          "            rts\n\n\n            .dsb 2, $ea\n\n            rts\n\n\n            * = $1006\n\n    "
          "        rts\n\n\n"}},
        {"undocumented opcodes",
         undocumented,
         {"            asr #$10\n            isb z20\n            sbx #$01\n            shs z1234,y ; "
          "unstable instruction\n\n",
          "            .byt $4b, $10\n            .byt $e7, $20\n            .byt $cb, $01\n            .byt "
          "$9b, $34, $12\n\n"}},
        {"65C02 opcodes",
         cmos,
         {"            .byte $37, $20\n            .byte $8f, $20, $fd\n            .byte $1a\n            "
          ".byte $80, $fe\n\n            .byte $cb\n            .byte $db\n\n\n",
          "            rmb #3,z20\n            bbs #0,z20,z1002\n            inc\n            bra z1006\n\n  "
          "          .byt $cb\n            .byt $db\n\n\n"}},
    };
    // Same order as the columns of the local Row.
    const Syntax syntaxes[2] = {Syntax::dasm, Syntax::xa};
    for (const Row& row : rows) {
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(body_of(row.program, syntaxes[s]), row.expected[s])
                << row.what << " in " << syntax_forms(syntaxes[s]).name;
        }
    }
}

// A mixed skip loses its bytes, so assembling the source cannot give back the same file, and the
// header has to say which addresses are affected.
TEST(SyntaxText, MixedSkipIsNamedInTheHeader)
{
    Program p{0x1000,
              {0x60, 0x01, 0x02, 0x60},
              {{0x1000, 0x1000, "c"}, {0x1001, 0x1002, "skip"}, {0x1003, 0x1003, "c"}},
              {}};
    load(p, Syntax::acme);
    std::string text = source_of("t");
    // The search includes the rebuild line and the empty line behind the note, so it also fixes
    // the place of the note and that no other note follows.
    EXPECT_NE(text.find(";Rebuild: acme -f cbm -o t.rebuilt.prg t.a\n"
                        ";Not rebuilt: $1001-$1002 is skipped and holds different bytes\n\n"),
              std::string::npos)
        << text;
}

// Each case lays one range over the same four bytes, $1000 to $1003, and gets the part where the
// two do not agree: uncovered bytes, a range past the end, or one that starts too early.
TEST(SyntaxText, RangesThatMissOrPassTheProgramAreNamedInTheHeader)
{
    struct Case {
        std::vector<TestRange> ranges;
        // The last case goes on into the origin lines: they say $0ffe, so the origin follows the
        // first range and not the load address.
        const char* line;
    } cases[] = {
        {{{0x1000, 0x1001, "b$"}}, ";Not rebuilt: $1002-$1003 lies behind the last range\n"},
        {{{0x1000, 0x1005, "b$"}}, ";Not rebuilt: $1004-$1005 lies beyond the end of the program\n"},
        {{{0x0ffe, 0x1003, "b$"}},
         ";Not rebuilt: $0ffe-$0fff lies before the start of the program\n\n            .word $0ffe\n"
         "            .org $0ffe\n"},
    };
    for (const Case& c : cases) {
        Program p{0x1000, {0x01, 0x02, 0x03, 0x04}, c.ranges, {}};
        load(p, Syntax::ca65);
        std::string text = source_of("t");
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
    }
    // The counterpart: a range that fits the program exactly must leave the header without a note.
    Program whole{0x1000, {0x01, 0x02, 0x03, 0x04}, {{0x1000, 0x1003, "b$"}}, {}};
    load(whole, Syntax::ca65);
    EXPECT_EQ(source_of("t").find(";Not rebuilt"), std::string::npos);
}

// The names x, Y and lda can be read as registers or an instruction, so three syntaxes add an
// underscore while kavo keeps them. The definition and its uses must change together, or the
// source would refer to a label that does not exist.
TEST(SyntaxText, ReservedNamesAreRenamedEverywhere)
{
    struct Case {
        Syntax syntax;
        const char* expected;
    } cases[] = {
        {Syntax::kavo, "x           jmp x\n\n            lda Y+1\n            sta lda\n\n"},
        {Syntax::ca65, "x_:         jmp x_\n\n            lda Y_+1\n            sta lda_\n\n"},
        {Syntax::tass64, "x_          jmp x_\n\n            lda Y_+1\n            sta lda_\n\n"},
        {Syntax::acme, "x_          jmp x_\n\n            lda Y_+1\n            sta lda_\n\n"},
    };
    for (const Case& c : cases) {
        // jmp $1000, lda $2001 and sta $3000: one operand for each of the names added below.
        Program p{0x1000,
                  {0x4c, 0x00, 0x10, 0xad, 0x01, 0x20, 0x8d, 0x00, 0x30},
                  {{0x1000, 0x1008, "c"}},
                  {0x1000}};
        load(p, c.syntax);
        add_label("x", 0x1000);
        // A name with an offset: the underscore belongs behind the name, Y_+1, since Y+1_ would no
        // longer be an expression on Y.
        add_label("Y+1", 0x2001);
        add_label("lda", 0x3000);
        std::string text = source_of("t");
        EXPECT_NE(text.find(c.expected), std::string::npos) << syntax_forms(c.syntax).name << ":\n" << text;
    }
}

// 64tass ignores case in names unless told otherwise, so Loop and loop would be one symbol with
// two values. The one at $2000, which is also added first, keeps its name.
TEST(SyntaxText, CaseBlindNamesAreToldApartFor64tass)
{
    Program p{0x1000, {0x4c, 0x00, 0x20, 0x4c, 0x00, 0x30}, {{0x1000, 0x1005, "c"}}, {}};
    load(p, Syntax::tass64);
    add_label("Loop", 0x2000);
    add_label("loop", 0x3000);
    std::string text = source_of("t");
    EXPECT_NE(text.find("jmp Loop\n            jmp loop_\n"), std::string::npos) << text;
    // The same program in ACME, which tells the two apart, so neither changes. load has cleared
    // the names, hence the second pair of add_label calls.
    load(p, Syntax::acme);
    add_label("Loop", 0x2000);
    add_label("loop", 0x3000);
    text = source_of("t");
    EXPECT_NE(text.find("jmp Loop\n            jmp loop\n"), std::string::npos) << text;
}

TEST(SyntaxText, NamesThatReadAsAnotherAddressesGeneratedNameAreRenamed)
{
    // z2000 names $1000 in the symbol file, and $2000 has no name of its own.
    Program p{0x1000, {0x4c, 0x00, 0x20, 0x4c, 0x00, 0x10}, {{0x1000, 0x1005, "c"}}, {}};
    // Without the renaming both jumps would read jmp z2000 though they go to different addresses.
    // The generated name stays as it is and the given one takes the underscore.
    load(p, Syntax::acme);
    add_label("z2000", 0x1000);
    std::string text = source_of("t");
    EXPECT_NE(text.find("            jmp z2000\n            jmp z2000_\n"), std::string::npos) << text;
    // A capital Z is enough for a clash in 64tass, which ignores case; in ca65 below the same name
    // is distinct and stays.
    load(p, Syntax::tass64);
    add_label("Z2000", 0x1000);
    text = source_of("t");
    EXPECT_NE(text.find("            jmp z2000\n            jmp Z2000_\n"), std::string::npos) << text;
    load(p, Syntax::ca65);
    add_label("Z2000", 0x1000);
    text = source_of("t");
    EXPECT_NE(text.find("            jmp z2000\n            jmp Z2000\n"), std::string::npos) << text;
}

TEST(SyntaxText, SyntaxNames)
{
    Syntax s = Syntax::kavo;
    // A round trip: the name found must lead to the forms that carry that same name. The lookup is
    // asserted because s would otherwise still hold the syntax of the pass before.
    for (const char* name : {"kavo", "ca65", "64tass", "acme", "dasm", "xa"}) {
        ASSERT_TRUE(lookup_syntax(name, s)) << name;
        EXPECT_STREQ(syntax_forms(s).name, name);
    }
    // Lookup ignores case.
    ASSERT_TRUE(lookup_syntax("ACME", s));
    EXPECT_EQ(s, Syntax::acme);
    EXPECT_FALSE(lookup_syntax("", s));
    ASSERT_TRUE(lookup_syntax("XA", s));
    EXPECT_EQ(s, Syntax::xa);
    // Part of a name is not enough: 64tass has to be given in full, and the empty name above
    // matches nothing either.
    EXPECT_FALSE(lookup_syntax("tass", s));
}

} // namespace
