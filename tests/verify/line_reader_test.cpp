// The lines a disassembler writes most, a label, a mnemonic and a plain
// operand, a label alone, a blank line and name = value, are read by a short
// route; a comment after them sends them through the general statement reader.
// Both must give the same bytes, the same lines for them and the same errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/verify/verify_support.h"

namespace {

// One small source per case. The lines are joined in order, so a name set in one line is known to
// the later ones.
struct ReaderCase {
    const char* what;
    std::vector<std::string> lines; // "{:}" stands where a ca65 label takes its colon
};

// Several cases are meant to fail, such as the undefined name or the far branch. No expected text
// stands here because the two readings are compared with each other.
const ReaderCase reader_cases[] = {
    {"instructions of every mode",
     {"zp = $fb", "vector = $1234", "start{:}     lda #$10", "            tax", "            lda start,x",
      "            sta later,y", "            lda (zp),y", "            lda (zp,x)",
      "            jmp (vector)", "            inc zp", "            inc zp,x", "            ldx zp,y",
      "            ldx #%1010", "            ldy #10", "            bne start", "later{:}     rts"}},
    {"letter case, tabs and spacing",
     {"Start{:}\tLDA #$10", "            Asl A", "            asl a", "\t\tlda\tStart ,X",
      "            lda  ( Start ) , y", "            Jmp Start", "  \t  "}},
    {"labels alone and names set",
     {"alone{:}", "value   =   $12 + 3", "other = value*2", "      ", "", "            lda #value",
      "            lda #<alone", "            lda #>alone"}},
    {"a word in column 0 that names an instruction", {"tax         nop", "nop", "lda #1"}},
    {"a name defined twice", {"twice{:}     nop", "twice{:}     nop"}},
    {"an undefined name", {"            jmp nowhere"}},
    {"a branch out of reach", {"            bne far", "            .fill 200", "far{:}       rts"}},
    {"a bad index and a bad operand",
     {"            lda $1234,q", "            lda $12 $34", "            lda #$100",
      "            lda ($1234),y"}},
    {"a zero-page name defined later", {"            lda later", "later = $12"}},
    {"a mnemonic with digits and a long word",
     {"            lda1 $12", "            ldaa $12", "            ld $12"}},
};

// Replaces the first label mark and the first fill of a line. The 200 filled bytes put far beyond
// the 127 bytes a branch reaches forward.
std::string dialect_line(SourceSyntax syntax, std::string line)
{
    size_t at = line.find("{:}");
    if (at != std::string::npos)
        line.replace(at, 3, syntax == SourceSyntax::ca65 ? ":" : "");
    at = line.find(".fill 200");
    if (at != std::string::npos) {
        std::string fill = syntax == SourceSyntax::ca65     ? ".res 200, 0"
                           : syntax == SourceSyntax::acme   ? "!fill 200, 0"
                           : syntax == SourceSyntax::tass64 ? ".fill 200, 0"
                                                            : "db 0";
        // One zero is already in the text, so the loop adds 199 more to make the 200 bytes the
        // other syntaxes get from their fill directive.
        if (syntax == SourceSyntax::kavo) {
            for (int n = 1; n < 200; ++n)
                fill += ",0";
        }
        // Replaced once, not in a loop: the tass64 text still holds ".fill 200", so a repeated
        // search would not end. The 9 is the length of that mark.
        line.replace(at, 9, fill);
    }
    return line;
}

// The errors with the folder of the test taken out.
std::vector<std::string> plain_errors(const Assembly& assembly, const TempDir& dir)
{
    std::vector<std::string> errors;
    std::string folder = dir.path.string();
    // Taken by value, so cutting the folder out leaves the assembly's own messages whole.
    for (std::string error : assembly.errors) {
        size_t at;
        // A message may name the folder more than once, so the search starts again until none is
        // left. The folder must not be empty, or the search would match at 0 for good.
        while ((at = error.find(folder)) != std::string::npos)
            error.erase(at, folder.size());
        errors.push_back(error);
    }
    return errors;
}

TEST(LineReader, TheShortRouteReadsAsTheGeneralReader)
{
    for (SourceSyntax syntax :
         {SourceSyntax::kavo, SourceSyntax::ca65, SourceSyntax::tass64, SourceSyntax::acme}) {
        for (const ReaderCase& c : reader_cases) {
            SCOPED_TRACE(std::string(syntax_rules(syntax).name) + ": " + c.what);
            // Both texts grow by one line per case line, which keeps the line numbers in messages
            // and byte places comparable.
            std::string plain = prelude(syntax), commented = prelude(syntax);
            for (const std::string& line : c.lines) {
                plain += dialect_line(syntax, line) + "\n";
                commented += dialect_line(syntax, line) + ";read by the general reader\n";
            }
            // Each text gets its own folder, so the paths in the messages differ and have to go
            // through plain_errors before they are compared.
            TempDir plain_dir, commented_dir;
            Assembly short_route = assemble_text(plain_dir, syntax, plain, "", false, 0x1000);
            Assembly general = assemble_text(commented_dir, syntax, commented, "", false, 0x1000);
            EXPECT_EQ(plain_errors(short_route, plain_dir), plain_errors(general, commented_dir)) << plain;
            EXPECT_EQ(short_route.output, general.output) << plain;
            // Stops here on unequal sizes, since the loop below uses one index for both lists.
            ASSERT_EQ(short_route.output_places.size(), general.output_places.size()) << plain;
            for (size_t i = 0; i < short_route.output_places.size(); ++i) {
                EXPECT_EQ(short_route.output_places[i].file, general.output_places[i].file) << i;
                EXPECT_EQ(short_route.output_places[i].line, general.output_places[i].line) << i;
            }
        }
    }
}

TEST(LineReader, Ca65LabelsWithoutColonsFollowTheFeature)
{
    const std::string lines = "        .org $1000\nplain   nop\n        jmp plain\n";
    TempDir refused_dir, taken_dir;
    Assembly refused = assemble_text(refused_dir, SourceSyntax::ca65, lines, "", false, 0x1000);
    // Must hold before errors[0] is read below.
    ASSERT_FALSE(refused.errors.empty());
    EXPECT_NE(refused.errors[0].find("t.s:2: unknown instruction or directive plain"), std::string::npos)
        << refused.errors[0];
    Assembly taken = assemble_text(taken_dir, SourceSyntax::ca65,
                                   "        .feature labels_without_colons\n" + lines, "", false, 0x1000);
    EXPECT_TRUE(taken.errors.empty()) << error_text(taken);
    // $ea is the nop at $1000; $4c $00 $10 jumps back to it, low byte of the address first. This
    // shows that plain became a label at $1000.
    EXPECT_EQ(taken.output, (std::vector<uint8_t>{0xea, 0x4c, 0x00, 0x10}));
}

} // namespace
