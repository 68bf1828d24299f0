// kavo's own source syntax through the verifier: what kavo writes passes, the
// edits a person makes that keep the bytes pass, and changed sources are found
// at the same first address as the reassembly oracle finds them, with the line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "kavo/verify/comparison.h"
#include "tests/roundtrip/reassembly.h"
#include "tests/verify/verify_support.h"

namespace {

namespace fs = std::filesystem;

// The demo program, its control file and symbol file in a fresh directory,
// and kavo's source of it.
class KavoSyntax : public testing::Test {
  protected:
    void SetUp() override
    {
        // The tests overwrite files beside the program, so they work on copies. A file missing
        // from examples makes copy_file throw, which fails the test during set-up.
        for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
            fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
    }

    void run_kavo(const std::vector<std::string>& arguments)
    {
        // Runs inside dir, so the relative names in arguments and the files kavo writes stay
        // there. The fixed SOURCE_DATE_EPOCH keeps the clock out of the output.
        RunResult run = run_program(KAVO_BINARY, arguments, dir.path.string(), {"SOURCE_DATE_EPOCH=0"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }

    // The program's bytes, with every address outside the written ranges of control_file skipped.
    ProgramBytes program(const std::string& name, const std::string& control_file)
    {
        ProgramBytes bytes;
        std::string file = read_file(dir.file(name));
        bytes.file.assign(file.begin(), file.end());
        // One bit per address of the 64 KB space, 1024 words in all. Everything starts out
        // skipped, and the loop below clears the bits of the written ranges.
        bytes.skipped.assign(0x10000 / 64, ~uint64_t(0));
        for (const reassembly::Range& range :
             reassembly::written_ranges(reassembly::parse_control_text(read_file(dir.file(control_file))))) {
            // range.end is inclusive. The 32-bit counter matters for a range ending at $ffff,
            // where a 16-bit one would wrap to 0 and never leave the loop. For example, $c203 is
            // bit 3 of word 776.
            for (uint32_t a = range.start; a <= range.end; ++a)
                bytes.skipped[a / 64] &= ~(uint64_t(1) << (a % 64));
        }
        return bytes;
    }

    // Reads base.prg and base.a from dir, so kavo must have written the source before this is
    // called. The assembly goes back through the pointer so that the caller can check its errors
    // and print them, or pass it on to report_comparison.
    Comparison verify(const std::string& base, const std::string& control_file, bool petscii,
                      Assembly* assembly)
    {
        ProgramBytes bytes = program(base + ".prg", control_file);
        AssemblyRequest request;
        request.syntax = SourceSyntax::kavo;
        request.source_path = dir.file(base + ".a");
        // A .prg file starts with its load address, low byte first: 00 c0 gives $c000. The file
        // must hold at least these two bytes.
        request.origin = uint16_t(bytes.file[0] | bytes.file[1] << 8);
        request.petscii_text = petscii;
        assemble_source(request, assembly);
        return compare_with_program(*assembly, SourceSyntax::kavo, bytes);
    }

    TempDir dir;
};

TEST_F(KavoSyntax, WhatKavoWritesRebuildsTheProgram)
{
    // petscii has to agree with the arguments: the rows with -a are verified with it off.
    // default.ct is not among the files SetUp copies, so it has to come from a kavo run.
    struct Run {
        std::vector<std::string> arguments;
        const char* control_file;
        bool petscii;
    };
    const Run runs[] = {
        {{"-ydemo.sym", "demo.prg"}, "demo.ct", true},
        {{"-a", "-ydemo.sym", "demo.prg"}, "demo.ct", false},
        {{"-c", "demo.prg"}, "default.ct", true},
        {{"-d", "-a", "demo.prg"}, "default.ct", false},
    };
    for (const Run& run : runs) {
        // The trace joins the first two arguments, so every row needs at least two.
        SCOPED_TRACE(run.arguments[0] + " " + run.arguments[1]);
        run_kavo(run.arguments);
        Assembly assembly;
        Comparison result = verify("demo", run.control_file, run.petscii, &assembly);
        ASSERT_TRUE(assembly.errors.empty()) << error_text(assembly);
        EXPECT_EQ(result.differing, 0u);
        std::string file = read_file(dir.file("demo.prg"));
        // The two bytes of load address are not program data. All the others must be counted,
        // either as identical or as skipped.
        EXPECT_EQ(result.identical + result.skipped, file.size() - 2);
        // Without a lower bound, a run that skipped every address would satisfy both checks above.
        EXPECT_GT(result.identical, 400u);
    }
}

TEST_F(KavoSyntax, SkippedRangesAreCountedApart)
{
    // demo.ct leaves out the padding from $c203 to $c210.
    run_kavo({"-ydemo.sym", "demo.prg"});
    Assembly assembly;
    Comparison result = verify("demo", "demo.ct", true, &assembly);
    ASSERT_TRUE(assembly.errors.empty()) << error_text(assembly);
    // Both ends count: $c210 - $c203 + 1 = 14.
    EXPECT_EQ(result.skipped, 14u);
    EXPECT_EQ(result.differing, 0u);
    std::string report =
        capture_stream([&](FILE* out) { EXPECT_TRUE(report_comparison(out, assembly, result)); });
    char expected[80];
    std::snprintf(expected, sizeof expected,
                  "Verify: 14 bytes in skipped ranges not compared\nVerified: %u bytes identical\n",
                  unsigned(result.identical));
    // The whole report is compared, so the order of its two lines and their wording are fixed here
    // too.
    EXPECT_EQ(report, expected);
}

// One edit of a source line: the text found and what replaces it.
struct Edit {
    const char* name;
    // Takes the whole source and returns the edited copy. It must change something, or the test
    // stops at its ASSERT_NE.
    std::function<std::string(const std::string&)> apply;
};

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains from, such as
    // "\n\n" becoming four newlines, is not matched again. from must not be empty, since an empty
    // string is found at every position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string upper_mnemonics(const std::string& text)
{
    std::string result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Statements start at index 12, behind the label field. Directives are left alone, and so
        // are lines of 15 characters or fewer, such as an indented mnemonic without an operand.
        if (line.size() > 15 && line[12] != ' ' && line.compare(12, 2, "db") != 0 &&
            line.compare(12, 2, "dw") != 0 && line[12] != '.' && line.compare(12, 7, "include") != 0) {
            // Exactly three letters change, so "            lda #$08" becomes "            LDA
            // #$08" and operands and labels keep their case.
            for (size_t i = 12; i < 15; ++i)
                line[i] = char(std::toupper(static_cast<unsigned char>(line[i])));
        }
        result += line + "\n";
        start = end + 1;
    }
    return result;
}

TEST_F(KavoSyntax, EditsThatKeepTheBytesPass)
{
    // The patterns depend on the layout kavo writes, with statements behind twelve columns.
    // "spare" and its seven spaces fill exactly that field, so the jmp stays in its column.
    const Edit edits[] = {
        {"label renamed everywhere",
         [](const std::string& s) { return replace_all(s, "print_zero", "say_it"); }},
        {"comment lines",
         [](const std::string& s) { return replace_all(s, "\nzc08b ", "\n; a comment\nzc08b "); }},
        {"end-of-line comments",
         [](const std::string& s) {
             return replace_all(s, "jmp show\n", "jmp show   ; onwards; \"quoted\"\n");
         }},
        {"blank lines", [](const std::string& s) { return replace_all(s, "\n\n", "\n\n\n\n"); }},
        {"upper-case mnemonics", upper_mnemonics},
        {"extra spaces", [](const std::string& s) { return replace_all(s, "lda #$00", "lda    #$00   "); }},
        {"tabs", [](const std::string& s) { return replace_all(s, "            jmp show", "\tjmp\tshow"); }},
        {"new label that nothing uses",
         [](const std::string& s) {
             return replace_all(s, "\n            jmp show", "\nspare       jmp show");
         }},
    };
    run_kavo({"-ydemo.sym", "demo.prg"});
    std::string source = read_file(dir.file("demo.a"));
    std::string equates = read_file(dir.file("demo.lb"));
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // Each edit starts from the untouched source, so edits do not add up and a failure belongs
        // to the one named in the trace.
        std::string edited = edit.apply(source);
        // Catches a pattern that no longer occurs in kavo's output; the unedited source would pass
        // and prove nothing.
        ASSERT_NE(edited, source);
        ASSERT_TRUE(write_file(dir.file("demo.a"), edited));
        Assembly assembly;
        Comparison result = verify("demo", "demo.ct", true, &assembly);
        EXPECT_TRUE(assembly.errors.empty()) << error_text(assembly);
        EXPECT_EQ(result.differing, 0u);
    }
    // Puts the source back first, so that the extra equate is the only change in this last check.
    ASSERT_TRUE(write_file(dir.file("demo.a"), source));
    ASSERT_TRUE(write_file(dir.file("demo.lb"), equates + "UNUSED      = $1234\n"));
    Assembly assembly;
    Comparison result = verify("demo", "demo.ct", true, &assembly);
    EXPECT_TRUE(assembly.errors.empty()) << error_text(assembly);
    EXPECT_EQ(result.differing, 0u);
}

// The number of the first line that holds text, from 1.
uint32_t line_of(const std::string& text, const std::string& what)
{
    // Returns 0 when the text is missing, which no real line can have. Otherwise the newlines
    // before the match are counted: "b" in "a\nb" gives 2.
    size_t at = text.find(what);
    if (at == std::string::npos)
        return 0;
    uint32_t line = 1;
    for (size_t i = 0; i < at; ++i)
        line += text[i] == '\n';
    return line;
}

// The address of the oracle's first mismatch, -1 when it has none.
long oracle_first_difference(const reassembly::Report& report)
{
    if (report.mismatches.empty())
        return -1;
    size_t at = report.mismatches[0].find("byte at $");
    // A message without an address gives -2, distinct from "no mismatch". Both are negative, so
    // neither can equal a real address.
    if (at == std::string::npos)
        return -2;
    // The lead "byte at $" is 9 characters long; strtol then reads hex digits up to the first
    // other character.
    return std::strtol(report.mismatches[0].c_str() + at + 9, nullptr, 16);
}

struct Mutation {
    const char* name;
    // May span several lines. Only its first occurrence in the source is replaced.
    const char* from; // the text of the line changed
    const char* to;
    bool names_line; // the first difference lies in the changed line itself
};

TEST_F(KavoSyntax, ChangedSourcesDifferWhereTheOracleSaysAndNameTheLine)
{
    if (!reassembly::have_assembler())
        GTEST_SKIP() << "ca65 or ld65 missing";
    // Moving the label leaves the bytes of its two lines alone. The lda takes two bytes, so zc08b
    // grows by 2 and the difference appears where the label is used. Removing a line likewise
    // shows up in what follows it.
    const Mutation mutations[] = {
        {"byte value changed", "            lda #$08\n", "            lda #$09\n", true},
        {"instruction mode changed", "            sta BORDER\n", "            sta BORDER,x\n", true},
        {"line removed", "            jmp show\n", "", false},
        {"label moved", "zc08b       lda #$01\n            db  $2c\n",
         "            lda #$01\nzc08b       db  $2c\n", false},
        {"branch target changed", "            bne ", "            beq ", true},
        {"string changed by one letter", "db \"Hello, world!\"", "db \"Hello, World!\"", true},
        {"data byte changed", "db  $ad, $fb, $00", "db  $ad, $fc, $00", true},
    };
    run_kavo({"-ydemo.sym", "demo.prg"});
    std::string source = read_file(dir.file("demo.a"));
    std::vector<uint8_t> image;
    uint32_t load = 0, length = 0;
    ASSERT_TRUE(reassembly::load_program(dir.file("demo.prg"), &image, &load, &length));
    // The oracle gets the ranges of the same control file that verify uses, so both leave the same
    // addresses out.
    std::vector<reassembly::Range> ranges = reassembly::parse_control_text(read_file(dir.file("demo.ct")));
    for (const Mutation& mutation : mutations) {
        SCOPED_TRACE(mutation.name);
        size_t at = source.find(mutation.from);
        ASSERT_NE(at, std::string::npos);
        std::string changed = source;
        changed.replace(at, std::strlen(mutation.from), mutation.to);
        ASSERT_TRUE(write_file(dir.file("demo.a"), changed));
        // Counted in the unchanged source. That holds for the changed one as well, because the
        // rows with names_line set add or remove no newline.
        uint32_t changed_line = line_of(source, mutation.from);
        Assembly assembly;
        Comparison result = verify("demo", "demo.ct", true, &assembly);
        ASSERT_TRUE(assembly.errors.empty()) << error_text(assembly);
        // Rebuilds from the same demo.a that verify has just read, so the changed source must be
        // on disk before either runs.
        reassembly::Report report = reassembly::check(dir.path.string(), "demo.a", image, ranges, true);
        ASSERT_TRUE(report.ran) << report.error;
        ASSERT_TRUE(result.found_difference);
        // Compared as long so that the oracle's negative results stay negative and fail the check.
        EXPECT_EQ(long(result.first_address), oracle_first_difference(report));
        if (mutation.names_line) {
            EXPECT_EQ(result.first_place.line, changed_line);
        }
        EXPECT_EQ(result.first_place.file, 0);
        std::string text =
            capture_stream([&](FILE* out) { EXPECT_FALSE(report_comparison(out, assembly, result)); });
        char expected[64];
        // The text stops at the opening bracket because the place that follows varies from row to
        // row.
        std::snprintf(expected, sizeof expected, "Verify: first difference at $%04x (",
                      unsigned(result.first_address));
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

} // namespace
