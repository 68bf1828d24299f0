// kavo run from the command line over a fixture program whose every referenced
// address lies outside it: the equates file lists them all, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs kavo with the arguments in dir, standard output and error captured.
RunResult run_kavo(const fs::path& dir, const std::vector<std::string>& args)
{
    return run_program(KAVO_PROGRAM, args, dir);
}

class EquatesFromCommandLine : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        fs::path data = fs::path(KIT_SOURCE_DIR) / "tests" / "data" / "symbols_equates";
        for (const char* name : {"calls.prg", "calls.ct", "calls.sym"})
            fs::copy_file(data / name, dir.path / name);
        expected = read_file(data / "calls.lb");
    }
    TempDir dir;
    std::string expected;
};

TEST_F(EquatesFromCommandLine, LbFileListsEveryReferencedAddress)
{
    RunResult run = run_kavo(dir.path, {"-ycalls.sym", "calls.prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Pass - 1 - Building symbol table.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("$1000-$101b\r$101c-$101d\r\n$1000-$101b\r$101c-$101d\r\n"), std::string::npos)
        << run.out;
    ASSERT_TRUE(fs::exists(dir.path / "calls.lb"));
    EXPECT_EQ(read_file(dir.path / "calls.lb"), expected);
}

TEST_F(EquatesFromCommandLine, ConsoleOutputEndsWithTheEquates)
{
    RunResult run = run_kavo(dir.path, {"-p", "-ycalls.sym", "calls.prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir.path / "calls.lb"));
    ASSERT_GE(run.out.size(), expected.size());
    EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected);
}

TEST_F(EquatesFromCommandLine, UncreatableLbFileGoesToStandardOutput)
{
    // A directory in the file's place keeps the file from being created.
    fs::create_directory(dir.path / "calls.lb");
    RunResult run = run_kavo(dir.path, {"-ycalls.sym", "calls.prg"});
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_NE(run.err.find("calls.lb"), std::string::npos) << run.err;
    ASSERT_GE(run.out.size(), expected.size());
    EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected);
}

} // namespace
