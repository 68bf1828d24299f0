// Lines the verifier refuses: each bad line gives its message with the file
// name and the line number, and the real assembler of the dialect, where there
// is one, refuses the same source.
#include <gtest/gtest.h>

#include <cstring>

#include "kavo/verify/comparison.h"
#include "tests/verify/verify_support.h"

namespace {

// Rows are filled in field order, so the flag with a default stands last: a row that leaves it out
// claims that the real assembler refuses the source too.
struct BadSource {
    SourceSyntax syntax;
    // Handed to the verifier and to the real assembler alike. The kavo rows depend on it for
    // branch distances and zero page, as that dialect refuses org; the tass64, acme and xa rows
    // pass 0 and set any address in the source with * =.
    uint16_t origin;
    const char* source;
    // Compared as a prefix, so it must begin with t.s: and may stop before text that varies from
    // run to run, such as the place that follows "first at ".
    const char* message;        // the first error from the file name on
    // True skips the real assembler's run altogether; the test does not prove that it accepts the
    // source.
    bool real_takes_it = false; // a form the real assembler knows and the verifier refuses
};

// Some rows rest on exact addresses. A branch counts from the end of its two bytes: bne at $1000
// to $1100 gives $1100 - $1002 = 254, and beq at $1002 to back-127 = $0f81 gives $0f81 - $1004 =
// -131, both outside -128 to 127. From $fffe two nops fill $fffe and $ffff, so the third is the
// first refused. In #<tab-1 the < binds before the minus: the low byte of $1200 is 0, and less 1
// it is -1.
const BadSource bad_sources[] = {
    {SourceSyntax::kavo, 0x1000, "            nop\n            lda #$100\n",
     "t.s:2: value 256 out of range for an immediate byte"},
    {SourceSyntax::kavo, 0x1000, "            foo $10\n", "t.s:1: unknown instruction or directive foo"},
    {SourceSyntax::kavo, 0x1000, "\n            jmp nowhere\n", "t.s:2: undefined name nowhere"},
    {SourceSyntax::kavo, 0x1000, "here        nop\nhere        nop\n",
     "t.s:2: name here defined twice, first at "},
    {SourceSyntax::kavo, 0x1000, "            bne $1100\n", "t.s:1: branch out of reach (254 bytes)"},
    {SourceSyntax::kavo, 0x1000, "back        nop\n            db 0\n            beq back-127\n",
     "t.s:3: branch out of reach (-131 bytes)"},
    {SourceSyntax::kavo, 0x0010, "            lda later\nlater       nop\n",
     "t.s:1: later is defined later: whether it is zero page or absolute depends on the assembler"},
    {SourceSyntax::kavo, 0x1000, "            db \"abc\n", "t.s:1: a quote is not closed"},
    {SourceSyntax::kavo, 0x1000, "            lda #$10 x\n", "t.s:1: cannot read 'x' after the expression"},
    {SourceSyntax::kavo, 0x1000, "            include nothere.lb\n",
     "t.s:1: cannot open the included file nothere.lb"},
    {SourceSyntax::kavo, 0x1000, "            db 1, 300\n", "t.s:1: value 300 out of range for a byte"},
    {SourceSyntax::kavo, 0x1000, "            dw $10000\n", "t.s:1: value 65536 out of range for a word"},
    {SourceSyntax::kavo, 0x1000, "            stx $1234,y\n", "t.s:1: value 4660 out of range for zero page"},
    {SourceSyntax::kavo, 0x1000, "            jmp ($12),y\n", "t.s:1: jmp has no such indirect mode"},
    {SourceSyntax::kavo, 0x1000, "            lda ($1234),y\n",
     "t.s:1: value 4660 out of range for the indirect address"},
    {SourceSyntax::kavo, 0x1000, "            lda 12/0\n", "t.s:1: division by zero at '/0'"},
    {SourceSyntax::kavo, 0x1000, "            lda #\n", "t.s:1: value expected at the end of the line"},
    {SourceSyntax::kavo, 0x1000, "            rts\n            org $2000\n",
     "t.s:2: unknown instruction or directive org"},
    {SourceSyntax::kavo, 0xfffe, "            nop\n            nop\n            nop\n",
     "t.s:3: the address runs past $ffff"},
    {SourceSyntax::ca65, 0x1000, "tab = $1200\n        .org $1000\n        lda #<tab-1\n",
     "t.s:3: value -1 out of range for an immediate byte"},
    {SourceSyntax::ca65, 0x1000, "        .org $1000\nfoo     nop\n",
     "t.s:2: unknown instruction or directive foo"},
    {SourceSyntax::ca65, 0x1000, "        .org $1000\n        lda z:$1234\n",
     "t.s:2: value 4660 out of range for zero page"},
    {SourceSyntax::ca65, 0x1000, "        .org $1000\n        .feature string_escapes\n",
     "t.s:2: feature string_escapes is not known here", true},
    {SourceSyntax::ca65, 0x1000, "        .org $1000\n        .res fwd\nfwd = 2\n",
     "t.s:2: the count must be known where it stands"},
    {SourceSyntax::ca65, 0x1000,
     "        .org $1000\n        .repeat 2\n        .repeat 3\n        nop\n        .endrepeat\n",
     "t.s:2: .repeat without .endrepeat"},
    {SourceSyntax::ca65, 0x1000, "        .org $1000\n        nop\n        .endrepeat\n",
     "t.s:3: .endrepeat without .repeat"},
    {SourceSyntax::ca65, 0x1000,
     "        .org $1000\n        .repeat 65537\n        nop\n        .endrepeat\n",
     "t.s:2: count out of range", true},
    {SourceSyntax::kavo, 0x1000, "            lda $fffffffffffffffff\n",
     "t.s:1: number too large at 'fffffffffffffffff'"},
    {SourceSyntax::kavo, 0x1000, "            dw $ffffffff*$ffffffff\n",
     "t.s:1: value beyond 32 bits at '$ffffffff*$ffffffff'"},
    {SourceSyntax::kavo, 0x1000, "            db -$ffffffff-$ffffffff\n",
     "t.s:1: value beyond 32 bits at '-$ffffffff-$ffffffff'"},
    {SourceSyntax::tass64, 0, "        * = $1000\n        .byte 1,,2\n", "t.s:2: empty value in the list"},
    {SourceSyntax::tass64, 0, "        * = $1000\nLoop    nop\nloop    nop\n",
     "t.s:3: name loop defined twice, first at "},
    {SourceSyntax::tass64, 0, "        * = $1000\n        .enc \"mine\"\n        .text \"a\"\n",
     "t.s:3: character 'a' is not in the encoding"},
    {SourceSyntax::acme, 0, "        nop\n", "t.s:1: no origin is set before the first byte"},
    {SourceSyntax::acme, 0, "        * = $1000\n        lda+1 $1234\n",
     "t.s:2: value 4660 out of range for zero page"},
    {SourceSyntax::acme, 0, "        * = $1000\n        jmp there\n", "t.s:2: undefined name there"},
    {SourceSyntax::xa, 0, "        * = $1000\n#ifdef X\n        nop\n#endif\n",
     "t.s:2: xa's conditional lines (#ifdef) cannot be verified", true},
    {SourceSyntax::xa, 0, "#define F(x) (x+1)\n        * = $1000\n        lda #F(1)\n",
     "t.s:1: xa's macros with arguments cannot be verified", true},
    {SourceSyntax::xa, 0, "        * = $1000\n-v      = 1\n        lda #v\n",
     "t.s:2: xa's labels that may be defined again (-name) cannot be verified", true},
    {SourceSyntax::xa, 0, "        * = $1000\n        .data\n",
     "t.s:2: xa takes .data only when it relocates (-R), which the ;Rebuild: command does not ask for"},
    {SourceSyntax::xa, 0, "        * = $1000\n        nop\n        nop /* open\n        nop\n",
     "t.s:3: a /* comment is not closed", true}, // xa writes nothing then
    {SourceSyntax::xa, 0, "        * = $1000\n        .(\n        nop\n", "t.s:3: a block .( is not closed"},
    {SourceSyntax::xa, 0, "        * = $1000\n        .)\n", "t.s:2: .) without .("},
    {SourceSyntax::xa, 0,
     "        * = $1000\n        .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : "
     ".(\n",
     "t.s:2: xa keeps at most 15 blocks open at once"},
    {SourceSyntax::xa, 0, "        * = $1000\nx3      nop\n        .(\nx3      nop\n        .)\n",
     "t.s:4: name x3 is defined already where this block sees it"},
    {SourceSyntax::xa, 0,
     "        * = $1000\n        jmp z\n        .(\nz       nop\n        .)\nz       nop\n",
     "t.s:4: name z is used before outside this block, where xa takes it for a name of the outer scope"},
};

class Errors : public testing::TestWithParam<BadSource> {};

// Each row is checked in three steps: the first error of the assembly, the verdict that the report
// prints for it, and the refusal by the real assembler where that can be run.
TEST_P(Errors, LineIsNamedWithItsMessage)
{
    const BadSource& c = GetParam();
    TempDir dir;
    // The text after the source is that of t.lb; it is empty because no row includes that file.
    Assembly assembly = assemble_text(dir, c.syntax, c.source, "", false, c.origin);
    // Must end the test here, since reading errors[0] of an empty list is undefined.
    ASSERT_FALSE(assembly.errors.empty());
    const std::string& first = assembly.errors[0];
    std::string path = dir.file("t.s");
    // The error opens with the full path, and the 3 is the length of "t.s": this compares the
    // folder with its closing slash. It has to be an ASSERT, because it also shows that the error
    // is long enough for the substr below, which would throw otherwise.
    ASSERT_EQ(first.compare(0, path.size() - 3, path.substr(0, path.size() - 3)), 0) << first;
    std::string tail = first.substr(path.size() - 3);
    // Only as many characters as the row's message has are compared; whatever follows them shows
    // up in the output on a failure.
    EXPECT_EQ(tail.compare(0, std::strlen(c.message), c.message), 0) << tail;
    // The Comparison is left empty, so the false result and the verdict have to come from the
    // errors in the assembly.
    std::string report =
        capture_stream([&](FILE* out) { EXPECT_FALSE(report_comparison(out, assembly, Comparison())); });
    EXPECT_NE(report.find("Verify: the source does not assemble"), std::string::npos) << report;
    // Without the real assembler on the machine this step is skipped silently and the row still
    // passes on the verifier's part alone.
    if (have_real_assembler(c.syntax) && !c.real_takes_it) {
        std::vector<uint8_t> real;
        std::string log;
        // No source is passed: the assembler works on what assemble_text left in dir, so this call
        // has to come after it and share its folder. The bytes and the log are not looked at, only
        // the refusal.
        EXPECT_FALSE(run_real_assembler(dir, c.syntax, false, c.origin, &real, &log))
            << syntax_rules(c.syntax).name << " takes the source";
    }
}

// The prefix makes the suite Table/Errors, which keeps it apart from the plain TEST(Errors, ...)
// cases below: gtest allows one fixture class per suite. Rows are named by their index, so a row
// put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, Errors, testing::ValuesIn(bad_sources));

TEST(Errors, EveryBadLineIsReportedNotOnlyTheFirst)
{
    TempDir dir;
    Assembly assembly = assemble_text(
        dir, SourceSyntax::kavo, "            foo\n            nop\n            lda #\n", "", false, 0x1000);
    // Exactly two: the good line between them adds no error, and neither bad line is reported
    // twice.
    ASSERT_EQ(assembly.errors.size(), 2u) << error_text(assembly);
    EXPECT_NE(assembly.errors[0].find("t.s:1: "), std::string::npos);
    EXPECT_NE(assembly.errors[1].find("t.s:3: "), std::string::npos);
}

// Parentheses and signs nested without end are refused before the reader runs out of stack, and the
// message that quotes them is cut short.
TEST(Errors, DeepExpressionsAreRefused)
{
    // Each of the three can nest without an operand between, so each needs its own check of the
    // depth.
    for (const char* open : {"(", "-", "+"}) {
        std::string expression;
        for (int i = 0; i < 100000; ++i)
            expression += open;
        expression += "1";
        // The parentheses are closed again so that depth is the only fault in the line; signs need
        // no closing.
        if (open[0] == '(')
            expression += std::string(100000, ')');
        TempDir dir;
        Assembly assembly = assemble_text(dir, SourceSyntax::kavo, "            lda #" + expression + "\n",
                                          "", false, 0x1000);
        // The nesting must give a single error, not one for each level left on the way out.
        ASSERT_EQ(assembly.errors.size(), 1u);
        EXPECT_NE(assembly.errors[0].find("t.s:1: the expression nests too deep at '"), std::string::npos)
            << assembly.errors[0].substr(0, 200);
        // The expression has at least 100001 characters, so this bound holds only if the quoted
        // part is cut.
        EXPECT_LT(assembly.errors[0].size(), 1100u);
    }
}

TEST(Errors, AnErrorInAnIncludedFileNamesThatFile)
{
    TempDir dir;
    Assembly assembly =
        assemble_text(dir, SourceSyntax::kavo, "            include t.lb\n            lda zp\n",
                      "zp = $12\nbad = \n", false, 0x1000);
    // One error also shows that zp, defined in t.lb before the bad line, is still known to the lda
    // after the include; if the file were dropped as a whole, t.s:2 would add an undefined name.
    ASSERT_EQ(assembly.errors.size(), 1u) << error_text(assembly);
    EXPECT_NE(assembly.errors[0].find("t.lb:2: value expected at the end of the line"), std::string::npos)
        << assembly.errors[0];
}

} // namespace
