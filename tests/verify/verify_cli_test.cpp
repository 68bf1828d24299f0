// kavo's --verify and --check as a user runs them: the verdict on standard
// error, exit code 5 for a source that does not rebuild the program, and
// nothing written by --check.
#include <gtest/gtest.h>

#include <filesystem>

#include "verify_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the kavo binary as a child process on copies of the bundled example, or on small programs
// made from bytes, and judges it by its exit code, its standard error and the files in its working
// directory. The tests of --check need two steps: a plain run first writes demo.a, which the test
// may then edit, and a second run compares that file with the program. Within a test the runs
// share one directory, so each sees what the earlier ones left there.
class VerifyCli : public testing::Test {
  protected:
    // The examples are copied so that files written or edited by a test stay out of the source
    // tree.
    void SetUp() override
    {
        for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
            fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
    }

    // The child starts in the temporary directory, which is why tests pass bare file names such as
    // demo.prg. SOURCE_DATE_EPOCH is held at 0 so that the result does not hang on the time of the
    // run.
    RunResult kavo(const std::vector<std::string>& arguments)
    {
        return run_program(KAVO_BINARY, arguments, dir.path.string(), {"SOURCE_DATE_EPOCH=0"},
                           dir.file("stdout.txt"));
    }

    // The last line of standard error.
    static std::string last_line(const std::string& text)
    {
        // One closing line end is left out. For "a\nb\n" end is 3, the search backwards from 2
        // finds the line end at 1, and the result is "b". An empty text gives an empty string.
        size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
        size_t start = text.rfind('\n', end ? end - 1 : 0);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           end - (start == std::string::npos ? 0 : start + 1));
    }

    // GoogleTest builds a new fixture object for each test, so no test sees files written by
    // another.
    TempDir dir;
};

TEST_F(VerifyCli, EveryModeVerifies)
{
    // The options stand before and after the file name, since --verify has to work in either
    // place. Each entry needs at least three arguments, because the trace below reads run[0] to
    // run[2].
    const std::vector<std::vector<std::string>> runs = {
        {"--verify", "-ydemo.sym", "demo.prg"}, {"-ydemo.sym", "demo.prg", "--verify"},
        {"-a", "demo.prg", "--verify"},         {"-c", "--verify", "demo.prg"},
        {"-d", "--verify", "demo.prg"},         {"-c", "-a", "--verify", "demo.prg"},
    };
    for (const char* syntax : {"--syntax=kavo", "--syntax=ca65", "--syntax=64tass", "--syntax=acme"}) {
        // The loop takes a copy of the arguments, so the syntax appended to it does not pile up in
        // runs.
        for (std::vector<std::string> run : runs) {
            run.push_back(syntax);
            SCOPED_TRACE(run[0] + " " + run[1] + " " + run[2] + " " + syntax);
            RunResult result = kavo(run);
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_NE(result.err.find(" - Verifying.\n"), std::string::npos) << result.err;
            // rfind with position 0 can match only at the start, which makes this a test for a
            // prefix.
            EXPECT_EQ(last_line(result.err).rfind("Verified: ", 0), 0u) << result.err;
            EXPECT_NE(last_line(result.err).find(" bytes identical"), std::string::npos) << result.err;
        }
    }
}

TEST_F(VerifyCli, RandomProgramsVerifyForEveryProcessorAndAnalysis)
{
    // 16 KiB of pseudo-random bytes at $1000: every opcode, undocumented ones,
    // branches in all directions, data between, names inside instructions.
    std::vector<unsigned char> program = {0x00, 0x10};
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits, as the generator needs.
    uint32_t state = 12345;
    for (int i = 0; i < 16384; ++i) {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after short
        // periods. The first state is 3554416254, or $d3dc167e, which gives the byte $dc.
        program.push_back(static_cast<unsigned char>(state >> 16));
    }
    dir.write("noise.prg", program);
    for (const char* syntax : {"--syntax=kavo", "--syntax=ca65", "--syntax=64tass", "--syntax=acme"}) {
        for (const char* cpu : {"--cpu=6502", "--cpu=6502x", "--cpu=65c02"}) {
            for (const char* mode : {"-c", "-d"}) {
                SCOPED_TRACE(std::string(syntax) + " " + cpu + " " + mode);
                RunResult result = kavo({syntax, cpu, mode, "--verify", "noise.prg"});
                EXPECT_EQ(result.exit_code, 0)
                    << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
                // The whole line is compared: all 16384 bytes must be counted, without the two
                // bytes of load address in front of them.
                EXPECT_EQ(last_line(result.err), "Verified: 16384 bytes identical");
            }
        }
    }
}

TEST_F(VerifyCli, TheIdenticalCountLeavesOutTheSkippedPadding)
{
    RunResult result = kavo({"--verify", "-ydemo.sym", "demo.prg"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::string program = read_file(dir.file("demo.prg"));
    char expected[96];
    // The expected count is the file size less the 2 bytes of load address and the 14 skipped
    // bytes. Both lines are searched for as one string, so the second must directly follow the
    // first.
    std::snprintf(expected, sizeof expected,
                  "Verify: 14 bytes in skipped ranges not compared\nVerified: %u bytes identical\n",
                  unsigned(program.size() - 2 - 14));
    EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
}

TEST_F(VerifyCli, ObjectFileVerifies)
{
    // An object file: byte count, then code for $0000 that calls outside itself.
    std::vector<unsigned char> program = {0x0a, 0x00, 0xa9, 0x00, 0x20, 0xd2,
                                          0xff, 0x8d, 0x20, 0xd0, 0x60, 0x00};
    // The count is 10, low byte first. It covers lda #$00 (2 bytes), jsr $ffd2 (3), sta $d020 (3),
    // rts (1) and a closing $00 (1).
    dir.write("prog.o", program);
    for (const char* syntax : {"--syntax=kavo", "--syntax=ca65", "--syntax=64tass", "--syntax=acme"}) {
        RunResult result = kavo({"-c", "--verify", syntax, "prog.o"});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        // The two bytes of the count itself are not part of the 10.
        EXPECT_EQ(last_line(result.err), "Verified: 10 bytes identical") << result.err;
    }
}

TEST_F(VerifyCli, ZeroPageCodeThatNamesALaterLabelIsAnError)
{
    // lda $08 at $0000 names a label defined further down, in zero page: whether an
    // assembler takes zero page or absolute there is its own choice.
    std::vector<unsigned char> program = {0x0a, 0x00, 0xa5, 0x08, 0x85, 0x09,
                                          0x4c, 0x00, 0x00, 0x60, 0x01, 0x02};
    // The instructions fill $0000 to $0007: lda $08, sta $09, jmp $0000 and rts. The operands $08
    // and $09 are thus the two data bytes after the rts, defined below the code that uses them.
    dir.write("zp.o", program);
    RunResult result = kavo({"-c", "--verify", "zp.o"});
    EXPECT_EQ(result.exit_code, 5) << result.err;
    EXPECT_NE(result.err.find("zp.a:"), std::string::npos) << result.err;
    EXPECT_NE(
        result.err.find("is defined later: whether it is zero page or absolute depends on the assembler"),
        std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Verify: the source does not assemble"), std::string::npos) << result.err;
}

TEST_F(VerifyCli, CheckFindsAChangedByteAndWritesNothing)
{
    // This run writes the demo.a and demo.lb that the check reads later.
    ASSERT_EQ(kavo({"-ydemo.sym", "demo.prg"}).exit_code, 0);
    std::string source = read_file(dir.file("demo.a"));
    size_t at = source.find("            lda #$08\n");
    ASSERT_NE(at, std::string::npos);
    // The 21 characters replaced are 12 blanks, the 8 of the instruction and the line end. Only
    // the first match is changed, which is why exactly one differing byte is expected.
    source.replace(at, 21, "            lda #$09\n");
    ASSERT_TRUE(write_file(dir.file("demo.a"), source));
    // The time is taken after the edit. Comparing it as well as the content can show up a rewrite
    // that puts the same text back.
    auto written = fs::last_write_time(dir.path / "demo.a");
    std::string equates = read_file(dir.file("demo.lb"));
    RunResult result = kavo({"--check", "-ydemo.sym", "demo.prg"});
    EXPECT_EQ(result.exit_code, 5) << result.err;
    EXPECT_NE(result.err.find("Verify: first difference at $"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("demo.a:"), std::string::npos) << result.err;
    // The value from the edited source comes first, the one from the program second.
    EXPECT_NE(result.err.find("): source $09, program $08\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Verify: 1 bytes differ\n"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(dir.file("demo.a")), source);
    EXPECT_EQ(read_file(dir.file("demo.lb")), equates);
    EXPECT_EQ(fs::last_write_time(dir.path / "demo.a"), written);
    EXPECT_EQ(result.err.find("Writing code"), std::string::npos) << result.err;
}

TEST_F(VerifyCli, CheckAfterAnAnalysisWritesNoControlFile)
{
    ASSERT_EQ(kavo({"-c", "demo.prg"}).exit_code, 0);
    // Whatever default.ct the first run left is removed, so one found below can only come from the
    // --check run. Removing a file that is not there is no error.
    fs::remove(dir.path / "default.ct");
    RunResult result = kavo({"-c", "--check", "demo.prg"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_FALSE(fs::exists(dir.path / "default.ct"));
    EXPECT_EQ(last_line(result.err).rfind("Verified: ", 0), 0u) << result.err;
}

TEST_F(VerifyCli, CheckTakesAnEditedSourceThatKeepsTheBytes)
{
    ASSERT_EQ(kavo({"-ydemo.sym", "demo.prg"}).exit_code, 0);
    std::string source = read_file(dir.file("demo.a"));
    std::string edited;
    for (size_t start = 0; start < source.size();) {
        size_t end = source.find('\n', start);
        std::string line = source.substr(start, end - start);
        start = end + 1;
        // Only a line that begins with the name, the label's own, gets a comment line above it.
        // This moves the later lines down and must not matter to the check.
        if (line.rfind("print_zero", 0) == 0)
            line = "; the zero-ended printer\n" + line;
        edited += line + "   ; checked\n";
    }
    size_t at;
    // The label and all its uses are renamed together, so the source stays consistent. The loop
    // ends because "say" does not contain the name searched for; 10 is the length of that name.
    while ((at = edited.find("print_zero")) != std::string::npos)
        edited.replace(at, 10, "say");
    ASSERT_TRUE(write_file(dir.file("demo.a"), edited));
    RunResult result = kavo({"--check", "-ydemo.sym", "demo.prg"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(last_line(result.err).rfind("Verified: ", 0), 0u) << result.err;
}

TEST_F(VerifyCli, TheOtherSyntaxesForceZeroPageWhereTheKavoSyntaxCannotTell)
{
    // These are the bytes that end with exit code 5 in the kavo syntax when they reach $08 and $09
    // before their definition.
    std::vector<unsigned char> program = {0x0a, 0x00, 0xa5, 0x08, 0x85, 0x09,
                                          0x4c, 0x00, 0x00, 0x60, 0x01, 0x02};
    dir.write("zp.o", program);
    for (const char* syntax : {"--syntax=ca65", "--syntax=64tass", "--syntax=acme"}) {
        RunResult result = kavo({"-c", "--verify", syntax, "zp.o"});
        EXPECT_EQ(result.exit_code, 0) << syntax << "\n" << result.err;
        EXPECT_EQ(last_line(result.err), "Verified: 10 bytes identical") << result.err;
    }
}

TEST_F(VerifyCli, CheckReadsTheSyntaxGivenElseTheOneTheRebuildLineNames)
{
    for (const char* syntax : {"ca65", "64tass", "acme"}) {
        SCOPED_TRACE(syntax);
        std::string given = std::string("--syntax=") + syntax;
        // Each round overwrites demo.a with a source in its own syntax; the three checks that
        // follow all read this one file.
        ASSERT_EQ(kavo({given, "-ydemo.sym", "demo.prg"}).exit_code, 0);
        RunResult as_given = kavo({"--check", given, "-ydemo.sym", "demo.prg"});
        EXPECT_EQ(as_given.exit_code, 0) << as_given.err;
        // With the syntax given on the command line, no message about finding it may appear.
        EXPECT_EQ(as_given.err.find("Syntax: "), std::string::npos) << as_given.err;
        RunResult found = kavo({"--check", "-ydemo.sym", "demo.prg"});
        EXPECT_EQ(found.exit_code, 0) << found.err;
        // The search text starts with the Verifying message, so the syntax message has to come
        // straight after it.
        EXPECT_NE(found.err.find(" - Verifying.\nSyntax: " + std::string(syntax) +
                                 ", from the ;Rebuild: line of demo.a\n"),
                  std::string::npos)
            << found.err;
        EXPECT_EQ(last_line(found.err).rfind("Verified: ", 0), 0u) << found.err;
        // Another syntax given: the source is read as told, and the first message says what it looks like.
        const char* other = std::string(syntax) == "acme" ? "ca65" : "acme";
        RunResult wrong = kavo({"--check", std::string("--syntax=") + other, "-ydemo.sym", "demo.prg"});
        EXPECT_EQ(wrong.exit_code, 5) << wrong.err;
        EXPECT_NE(wrong.err.find(" - Verifying.\nLooks like " + std::string(syntax) + " source, not " + other +
                                 ": demo.a (try --syntax=" + syntax + ")\n"),
                  std::string::npos)
            << wrong.err;
    }
}

TEST_F(VerifyCli, CheckSaysWhatASourceWithoutARebuildLineLooksLike)
{
    // The ACME source with its header cut away, checked as the kavo syntax.
    ASSERT_EQ(kavo({"--syntax=acme", "-ydemo.sym", "demo.prg"}).exit_code, 0);
    std::string source = read_file(dir.file("demo.a"));
    size_t rebuild = source.find(";Rebuild:");
    ASSERT_NE(rebuild, std::string::npos);
    // The added 1 takes the line end too, so no empty line remains. With the text at 100 and its
    // line end at 140, 41 characters go.
    source.erase(rebuild, source.find('\n', rebuild) + 1 - rebuild);
    ASSERT_TRUE(write_file(dir.file("demo.a"), source));
    RunResult result = kavo({"--check", "-ydemo.sym", "demo.prg"});
    EXPECT_EQ(result.exit_code, 5) << result.err;
    EXPECT_NE(result.err.find(" - Verifying.\nLooks like acme source, not kavo: demo.a (try --syntax=acme)\n"),
              std::string::npos)
        << result.err;
    // The kavo syntax's own source says nothing of the kind.
    ASSERT_EQ(kavo({"-ydemo.sym", "demo.prg"}).exit_code, 0);
    // The run just before has replaced the edited acme source by one in the kavo syntax.
    RunResult own = kavo({"--check", "-ydemo.sym", "demo.prg"});
    EXPECT_EQ(own.exit_code, 0) << own.err;
    EXPECT_EQ(own.err.find("Looks like"), std::string::npos) << own.err;
    EXPECT_EQ(own.err.find("Syntax: "), std::string::npos) << own.err;
}

TEST_F(VerifyCli, AnOutputNotWrittenSaysTheVerificationWasSkipped)
{
    // The source, the equates file or the ca65 linker configuration cannot be
    // written: a directory stands in its place.
    struct Case {
        // The output whose name is taken by a directory.
        const char* blocked;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"demo.a", {"--verify", "-ydemo.sym", "demo.prg"}},
        {"demo.lb", {"-c", "--verify", "demo.prg"}},
        {"demo.cfg", {"--syntax=ca65", "--verify", "-ydemo.sym", "demo.prg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        // remove_all also clears the directory of the case before. If it stayed, demo.a would
        // still block the second case, and a regular file left over would stand in the way of the
        // new directory.
        for (const char* output : {"demo.a", "demo.lb", "demo.cfg"})
            fs::remove_all(dir.path / output);
        fs::create_directory(dir.path / c.blocked);
        RunResult result = kavo(c.arguments);
        EXPECT_EQ(result.exit_code, 4) << result.err;
        EXPECT_EQ(last_line(result.err), "Verify: skipped, an output was not written") << result.err;
        // The verification must not even begin once an output has failed.
        EXPECT_EQ(result.err.find("Verifying."), std::string::npos) << result.err;
    }
    // Without --verify the failure is reported as before, with no word of verifying.
    RunResult plain = kavo({"--syntax=ca65", "-ydemo.sym", "demo.prg"});
    EXPECT_EQ(plain.exit_code, 4) << plain.err;
    EXPECT_EQ(plain.err.find("Verify"), std::string::npos) << plain.err;
}

TEST_F(VerifyCli, CheckWithoutASourceFails)
{
    // SetUp copies no demo.a and nothing has written one, so the check finds no source to read.
    RunResult result = kavo({"--check", "-ydemo.sym", "demo.prg"});
    EXPECT_EQ(result.exit_code, 5) << result.err;
    EXPECT_NE(result.err.find("demo.a: cannot open the source\n"), std::string::npos) << result.err;
}

TEST_F(VerifyCli, BadUsesAreRefusedWithTheUsageText)
{
    struct Bad {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Bad bad[] = {
        {{"--verify=yes", "demo.prg"}, "Option --verify=yes takes no value\n"},
        {{"--check=1", "demo.prg"}, "Option --check=1 takes no value\n"},
        {{"-p", "--verify", "demo.prg"}, "Option --verify needs the source in files, not -p\n"},
    };
    for (const Bad& b : bad) {
        RunResult result = kavo(b.arguments);
        EXPECT_EQ(result.exit_code, 1);
        // The whole of standard error is compared, so nothing may stand before, between or after
        // the message and the usage text.
        EXPECT_EQ(result.err, std::string(b.message) + kavo_usage_text);
    }
}

} // namespace
