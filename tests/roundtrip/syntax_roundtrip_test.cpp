// Round trips in the syntaxes of ca65, 64tass and ACME: every fixture program
// and programs compiled with cc65 for several machines, analysed with -c, -d
// and -c -a, and the hand-written control files, each rebuilt with exactly
// the command that the source's header names and compared with the program
// file byte for byte. A failure names the first differing address.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/roundtrip/programs.h"
#include "tests/roundtrip/rebuild.h"
#include "tests/roundtrip/reassembly.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Ends the test program as skipped when an outside tool is missing.
void require(bool available, const char* what, const char* package)
{
    if (!available) {
        skip_test_binary(std::string(what) + " missing: install the Debian package " + std::string(package));
    }
}

// A load-address program that ends at $FFFF: code with a branch across
// $FFFF/$0000, zero-page operands and an absolute operand below $0100.
std::string program_at_top()
{
    const unsigned char bytes[] = {
        0xa5, 0x10,       // $fff0 lda $10
        0xad, 0x20, 0x00, // $fff2 lda $0020 (absolute)
        0x95, 0x30,       // $fff5 sta $30,x
        0xbd, 0xfb, 0xff, // $fff7 lda $fffb,x
        0xd0, 0x02,       // $fffa bne $fffe
        0xea,             // $fffc nop
        0xea,             // $fffd nop
        0xd0, 0x10,       // $fffe bne $0010, across the top of memory
    };
    return std::string("\xf0\xff", 2) + std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// An object file (byte count, then the bytes for $0000): zero-page code that
// refers to zero-page data behind it.
std::string zero_page_object()
{
    const unsigned char bytes[] = {
        0xa5, 0x10,       // $0000 lda data
        0x85, 0x11,       // $0002 sta data+1
        0xa2, 0x00,       // $0004 ldx #$00
        0xb5, 0x12,       // $0006 lda text,x
        0xf0, 0x03,       // $0008 beq $000d
        0xe8,             // $000a inx
        0xd0, 0xf9,       // $000b bne $0006
        0x4c, 0x00, 0x00, // $000d jmp $0000
        0x01, 0x02,       // $0010 data
        0x48, 0x49, 0x00, // $0012 text "HI", 0
    };
    return std::string("\x15\x00", 2) + std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Every byte value once, as text, with the control file that says so.
std::string every_byte()
{
    std::string file("\x00\x20", 2);
    for (int v = 0; v < 256; ++v)
        file += char(v);
    return file;
}
const char* const every_byte_control = "$2000 s\n$2080 s0\n$2100 end\n";

// A symbol file for the bundled example with names that the assemblers
// reserve and a name+offset expression.
const char* const reserved_symbols = "CHROUT     = $FFD2\n"
                                     "x          = $C009\n"
                                     "LDA        = $C187\n"
                                     "a          = $FB\n"
                                     "BORDER     = $D020\n"
                                     "BORDER+1   = $D021\n";

// One program of the corpus and the kavo runs made over it.
struct Program {
    const char* name;        // in the test name
    const char* fixture;     // a program file under the source tree, or ""
    const char* target;      // a cc65 target to compile for, or ""
    const char* file;        // the program file's name in the scratch directory
    const char* control;     // a control file beside the fixture to run with, or ""
    const char* symbols;     // a symbol file beside the fixture, or ""
    const char* cpu = "";    // --cpu= of the runs, or ""
    const char* config = ""; // the cl65 configuration of an assembly fixture ("@" for one beside it)
    const char* start = "";  // the start address of --trace runs, or "" for none
};

struct Case {
    Program program;
    const char* syntax;
};

// Names a case in test output.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.syntax << " " << c.program.name;
}

const Program corpus[] = {
    {"demo", "examples/demo.prg", "", "demo.prg", "examples/demo.ct", "examples/demo.sym"},
    {"calls", "tests/data/symbols_equates/calls.prg", "", "calls.prg", "tests/data/symbols_equates/calls.ct",
     "tests/data/symbols_equates/calls.sym"},
    {"small", "tests/data/analysis_small/small.prg", "", "small.prg", "", ""},
    {"pairs_and_fills", "tests/data/address_pairs/pairs.prg", "", "pairs.prg",
     "tests/data/address_pairs/pairs.ct", ""},
    {"comment_marks", "tests/data/comment_marks/marks.prg", "", "marks.prg",
     "tests/data/comment_marks/marks.ct", ""},
    {"seed", "tests/fuzz/seeds/programs/small.prg", "", "seed.prg", "", ""},
    {"reserved", "examples/demo.prg", "", "demo.prg", "examples/demo.ct", ""},
    {"top", "", "", "top.prg", "", ""},
    {"every_byte", "", "", "bytes.prg", "", ""},
    {"zero_page_object", "", "", "zp.o", "", ""},
    {"c64", "", "c64", "prog.prg", "", ""},
    {"pet", "", "pet", "prog.prg", "", ""},
    {"plus4", "", "plus4", "prog.prg", "", ""},
    {"apple2", "", "apple2", "prog.prg", "", ""},
    {"atari", "", "atari", "prog.prg", "", ""},
    {"nes", "", "nes", "prog.prg", "", ""},
    {"sim6502", "", "sim6502", "prog.prg", "", ""},
    {"dispatch", "bench/accuracy/dispatch.s", "c64", "prog.prg", "", "", "", "c64-asm.cfg", "-$080d"},
    {"rom", "bench/accuracy/rom.s", "none", "prog.prg", "", "", "", "@rom.cfg", "-$e009"},
    {"cpu_6502x", "tests/data/cpu_6502x/program.s", "", "prog.prg", "", "", "6502x"},
    {"cpu_65c02", "tests/data/cpu_65c02/program.s", "", "prog.prg", "", "", "65c02"},
};

class SyntaxRoundTrip : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override
    {
        const Case& c = GetParam();
        require(rebuild::have_tools(c.syntax), c.syntax, rebuild::package_of(c.syntax));
        program = make_program(c.program);
    }

    // The program file of the corpus entry, made or read once per test.
    std::string make_program(const Program& p)
    {
        std::string name = p.name;
        if (name == "top")
            return program_at_top();
        if (name == "zero_page_object")
            return zero_page_object();
        if (name == "every_byte")
            return every_byte();
        if (*p.cpu)
            return assembled_at_c000(p.fixture);
        if (*p.config)
            return linked_with_cl65(p);
        if (*p.fixture)
            return read_file(std::string(KIT_SOURCE_DIR) + "/" + p.fixture);
        require(programs::have_compiler(), "cl65", "cc65");
        TempDir build;
        std::string log;
        std::string made =
            programs::compile(build.path.string(), p.target,
                              name == "nes" ? programs::c_program_without_stdio : programs::c_program, &log);
        EXPECT_FALSE(made.empty()) << log;
        return made;
    }

    // A ca65 source of every opcode of a processor, assembled and loaded at $C000.
    std::string assembled_at_c000(const char* fixture)
    {
        TempDir build;
        std::string log;
        if (!write_file(build.file("program.s"), read_file(std::string(KIT_SOURCE_DIR) + "/" + fixture)) ||
            reassembly::run_program({"ca65", "-o", "program.o", "program.s"}, build.path.string(), &log) !=
                0 ||
            reassembly::run_program({"ld65", "-t", "none", "-o", "program.bin", "program.o"},
                                    build.path.string(), &log) != 0) {
            ADD_FAILURE() << "cannot assemble " << fixture << ":\n" << log;
            return "";
        }
        return std::string("\x00\xc0", 2) + read_file(build.file("program.bin"));
    }

    // An assembly fixture built with cl65 for its target and configuration.
    std::string linked_with_cl65(const Program& p)
    {
        require(programs::have_compiler(), "cl65", "cc65");
        fs::path source = fs::path(KIT_SOURCE_DIR) / p.fixture;
        std::string config =
            p.config[0] == '@' ? (source.parent_path() / (p.config + 1)).string() : std::string(p.config);
        TempDir build;
        std::string log;
        if (reassembly::run_program({"cl65", "-t", p.target, "-C", config, "-o", "prog.prg", source.string()},
                                    build.path.string(), &log) != 0) {
            ADD_FAILURE() << "cannot build " << p.fixture << ":\n" << log;
            return "";
        }
        return read_file(build.file("prog.prg"));
    }

    // Runs kavo with arguments in a fresh directory that holds the program
    // (and its control and symbol files), rebuilds and compares.
    void expect_rebuild(const std::vector<std::string>& arguments, bool with_control)
    {
        const Case& c = GetParam();
        std::string trace;
        for (const std::string& a : arguments)
            trace += a + " ";
        SCOPED_TRACE(trace + "--syntax=" + c.syntax);
        ASSERT_FALSE(program.empty());
        TempDir dir;
        std::string file = c.program.file;
        std::string base = file.substr(0, file.find('.'));
        bool object = file.size() > 2 && file.compare(file.size() - 2, 2, ".o") == 0;
        ASSERT_TRUE(write_file(dir.file(file), program));
        if (with_control && std::string(c.program.name) == "every_byte")
            ASSERT_TRUE(write_file(dir.file(base + ".ct"), every_byte_control));
        else if (with_control)
            fs::copy_file(fs::path(KIT_SOURCE_DIR) / c.program.control, dir.path / (base + ".ct"));
        if (*c.program.symbols)
            fs::copy_file(fs::path(KIT_SOURCE_DIR) / c.program.symbols, dir.path / "names.sym");
        if (std::string(c.program.name) == "reserved") {
            ASSERT_TRUE(write_file(dir.file("names.sym"), reserved_symbols));
        }
        std::vector<std::string> argv;
        if (file_exists(dir.file("names.sym")))
            argv.push_back("-ynames.sym");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (*c.program.cpu)
            argv.push_back(std::string("--cpu=") + c.program.cpu);
        argv.push_back(std::string("--syntax=") + c.syntax);
        argv.push_back("--verify");
        argv.push_back(file);
        RunResult run = run_program(KAVO_BINARY, argv, dir.path.string());
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // kavo's own verifier agrees with the real assembler's rebuild below.
        EXPECT_NE(run.err.find("\nVerified: "), std::string::npos) << run.err;
        std::string source = read_file(dir.file(base + ".a"));
        std::string out = base + (object ? ".rebuilt.o" : ".rebuilt.prg");
        std::string command = rebuild::command_text(c.syntax, base, out, object);
        EXPECT_NE(source.find(";Rebuild: " + command + "\n"), std::string::npos)
            << "the header does not name " << command << ":\n"
            << source.substr(0, 400);
        rebuild::Outcome outcome = rebuild::rebuild(dir.path.string(), c.syntax, base, program, object);
        ASSERT_TRUE(outcome.ran) << outcome.error << "\nkavo:\n" << run.err;
        EXPECT_EQ(outcome.difference, "") << base << ".a rebuilds a different file";
        if (std::string(c.program.name) == "reserved") {
            EXPECT_NE(run.err.find("Label x renamed x_"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("Label LDA renamed LDA_"), std::string::npos) << run.err;
        }
    }

    std::string program;
};

TEST_P(SyntaxRoundTrip, AnalysedWithCode)
{
    expect_rebuild({"-c"}, false);
}

TEST_P(SyntaxRoundTrip, AnalysedWithData)
{
    expect_rebuild({"-d"}, false);
}

TEST_P(SyntaxRoundTrip, AnalysedWithoutConversion)
{
    expect_rebuild({"-c", "-a"}, false);
}

TEST_P(SyntaxRoundTrip, AnalysedWithListing)
{
    expect_rebuild({"-c", "--listing"}, false);
}

// The programs with a start address for --trace, and those with a hand-written control file.
class TracedRoundTrip : public SyntaxRoundTrip {};
class ControlRoundTrip : public SyntaxRoundTrip {};

TEST_P(TracedRoundTrip, Traced)
{
    expect_rebuild({"--trace", GetParam().program.start}, false);
    expect_rebuild({"--trace", "--listing", GetParam().program.start}, false);
}

TEST_P(ControlRoundTrip, ControlFile)
{
    expect_rebuild({}, true);
    expect_rebuild({"-a"}, true);
    expect_rebuild({"--listing"}, true);
}

// Every syntax with every program for which keep holds.
template <typename Keep> std::vector<Case> cases_where(Keep keep)
{
    std::vector<Case> cases;
    for (const char* syntax : rebuild::syntax_names)
        for (const Program& p : corpus)
            if (keep(p))
                cases.push_back({p, syntax});
    return cases;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string syntax = info.param.syntax;
    if (syntax == "64tass")
        syntax = "tass64";
    return syntax + "_" + info.param.program.name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, SyntaxRoundTrip,
                         ::testing::ValuesIn(cases_where([](const Program&) { return true; })), case_name);
INSTANTIATE_TEST_SUITE_P(Corpus, TracedRoundTrip,
                         ::testing::ValuesIn(cases_where([](const Program& p) { return *p.start != '\0'; })),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Corpus, ControlRoundTrip, ::testing::ValuesIn(cases_where([](const Program& p) {
                             return *p.control != '\0' || std::string(p.name) == "every_byte";
                         })),
                         case_name);

// The oracle itself: a changed byte is found and named by its address.
TEST(RebuildOracle, NamesTheFirstDifferingAddress)
{
    std::string program = std::string("\x01\x08\xa9\x00\x60", 5);
    EXPECT_EQ(rebuild::first_difference(program, program, false), "");
    std::string changed = program;
    changed[3] = 0x01;
    EXPECT_EQ(rebuild::first_difference(changed, program, false),
              "first difference at $0802: rebuilt $01, program $00");
    EXPECT_EQ(rebuild::first_difference(changed, program, true),
              "first difference at $0001: rebuilt $01, program $00");
    changed = program;
    changed[1] = 0x09;
    EXPECT_EQ(rebuild::first_difference(changed, program, false),
              "the load address differs: rebuilt $0901, program $0801");
    EXPECT_EQ(rebuild::first_difference(program.substr(0, 4), program, false),
              "first difference at $0803: the rebuilt file ends there (4 bytes against 5)");
    EXPECT_EQ(rebuild::first_difference(program + "x", program, false),
              "first difference at $0804: the program file ends there (6 bytes against 5)");
}

} // namespace

namespace {

// The options themselves: a syntax name that does not exist, a value given to
// --listing, and the options after the program file.
TEST(SyntaxOption, BadValuesAreRefusedAndOptionsMayFollowTheProgram)
{
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("t.prg"), std::string("\x00\x10\x60", 3)));
    ASSERT_TRUE(write_file(dir.file("t.ct"), "$1000 c\n$1001 end\n"));
    RunResult bad = run_program(KAVO_BINARY, {"t.prg", "--syntax=tass"}, dir.path.string());
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err.rfind(
                  "Unknown option --syntax=tass (the syntax is kavo, ca65, 64tass, acme, dasm or xa)\n", 0),
              0u)
        << bad.err;
    EXPECT_NE(bad.err.find(kavo_usage_text), std::string::npos);
    RunResult valued = run_program(KAVO_BINARY, {"--listing=yes", "t.prg"}, dir.path.string());
    EXPECT_EQ(valued.exit_code, 1);
    EXPECT_EQ(valued.err.rfind("Option --listing=yes takes no value\n", 0), 0u) << valued.err;
    RunResult good = run_program(KAVO_BINARY, {"t.prg", "--syntax=acme", "--listing"}, dir.path.string());
    ASSERT_EQ(good.exit_code, 0) << good.err;
    std::string source = read_file(dir.file("t.a"));
    EXPECT_NE(source.find("            !source \"t.lb\"\n"), std::string::npos) << source;
    EXPECT_NE(source.find("\nstart       rts" + std::string(60 - 15, ' ') + "; $1000  60\n"),
              std::string::npos)
        << source;
}

} // namespace
