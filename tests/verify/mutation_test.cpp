// Changed sources in the syntaxes of ca65, 64tass, ACME, dasm and xa: kavo --check finds
// the same first differing address as the real assembler's rebuild compared
// with the program file, and names the changed line. For dasm and xa also the
// edits that keep the bytes, which both pass, and lines that both refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/roundtrip/rebuild.h"
#include "tests/verify/verify_support.h"

namespace {

namespace fs = std::filesystem;

// The index of the first line holding what, -1 when none does.
int find_line(const std::vector<std::string>& lines, const std::string& what)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(what) != std::string::npos)
            return int(i);
    }
    return -1;
}

// One change of the source: it edits the lines and returns the index of the
// line it changed (-1 when it could not be made); names_line is false where
// the first difference lies in another line (a moved label shows where it is used).
struct Mutation {
    const char* name;
    std::function<int(std::vector<std::string>&)> apply;
    bool names_line;
};

int replace_in_first(std::vector<std::string>& lines, const std::string& from, const std::string& to)
{
    int i = find_line(lines, from);
    if (i >= 0)
        lines[size_t(i)].replace(lines[size_t(i)].find(from), from.size(), to);
    return i;
}

const Mutation mutations[] = {
    {"byte value changed",
     [](std::vector<std::string>& l) { return replace_in_first(l, "lda #$08", "lda #$09"); }, true},
    {"instruction mode changed",
     [](std::vector<std::string>& l) { return replace_in_first(l, "sta BORDER", "sta BORDER,x"); }, true},
    {"branch target changed", [](std::vector<std::string>& l) { return replace_in_first(l, "bne ", "beq "); },
     true},
    {"string changed by one letter",
     [](std::vector<std::string>& l) {
         // xa's PETSCII has no capitals in quotes, and dasm none at all: there the letters are bytes.
         int i = replace_in_first(l, "Hello, world!", "Hello, World!");
         if (i < 0)
             i = replace_in_first(l, "ello, world!", "ello, World!");
         if (i < 0)
             i = replace_in_first(l, "$57, $4f, $52", "$77, $4f, $52");
         return i;
     },
     true},
    {"line removed",
     [](std::vector<std::string>& l) {
         int i = find_line(l, " jmp show");
         if (i >= 0)
             l.erase(l.begin() + i);
         return i;
     },
     false},
    {"label moved",
     [](std::vector<std::string>& l) {
         // The label of the line "zc08b ... lda #$01" goes to the line after it.
         int i = -1;
         for (size_t n = 0; n < l.size() && i < 0; ++n) {
             if (l[n].rfind("zc08b", 0) == 0)
                 i = int(n);
         }
         if (i < 0 || size_t(i) + 1 >= l.size() || l[size_t(i)].rfind("zc08b", 0) != 0 ||
             l[size_t(i) + 1][0] != ' ')
             return -1;
         size_t field = l[size_t(i)].find_first_of(" \t");
         std::string label = l[size_t(i)].substr(0, field);
         l[size_t(i)].replace(0, field, std::string(field, ' '));
         l[size_t(i) + 1].replace(0, field, label);
         return i;
     },
     false},
};

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One edit of the source, for one dialect or ("") for both.
struct Edit {
    const char* name;
    const char* syntax;
    std::function<std::string(const std::string&)> apply;
};

const Edit edits[] = {
    {"label renamed everywhere", "",
     [](const std::string& s) { return replace_all(s, "print_zero", "say_it"); }},
    {"comment lines", "",
     [](const std::string& s) { return replace_all(s, "\ninit ", "\n; a comment: here\ninit "); }},
    {"end-of-line comments", "",
     [](const std::string& s) {
         return replace_all(s, "jmp show\n", "jmp show   ; onwards; \"quoted\": yes\n");
     }},
    {"blank lines", "", [](const std::string& s) { return replace_all(s, "\n\n", "\n\n\n\n"); }},
    {"upper-case mnemonics", "",
     [](const std::string& s) { return replace_all(replace_all(s, " lda ", " LDA "), " jsr ", " JSR "); }},
    {"extra spaces", "", [](const std::string& s) { return replace_all(s, "lda #$00", "lda    #$00   "); }},
    {"tabs", "", [](const std::string& s) { return replace_all(s, "            jmp show", "\tjmp\tshow"); }},
    {"new label that nothing uses", "",
     [](const std::string& s) { return replace_all(s, "\n            jmp show", "\nspare       jmp show"); }},
    {"dc.b for .byte", "dasm", [](const std::string& s) { return replace_all(s, " .byte ", " dc.b "); }},
    {"upper-case forcing and directives", "dasm",
     [](const std::string& s) {
         return replace_all(replace_all(s, "lda.w ", "LDA.W "), " include ", " INCLUDE ");
     }},
    {"local labels in subroutines", "dasm",
     [](const std::string& s) {
         std::string t = replace_all(s, "zc11d       sta ptr", "zc11d       SUBROUTINE\n            sta ptr");
         t = replace_all(replace_all(t, "zc123", ".loop"), "zc12d", ".done");
         t = replace_all(t, "show        ldx #$00", "show        subroutine\n            ldx #$00");
         return replace_all(t, "zc189", ".loop");
     }},
    {"a local label ending in $", "dasm", [](const std::string& s) { return replace_all(s, "zc189", "1$"); }},
    {"equates written with equ and set", "dasm",
     [](const std::string& s) {
         std::string t = replace_all(s, "\nmain ", "\nZERO        EQU $00\ncount set 4\ncount       set count*2\nmain ");
         return replace_all(replace_all(t, "cpx #$08", "cpx #count"), "lda #$00\n            sta BORDER",
                            "lda #ZERO\n            sta BORDER");
     }},
    {"hex lines, octal and wider fills", "dasm",
     [](const std::string& s) {
         std::string t = replace_all(s, ".byte $4f, $4e, $45, 0", "hex 4f4e45 00");
         return replace_all(replace_all(t, "cpx #$08", "cpx #010"), "ds.b 14, $ea", "ds.w 7, $eaea");
     }},
    {"variables in an uninitialised segment", "dasm",
     [](const std::string& s) {
         return replace_all(
             s, "            org $c000\n",
             "            seg.u vars\n            org $0002\nspare       ds 2\ncounter     ds.w 1\n"
             "            seg code\n            org $c000\n");
     }},
    {"an origin whose gap is filled", "dasm",
     [](const std::string& s) {
         return replace_all(s, "            .byte $05\n", "            org *+1, $05\n");
     }},
    {"list and echo lines", "dasm",
     [](const std::string& s) {
         std::string t =
             replace_all(s, "            include \"demo.lb\"\n",
                         "            list off\n            include \"demo.lb\"\n            list on\n");
         return replace_all(t, "\n            end\n",
                            "\n            echo \"free:\", $ffff-*\n            end\n");
     }},
    {"halves written with & and >>", "dasm",
     [](const std::string& s) {
         return replace_all(s, "lda #<message\n            ldy #>message",
                            "lda #message&$ff\n            ldy #[message>>8]");
     }},
    {"a label with a colon", "xa",
     [](const std::string& s) { return replace_all(s, "\n            jmp show", "\nspare:      jmp show"); }},
    {"two statements on a line", "xa",
     [](const std::string& s) {
         return replace_all(s, "jmp show\n            jmp quit", "jmp show : jmp quit");
     }},
    {"// comments", "xa",
     [](const std::string& s) { return replace_all(s, "jmp show\n", "jmp show // onwards\n"); }},
    {".byte for .byt", "xa", [](const std::string& s) { return replace_all(s, " .byt ", " .byte "); }},
    {"octal, characters, a string in apostrophes", "xa",
     [](const std::string& s) {
         std::string t = replace_all(s, "lda #$00", "lda #&00");
         t = replace_all(t, ".byt %00111100, %01000010", ".byt &74, \"b\"");
         t = replace_all(t, ".asc \"kavo\", $d8", ".asc \"kavo\", 'x'|$80");
         return replace_all(t, ".asc \"one\", 0", ".asc 'one', 0");
     }},
    {"/* */ comments, one across lines, and a // comment", "xa",
     [](const std::string& s) {
         std::string t = replace_all(s, "\nzc083 ", "\n/* the border\n   goes up */\nzc083 ");
         t = replace_all(t, "jmp show\n            jmp quit", "jmp show /* and\n    then */ : jmp quit");
         t = replace_all(t, "lda #$01", "lda /* one */ #$01");
         return replace_all(t, "            sta BGCOLOR\n", "            sta BGCOLOR // the screen\n");
     }},
    {"two routines in blocks, each with a local label of the same name", "xa",
     [](const std::string& s) {
         std::string t = replace_all(s, "zc094       pla", "            .(\n+zc094      pla");
         t = replace_all(t, "            bpl zc0bc\n", "            bpl zc0bc\n            .)\n");
         t = replace_all(replace_all(t, "zc0b0", "zc09c"), "zc0a8       pla",
                         "zc0a8       .(\n            pla");
         return replace_all(t, "            bpl zc09c\nzc0bc",
                            "            bpl zc09c\n            .)\nzc0bc");
     }},
    {"#define for a number, and two labels on one line", "xa",
     [](const std::string& s) {
         std::string t = replace_all(s, "#include \"demo.lb\"\n", "#include \"demo.lb\"\n#define BLACK 0\n");
         t = replace_all(t, "init        lda #$00", "init        lda #BLACK");
         return replace_all(t, "\nzc0db ", "\nzc0db  copy_word ");
     }},
    {"halves written with >> and &", "xa",
     [](const std::string& s) {
         return replace_all(replace_all(s, ".byt >show\n", ".byt show>>8\n"), ".byt <show\n",
                            ".byt show&$ff\n");
     }},
    {".text", "xa",
     [](const std::string& s) { return replace_all(s, "* = $c000\n", "* = $c000\n            .text\n"); }},
};

class Mutated : public testing::TestWithParam<const char*> {
  protected:
    static void SetUpTestSuite() { require_real_assemblers(); }

    void SetUp() override
    {
        for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
            fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
    }

    RunResult kavo(const std::vector<std::string>& arguments)
    {
        return run_program(KAVO_BINARY, arguments, dir.path.string(), {"SOURCE_DATE_EPOCH=0"},
                           dir.file("out.txt"));
    }

    TempDir dir;
};

// The address in "... difference at $xxxx..." of a message, -1 when there is none.
long address_in(const std::string& text, const std::string& lead)
{
    size_t at = text.find(lead);
    if (at == std::string::npos)
        return -1;
    return std::strtol(text.c_str() + at + lead.size(), nullptr, 16);
}

TEST_P(Mutated, CheckFindsWhatTheRealAssemblerRebuilds)
{
    std::string syntax = GetParam();
    ASSERT_EQ(kavo({"--syntax=" + syntax, "-ydemo.sym", "demo.prg"}).exit_code, 0);
    std::string source = read_file(dir.file("demo.a"));
    std::string program = read_file(dir.file("demo.prg"));
    for (const Mutation& mutation : mutations) {
        SCOPED_TRACE(mutation.name);
        std::vector<std::string> lines = split_lines(source);
        int changed = mutation.apply(lines);
        ASSERT_GE(changed, 0) << "the source has no line to change";
        ASSERT_TRUE(write_file(dir.file("demo.a"), join_lines(lines)));
        rebuild::Outcome outcome = rebuild::rebuild(dir.path.string(), syntax, "demo", program, false);
        ASSERT_TRUE(outcome.ran) << outcome.error;
        long real = address_in(outcome.difference, "first difference at $");
        ASSERT_GE(real, 0) << outcome.difference;
        RunResult check = kavo({"--check", "--syntax=" + syntax, "-ydemo.sym", "demo.prg"});
        EXPECT_EQ(check.exit_code, 5) << check.err;
        EXPECT_EQ(address_in(check.err, "Verify: first difference at $"), real)
            << check.err << outcome.difference;
        if (mutation.names_line) {
            char place[64];
            std::snprintf(place, sizeof place, "demo.a:%d)", changed + 1);
            EXPECT_NE(check.err.find(place), std::string::npos) << check.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, Mutated, testing::Values("ca65", "64tass", "acme", "dasm", "xa"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '6' ? "tass64" : info.param);
                         });

// The dasm and xa sources changed the way people change sources: the real
// assembler still rebuilds the program and --check agrees.
class Edited : public Mutated {};

TEST_P(Edited, EditsThatKeepTheBytesPassWithKavoAndTheAssembler)
{
    std::string syntax = GetParam();
    ASSERT_EQ(kavo({"--syntax=" + syntax, "-ydemo.sym", "demo.prg"}).exit_code, 0);
    std::string source = read_file(dir.file("demo.a"));
    std::string program = read_file(dir.file("demo.prg"));
    for (const Edit& edit : edits) {
        if (*edit.syntax && syntax != edit.syntax)
            continue;
        SCOPED_TRACE(edit.name);
        std::string edited = edit.apply(source);
        ASSERT_NE(edited, source);
        ASSERT_TRUE(write_file(dir.file("demo.a"), edited));
        rebuild::Outcome outcome = rebuild::rebuild(dir.path.string(), syntax, "demo", program, false);
        ASSERT_TRUE(outcome.ran) << outcome.error;
        EXPECT_EQ(outcome.difference, "");
        RunResult check = kavo({"--check", "--syntax=" + syntax, "-ydemo.sym", "demo.prg"});
        EXPECT_EQ(check.exit_code, 0) << check.err;
        EXPECT_NE(check.err.find("\nVerified: "), std::string::npos) << check.err;
    }
}

INSTANTIATE_TEST_SUITE_P(DasmXa, Edited, testing::Values("dasm", "xa"));

// Lines that the real assembler refuses after the dialect's prelude, or (writes_nothing) takes
// without writing a byte: what xa does with a /* comment that is never closed.
struct Refused {
    SourceSyntax syntax;
    const char* line;
    bool writes_nothing = false;
};

const Refused refused[] = {
    {SourceSyntax::dasm, "        foo"},      // an indented word that is no mnemonic
    {SourceSyntax::dasm, "        rmb3 $12"}, // no 65C02 in dasm's 6502
    {SourceSyntax::dasm, "        wai"},
    {SourceSyntax::dasm, "        lda.z $1234"}, // zero page forced on an address above it
    {SourceSyntax::dasm,
     "a       SUBROUTINE\n.here   nop\nb       SUBROUTINE\n        jmp .here"}, // another subroutine's
    {SourceSyntax::dasm, ".twice  nop\n.twice  nop"},                           // in one subroutine
    {SourceSyntax::dasm, "one     nop\n1$      nop\ntwo     bne 1$"},           // before the last label
    {SourceSyntax::dasm, "value   equ 1\nvalue   equ 2"},
    {SourceSyntax::dasm, "value   set 1\nvalue   equ 2"},
    {SourceSyntax::dasm, "        value equ 1"}, // an equate's name in column 0 only
    {SourceSyntax::dasm, "        .byte 09"},    // no 9 in octal
    {SourceSyntax::dasm, "        .byte 'A'"},   // 'A takes no closing quote
    {SourceSyntax::dasm, "        .byte -256"},
    {SourceSyntax::dasm, "        lda #256"},
    {SourceSyntax::dasm, "        hex 010"},
    {SourceSyntax::dasm, "        .dc.b 1"},
    {SourceSyntax::dasm, "        .byte %12"},
    {SourceSyntax::dasm,
     "        .byte 1\n        org $0fff\n        .byte 2"}, // an origin below what is written
    {SourceSyntax::dasm, "        .byte 1\n        ds 2\n        org $1001\n        .byte 2"},
    {SourceSyntax::dasm,
     "        seg a\n        org $2000\n        .byte 1\n        seg b\n        org $1000\n        .byte 2"},
    {SourceSyntax::dasm, "        .byte [1"},
    {SourceSyntax::dasm, "here    processor 6502\n        .word here"}, // dasm defines no label there
    {SourceSyntax::dasm, "here    echo \"a\"\n        .word here"},
    {SourceSyntax::dasm, "        nop */"}, // a comment closed that is not open
    {SourceSyntax::dasm, "        .word */2"},
    {SourceSyntax::dasm, "        nop /* never closed"},
    {SourceSyntax::dasm, "        nop // a comment of other assemblers"},
    {SourceSyntax::xa, "        rmb 3,$12"}, // xa writes the bit number "#3"
    {SourceSyntax::xa, "        rmb3 $12"},
    {SourceSyntax::xa, "        wai"},       // not in the Rockwell 65C02
    {SourceSyntax::xa, "        lda.w $12"}, // dasm's forcing
    {SourceSyntax::xa, "        .byt &8"},   // no octal digit
    {SourceSyntax::xa, "        lda #\"ab\""},
    {SourceSyntax::xa, "        lda #+5"},        // no plus sign
    {SourceSyntax::xa, "        .byt 1<<31>>31"}, // beyond its 32-bit numbers
    {SourceSyntax::xa, "        .byt 1,,2"},      // a comma after the last value only
    {SourceSyntax::xa, "        asl a"},          // a is a name, and none is defined
    {SourceSyntax::xa, "        .data"},          // the segments other than .text need -R
    {SourceSyntax::xa, "        .bss"},
    {SourceSyntax::xa, "        .zero"},
    {SourceSyntax::xa, "        .align 2"},
    {SourceSyntax::xa, "        lda #'\"' // the double quote hides the comment"},
    {SourceSyntax::xa, "        nop /* \"*/\" */ : inx"}, // quotes do not count in a comment
    {SourceSyntax::xa, "        .)"},
    {SourceSyntax::xa, "        .(\n        nop"},
    {SourceSyntax::xa, "        .( nop\n        .)"},
    {SourceSyntax::xa, "        .(\nl1      nop\n        .)\n        jmp l1"}, // local to the block
    {SourceSyntax::xa, "x3      nop\n        .(\nx3      nop\n        .)"},    // seen from the block
    {SourceSyntax::xa, "g       nop\n        .(\n+g      nop\n        .)"},
    // Used outside the block before the block defines it: the use is of the outer name.
    {SourceSyntax::xa, "        jmp z\n        .(\nz       nop\n        .)\nz       nop"},
    {SourceSyntax::xa, "        jmp +g\n+g      nop"},
    {SourceSyntax::xa,
     "        .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .( : .(\n"
     "        nop\n"
     "        .) : .) : .) : .) : .) : .) : .) : .) : .) : .) : .) : .) : .) : .) : .) : .)"},
    {SourceSyntax::xa, "        nop /* never closed", true},
    {SourceSyntax::xa, "        .byt '/*'", true},          // apostrophes do not hide a comment
    {SourceSyntax::xa, "        nop /* // */ : inx", true}, // a // ends the line, in a comment too
};

TEST(DasmXaRefusals, TheVerifierRefusesWhatTheAssemblerRefuses)
{
    require_real_assemblers();
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.line);
        TempDir dir;
        std::string source = prelude(r.syntax) + r.line + "\n";
        Assembly assembly = assemble_text(dir, r.syntax, source);
        std::vector<uint8_t> real;
        std::string log;
        bool written = run_real_assembler(dir, r.syntax, true, 0x1000, &real, &log);
        if (r.writes_nothing)
            EXPECT_TRUE(written && real.empty()) << "the assembler wrote bytes or refused it";
        else
            EXPECT_FALSE(written) << "the assembler took it";
        EXPECT_FALSE(assembly.errors.empty()) << "the verifier took it";
    }
}

} // namespace
