// The control file reached from kavo's command line: the built binary run in a
// fresh directory with a small program and control files, checking messages and exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class ControlCli : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path.empty());
        // A load-address file for $1000: LDA #$00, RTS.
        write_file(path("game.prg"), std::string("\x00\x10\xA9\x00\x60", 5));
    }

    void TearDown() override
    {
        std::string name = dir.path.string();
        if (!dir.remove())
            ADD_FAILURE() << "could not remove " << name;
    }

    std::string path(const std::string& name) const { return dir.file(name); }

    // Runs kavo game.prg in the test directory, standard input closed.
    RunResult run_kavo() { return run_program(KAVO_BINARY, {"game.prg"}, dir.path); }

    TempDir dir;
};

TEST_F(ControlCli, MissingControlFile)
{
    RunResult result = run_kavo();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.err, "\nCan't find control file\n")) << result.err;
    EXPECT_EQ(result.err.find("Pass - "), std::string::npos) << result.err;
}

TEST_F(ControlCli, ControlFileThatCannotBeRead)
{
    // A directory in the control file's place exists but cannot be read as a file.
    ASSERT_EQ(mkdir(path("game.ct").c_str(), 0755), 0);
    RunResult result = run_kavo();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.err, "\nCan't access control file\n")) << result.err;
    EXPECT_EQ(result.err.find("errors"), std::string::npos) << result.err;
}

TEST_F(ControlCli, ControlFileWithoutReadPermission)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    write_file(path("game.ct"), "$1000 c\n$1003 end\n");
    ASSERT_EQ(chmod(path("game.ct").c_str(), 0), 0);
    RunResult result = run_kavo();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.err, "\nCan't access control file\n")) << result.err;
}

TEST_F(ControlCli, ReaderMessagesThenErrorCount)
{
    write_file(path("game.ct"), ".sx$E100\r\n$2000 c\r\n$1000 b\r\n$1003 <>\r\n");
    RunResult result = run_kavo();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.err, "Bad skip type in line 1\n"
                                      "$2000-$0fff c        :   2: Reversal\n"
                                      "$1003-$ffff <>       :   4: Byte count must be even\n"
                                      "Error...No end statement\n"
                                      "\n4 errors\n"))
        << result.err;
    // The run ends before the symbol-table pass: nothing is written.
    EXPECT_EQ(result.err.find("Pass - "), std::string::npos) << result.err;
    EXPECT_FALSE(file_exists(path("game.a")));
    EXPECT_FALSE(file_exists(path("game.lb")));
    EXPECT_FALSE(file_exists(path("default.ct")));
}

TEST_F(ControlCli, CleanControlFileGoesOnToTheLaterPasses)
{
    write_file(path("game.ct"), "$1000 c\n$1003 end\n");
    RunResult result = run_kavo();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("control file"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("errors"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Pass - 1 - Building symbol table.\n"), std::string::npos) << result.err;
    EXPECT_FALSE(file_exists(path("default.ct")));
}

} // namespace
