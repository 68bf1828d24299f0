// Runs of the kavo program with -c and -d on a small fixture program: the pass
// lines, the default control file and its backup, the refusal of the start.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

const std::string fixture_dir = std::string(KIT_SOURCE_DIR) + "/tests/data/analysis_small/";

const char* const analysis_passes = "Pass - 1 - Analyzing.\n"
                                    "Pass - 2 - Building default control file.\n";

const char* const header = ";default.ct\n"
                           ";==========================================\n"
                           "; KAVO control file for: default\n"
                           ";==========================================\n"
                           "\n";

// Copies the fixture program into the current directory.
void copy_fixture()
{
    ASSERT_TRUE(file_exists(fixture_dir + "small.prg"));
    ASSERT_TRUE(write_file("small.prg", read_file(fixture_dir + "small.prg")));
}

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected_ct; // fixture file name, or the ranges after the header
    bool refused;
};

// Names the case in test output.
void PrintTo(const CliCase& c, std::ostream* os)
{
    *os << c.name;
}

const CliCase cli_cases[] = {
    {"assume_code", {"-c", "small.prg"}, "expected_c.ct", false},
    {"assume_data", {"small.prg", "-d"}, "expected_d.ct", false},
    {"slash_option", {"/d", "small.prg"}, "expected_d.ct", false},
    // Refused start addresses leave the map as prepared: one range.
    {"assume_code_start_below_load", {"-c", "small.prg", "-$bfff"}, "$c000,c\n$c012,end\n", true},
    {"assume_data_start_above_end", {"-d", "small.prg", "-$c013"}, "$c000,s\n$c012,end\n", true},
    {"trace",
     {"small.prg", "--trace"},
     "$c000,c    ; start address\n$c00e,b$   ; bytes, used at $c002\n$c012,end  ; end of the program\n",
     false},
    // Nothing is traced from a refused start: every byte is data.
    {"trace_start_below_load",
     {"--trace", "small.prg", "-$bfff"},
     "$c000,b$   ; bytes, not reached\n$c012,end  ; end of the program\n",
     true},
};

class AnalysisCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(AnalysisCli, WritesDefaultControlFile)
{
    const CliCase& c = GetParam();
    TempDir dir{Enter::yes};
    ASSERT_FALSE(dir.path.empty());
    copy_fixture();
    // A control file of the program's own with errors: the analysis never reads it.
    ASSERT_TRUE(write_file("small.ct", "not a ct\n"));
    ASSERT_TRUE(write_file("default.ct", "old\n"));

    RunResult run = run_program(KAVO_PATH, c.args, dir.path);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find(analysis_passes), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("control file\n"), std::string::npos) << run.err;
    bool error_line = run.err.find("Pass - 2 - Building default control file.\n"
                                   "         Error, sys address out of range\n") != std::string::npos;
    EXPECT_EQ(error_line, c.refused) << run.err;
    std::string expected = c.expected_ct.rfind("expected", 0) == 0 ? read_file(fixture_dir + c.expected_ct)
                                                                   : header + c.expected_ct;
    EXPECT_EQ(read_file("default.ct"), expected);
    EXPECT_EQ(read_file("default.ctt"), "old\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalysisCli, ::testing::ValuesIn(cli_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
