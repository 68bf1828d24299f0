// Round trips of programs that hold every opcode of the 6502 with its
// undocumented opcodes and of the 65C02: assembled by ca65 for their
// processor, disassembled by kavo for the same processor with -c, with -d and
// with a control file, reassembled by ca65 byte for byte and verified by
// kavo's own --verify.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "reassembly.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t load_address = 0xC000;

struct Case {
    const char* cpu;                // --cpu=
    const char* fixture;            // folder under tests/data with program.s
    std::vector<const char*> lines; // lines the source must hold
};

const Case cases[] = {
    {"6502x",
     "cpu_6502x",
     {";Processor: 6502 with undocumented opcodes\n", "            slo (z43,x)\n",
      "            lax #$b0 ; unstable instruction\n", "            shy z219c,x ; unstable instruction\n",
      "            db  $eb, $70\n", "            db  $fc, $fc, $21\n", "            axs #$90\n"}},
    {"65c02",
     "cpu_65c02",
     {";Processor: 65C02\n", "            bbr0 z70,zc01b\nzc01b       bpl zc01d\n", "            ora (z62)\n",
      "            stz z209c\n", "            jmp (z247c,x)\n\n", "            stp \n\n",
      "            inc a\n"}},
};

// Names a case by its processor in the test log.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.cpu;
}

class CpuRoundTrip : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override
    {
        if (!reassembly::have_assembler()) {
            skip_test_binary("ca65 or ld65 missing: install the Debian package cc65");
        }
        const Case& c = GetParam();
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "tests" / "data" / c.fixture / "program.s",
                      scratch.path / "program.s");
        std::string log;
        ASSERT_EQ(reassembly::run_program({"ca65", "-o", "program.o", "program.s"}, dir(), &log), 0) << log;
        ASSERT_EQ(
            reassembly::run_program({"ld65", "-t", "none", "-o", "program.bin", "program.o"}, dir(), &log), 0)
            << log;
        std::string bytes = read_file(scratch.file("program.bin"));
        ASSERT_FALSE(bytes.empty());
        program_length = uint32_t(bytes.size());
        std::string file = {char(load_address & 0xFF), char(load_address >> 8)};
        ASSERT_TRUE(write_file(scratch.file("prog.prg"), file + bytes));
    }

    std::string dir() const { return scratch.path.string(); }

    // Runs kavo for the case's processor; returns its exit code.
    int kavo(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {KAVO_BINARY, std::string("--cpu=") + GetParam().cpu};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return reassembly::run_program(argv, dir(), &kavo_log);
    }

    // Reassembles prog.a and compares it with the program over the ranges of control_file.
    void expect_round_trip(const std::string& control_file)
    {
        std::vector<uint8_t> image;
        uint32_t load = 0, length = 0;
        ASSERT_TRUE(reassembly::load_program(scratch.file("prog.prg"), &image, &load, &length));
        std::vector<reassembly::Range> ranges =
            reassembly::parse_control_text(read_file(scratch.file(control_file)));
        reassembly::Report report = reassembly::check(dir(), "prog.a", image, ranges, true);
        ASSERT_TRUE(report.ran) << report.error;
        for (const std::string& m : report.mismatches)
            ADD_FAILURE() << m;
        EXPECT_EQ(report.assembled.size(), program_length) << "kavo's log:\n" << kavo_log;
    }

    // kavo's --verify found the source to rebuild every byte of the program.
    void expect_verified()
    {
        std::string line = "Verified: " + std::to_string(program_length) + " bytes identical\n";
        EXPECT_NE(kavo_log.find(line), std::string::npos) << kavo_log;
    }

    // The source holds the case's lines.
    void expect_lines()
    {
        std::string source = read_file(scratch.file("prog.a"));
        for (const char* line : GetParam().lines)
            EXPECT_NE(source.find(line), std::string::npos) << line;
    }

    TempDir scratch;
    std::string kavo_log;
    uint32_t program_length = 0;
};

// The whole program is one stretch of code for the analysis: every opcode
// that the processor decodes is traced, with its own length.
TEST_P(CpuRoundTrip, AnalysisFindsOnlyCodeAndTheSourceReassembles)
{
    char expected[128];
    std::snprintf(expected, sizeof expected, "$%04x,c\n$%04x,end\n", unsigned(load_address),
                  unsigned(load_address + program_length));
    for (const char* mode : {"-c", "-d"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(kavo({mode, "--verify", "prog.prg"}), 0) << kavo_log;
        expect_verified();
        std::string control = read_file(scratch.file("default.ct"));
        EXPECT_NE(control.find(expected), std::string::npos) << control;
        expect_round_trip("default.ct");
        expect_lines();
    }
}

TEST_P(CpuRoundTrip, ControlFileWithCodeAndBytes)
{
    // The last instruction, the rts, as a byte.
    char control[128];
    std::snprintf(control, sizeof control, "$%04x,c\n$%04x,b$\n$%04x,end\n", unsigned(load_address),
                  unsigned(load_address + program_length - 1), unsigned(load_address + program_length));
    ASSERT_TRUE(write_file(scratch.file("prog.ct"), std::string(control)));
    ASSERT_EQ(kavo({"--verify", "prog.prg"}), 0) << kavo_log;
    expect_verified();
    expect_round_trip("prog.ct");
    expect_lines();
}

// The default processor writes every undocumented opcode as data.
TEST_P(CpuRoundTrip, TheDefaultCpuStillReassembles)
{
    std::vector<std::string> argv = {KAVO_BINARY, "-c", "prog.prg"};
    ASSERT_EQ(reassembly::run_program(argv, dir(), &kavo_log), 0) << kavo_log;
    expect_round_trip("default.ct");
    EXPECT_EQ(read_file(scratch.file("prog.a")).find(";Processor"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cpus, CpuRoundTrip, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string("cpu_") + info.param.cpu;
                         });

} // namespace
