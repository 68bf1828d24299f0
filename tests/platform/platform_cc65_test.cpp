// Programs built with cc65 for every platform kavo knows, found by
// --platform=auto (from the BASIC line, the cartridge, the vectors and what
// the code touches, or from the container), started at the right address,
// with the system calls and registers named in the source, and rebuilt byte
// for byte in every syntax: by kavo's --verify, and for the load-address
// files by the assemblers themselves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/roundtrip/rebuild.h"
#include "tests/support/test_support.h"

namespace {

// A small C program with output and a loop that also writes a register.
const char* const c_source = "#include <stdio.h>\n"
                             "#include <conio.h>\n"
                             "int main(void)\n"
                             "{\n"
                             "    unsigned char i;\n"
                             "    bordercolor(COLOR_BLUE);\n"
                             "    for (i = 0; i < 3; ++i) {\n"
                             "        cputs(\"HELLO\");\n"
                             "        putchar('!');\n"
                             "    }\n"
                             "    return 0;\n"
                             "}\n";

// The same for the NES, whose library has no putchar and no border.
const char* const nes_source = "#include <conio.h>\n"
                               "int main(void)\n"
                               "{\n"
                               "    unsigned char i;\n"
                               "    for (i = 0; i < 3; ++i)\n"
                               "        cputs(\"HELLO\");\n"
                               "    for (;;)\n"
                               "        ;\n"
                               "    return 0;\n"
                               "}\n";

// How a case's program is made and read.
enum class Build {
    basic,     // the C program as a load-address file opening with a BASIC line
    container, // the C program in the target's own container (AppleSingle, XEX, iNES)
    raw,       // an assembler program of tests/data/platform, read with --load
};

// One build: a cl65 target for the C program, or an assembler program of
// tests/data/platform linked with its configuration and read with --load.
struct PlatformCase {
    const char* target;   // cl65 -t, or the assembler program's name
    Build build;
    const char* load;     // --load=ADDRESS for an assembler program, else ""
    const char* decision; // the "Platform:" line's beginning
    const char* start;    // the start address of the "Program:" line
    std::vector<const char*> names; // instructions the source must hold
};

const PlatformCase cases[] = {
    {"c64", Build::basic, "", "Platform: c64 (load $0801, BASIC line", "$080d", {"jsr CHROUT", "sta EXTCOL", "sta R6510"}},
    {"c128", Build::basic, "", "Platform: c128 (load $1c01, BASIC line", "$1c0d", {"jsr CHROUT", "sta EXTCOL", "sta MMUCR"}},
    {"vic20", Build::basic, "", "Platform: vic20 (load $1001, BASIC line", "$100d", {"jsr CHROUT", "sta VICCRF"}},
    {"pet", Build::basic, "", "Platform: pet (load $0401, BASIC line", "$040d", {"jsr CHROUT", "sta PNTR"}},
    {"plus4", Build::basic, "", "Platform: plus4 (load $1001, BASIC line", "$100d", {"jsr CHROUT", "sta EXTCOL", "sta ROMSEL"}},
    {"c16", Build::basic, "", "Platform: plus4 (load $1001, BASIC line", "$100d", {"jsr CHROUT", "sta EXTCOL"}},
    {"apple2", Build::raw, "0803", "Platform: apple2 (load $0803", "$0803", {"jsr COUT", "jsr HOME", "lda KBD", "sta KBDSTRB"}},
    {"atari", Build::raw, "a000", "Platform: atari (cartridge trailer at $bffa)", "$a001",
     {"jsr CIOV", "sta COLBK", "sta ICCOM", "sta WSYNC", "lda RANDOM"}},
    {"nes", Build::raw, "c000", "Platform: nes (6502 vectors at $fffa", "$c000",
     {"sta PPUCTRL", "bit PPUSTATUS", "sta OAMDMA", "lda JOY1"}},
    {"apple2", Build::container, "", "Platform: apple2 (AppleSingle file)", "$0803", {"jsr COUT", "inc CV"}},
    {"atari", Build::container, "", "Platform: atari (Atari DOS binary)", "$2001",
     {"jsr CIOV", "sta ICCOM", "sta COLOR4"}},
    {"nes", Build::container, "", "Platform: nes (iNES header)", "$8000", {"sta PPUCTRL", "lda PPUSTATUS"}},
};

const char* const all_syntaxes[] = {"kavo", "ca65", "64tass", "acme"};

// Builds the case's program in dir as prog.prg; false with the build's output in log.
bool build(const PlatformCase& c, const TempDir& dir, const std::string& cl65, std::string& log)
{
    std::vector<std::string> args;
    if (c.build != Build::raw) {
        dir.write_text("prog.c", std::string(c.target) == "nes" ? nes_source : c_source);
        args = {"-t", c.target, "-O", "-o", "prog.prg", "prog.c"};
    } else {
        std::string data = std::string(KIT_SOURCE_DIR) + "/tests/data/platform/";
        args = {"-t", "none", "-C", data + c.target + ".cfg", "-o", "prog.prg", data + c.target + ".s"};
    }
    RunResult run = run_program(cl65, args, dir.path.string());
    log = run.out + run.err;
    return run.exit_code == 0;
}

TEST(PlatformCc65, EveryPlatformFoundStartedNamedAndRebuilt)
{
    std::string cl65 = find_on_path("cl65");
    if (cl65.empty())
        skip_test_binary("cl65 not found: install the Debian package cc65");
    for (const char* syntax : rebuild::syntax_names)
        if (!rebuild::have_tools(syntax))
            skip_test_binary(std::string(syntax) + " missing: install the Debian package " +
                             rebuild::package_of(syntax));
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(c.target);
        TempDir dir;
        std::string log;
        ASSERT_TRUE(build(c, dir, cl65, log)) << log;
        std::string program = read_file(dir.file("prog.prg"));
        for (const char* syntax : all_syntaxes) {
            SCOPED_TRACE(syntax);
            std::vector<std::string> args = {"--platform=auto", "--trace", "--verify", std::string("--syntax=") + syntax,
                                             "prog.prg"};
            if (c.load[0] != '\0')
                args.push_back(std::string("--load=") + c.load);
            RunResult run = run_program(KAVO_PATH, args, dir.path.string());
            ASSERT_EQ(run.exit_code, 0) << run.err;
            EXPECT_NE(run.err.find(c.decision), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(std::string("Start: ") + c.start), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("Looks like"), std::string::npos) << run.err;
            std::string source = read_file(dir.file("prog.a"));
            for (const char* name : c.names)
                EXPECT_NE(source.find(name), std::string::npos) << name << " missing from the source";
            // The BASIC start line is data, its text a comment above it.
            if (c.build == Build::basic) {
                std::string sys = "SYS" + std::to_string(std::stoul(c.start + 1, nullptr, 16)) + "\n";
                size_t at = source.find(sys);
                ASSERT_NE(at, std::string::npos) << source.substr(0, 600);
                size_t line = source.rfind('\n', at);
                EXPECT_EQ(source[line + 1], ';') << source.substr(line, 40);
            }
            // The names go into the equates file as symbol-file names do.
            EXPECT_NE(read_file(dir.file("prog.lb")).find(std::string(c.names[0]).substr(4)), std::string::npos);
            if (syntax != std::string("kavo") && c.build == Build::basic) {
                rebuild::Outcome outcome = rebuild::rebuild(dir.path.string(), syntax, "prog", program, false);
                ASSERT_TRUE(outcome.ran) << outcome.error;
                EXPECT_EQ(outcome.difference, "");
            }
        }
    }
}

// Without --platform the outputs stay as they were; one line tells what helps.
TEST(PlatformCc65, WithoutTheOptionOnlyAHint)
{
    std::string cl65 = find_on_path("cl65");
    if (cl65.empty())
        skip_test_binary("cl65 not found: install the Debian package cc65");
    TempDir dir;
    std::string log;
    ASSERT_TRUE(build(cases[0], dir, cl65, log)) << log;
    // A fixed date in the source header, so that the two runs' sources compare.
    const std::vector<std::string> fixed_date = {"SOURCE_DATE_EPOCH=0"};
    RunResult plain = run_program(KAVO_PATH, {"--trace", "prog.prg"}, dir.path.string(), fixed_date);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    std::string source = read_file(dir.file("prog.a"));
    EXPECT_EQ(source.find("CHROUT"), std::string::npos);
    EXPECT_NE(plain.err.find("Looks like a C64 program (load $0801, BASIC line "), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("): --platform=auto starts at $080d and names its system addresses\n"),
              std::string::npos)
        << plain.err;
    RunResult none =
        run_program(KAVO_PATH, {"--trace", "prog.prg", "--platform=none"}, dir.path.string(), fixed_date);
    ASSERT_EQ(none.exit_code, 0) << none.err;
    EXPECT_EQ(none.err.find("Looks like"), std::string::npos) << none.err;
    EXPECT_EQ(read_file(dir.file("prog.a")), source);
}

} // namespace
