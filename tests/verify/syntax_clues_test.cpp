// The syntax of a source told by its ";Rebuild:" line and by the directives
// that only one dialect writes; a source whose clues are mixed or few is plain
// about nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "kavo/verify/syntax_clues.h"

namespace {

// Runs short source texts through syntax_clues and checks its answers separately: the dialect
// named by the rebuild line, the dialect the directives point to, and whether that second answer
// is plain. Each row of clue_cases becomes a test of its own through the parameterized suite,
// named after its description. A last test goes through read_syntax_clues with a path that does
// not exist.
struct ClueCase {
    const char* what;
    const char* text;
    bool rebuild_named;
    // Compared only when rebuild_named is true; the other rows carry kavo as a filler.
    SourceSyntax rebuild_syntax;
    bool plain;
    // A row with plain false and kavo here leaves the answer unchecked, while any other dialect is
    // compared even without a plain verdict.
    SourceSyntax looks_like;
};

// The rows mark out the border of a plain verdict: two "!byte" lines lean to acme but are too few,
// and four of them against two "db" lines still lean to acme but are mixed.
const ClueCase clue_cases[] = {
    {"an ACME source with its rebuild line",
     ";game.a\n;Rebuild: acme -f cbm -o game.rebuilt.prg game.a\n\n            * = $0801\n"
     "            !source \"game.lb\"\nmain        lda #$00\n            !byte $01, $02\n            !word main\n",
     true, SourceSyntax::acme, true, SourceSyntax::acme},
    {"a ca65 source, the command beginning with blanks",
     ";Rebuild:   ca65 -o g.ca65.o g.a && ld65 -C g.cfg -o g.rebuilt.prg g.ca65.o\n"
     "            .word $1000\n            .org $1000\nstart:      lda z:$12\n            .res 20, $00\n",
     true, SourceSyntax::ca65, true, SourceSyntax::ca65},
    {"a 64tass source", ";Rebuild: 64tass -q -o g.rebuilt.prg g.a\n* = $1000\n            .text \"hi\"\n"
     "            .fill 20, $00\n            .logical $2000\n            .endlogical\n",
     true, SourceSyntax::tass64, true, SourceSyntax::tass64},
    {"kavo's own syntax, no rebuild line", ";g.a\n            include g.lb\nmain        lda #$00\n"
     "            db  $01\n            dw  main\n            .end\n",
     false, SourceSyntax::kavo, true, SourceSyntax::kavo},
    {"a hand-written xa source without a rebuild line",
     "#define SCREEN $0400\n        * = $1000\n        .(\nloop    sta SCREEN\n        .)\n"
     "        .asc \"hi\"\n",
     false, SourceSyntax::kavo, true, SourceSyntax::xa},
    {"a rebuild line of an unknown assembler", ";Rebuild: make\n", false, SourceSyntax::kavo, false,
     SourceSyntax::kavo},
    {"a rebuild line far below the header", "\n\n\n\n\n\n\n\n\n\n\n\n\n;Rebuild: acme x.a\n", false,
     SourceSyntax::kavo, false, SourceSyntax::kavo},
    {"too few clues", "            !byte 1\n            !byte 2\n", false, SourceSyntax::kavo, false,
     SourceSyntax::acme},
    {"clues of two dialects",
     "            !byte 1\n            !byte 2\n            !byte 3\n            !byte 4\n"
     "            db 1\n            db 2\n",
     false, SourceSyntax::kavo, false, SourceSyntax::acme},
    {"directives in comments and strings count for nothing",
     "            lda #1 ; !byte .res db\n            lda #2 ; !word\n            .byte \"!byte db\"\n"
     "; !fill\n",
     false, SourceSyntax::kavo, false, SourceSyntax::kavo},
};

class SyntaxCluesTest : public testing::TestWithParam<ClueCase> {};

TEST_P(SyntaxCluesTest, TellsTheDialect)
{
    const ClueCase& c = GetParam();
    SyntaxClues clues = syntax_clues(c.text);
    EXPECT_TRUE(clues.opened);
    // Without this check a wrongly recognized command, such as "make", would pass, since the
    // dialect is looked at only for rows that name one.
    EXPECT_EQ(clues.rebuild_named, c.rebuild_named);
    if (c.rebuild_named) {
        EXPECT_EQ(clues.rebuild_syntax, c.rebuild_syntax);
    }
    EXPECT_EQ(clues.plain, c.plain);
    if (c.plain || c.looks_like != SourceSyntax::kavo) {
        EXPECT_EQ(clues.looks_like, c.looks_like);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SyntaxCluesTest, testing::ValuesIn(clue_cases),
                         [](const testing::TestParamInfo<ClueCase>& info) {
                             std::string name;
                             // Test names may hold letters, digits and underscores, so "a 64tass
                             // source" becomes "a_64tass_source". Names must also be unique: two
                             // descriptions that differ only in punctuation would collide. The
                             // cast keeps isalnum within its defined range when char is signed.
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(SyntaxClues, AMissingFileGivesNoClues)
{
    SyntaxClues clues = read_syntax_clues("/nonexistent/nowhere.a");
    // opened tells a file that could not be read from one that was read and held no clues.
    EXPECT_FALSE(clues.opened);
    EXPECT_FALSE(clues.rebuild_named);
    EXPECT_FALSE(clues.plain);
}

} // namespace
