// The control file reached from kavo's command line: the built binary run in a
// fresh directory with a small program and control files, checking messages and exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// The size test comes first because text.size() - tail.size() would wrap round for a text shorter
// than the tail, and compare() would then throw. An empty tail matches every text. Comparing the
// tail leaves open what kavo printed before the message.
bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// googletest builds a new fixture object for each test, so each test starts in a directory of its
// own that holds just game.prg and no control file.
class ControlCli : public ::testing::Test {
  protected:
    // The program's length of 5 is spelled out because its first byte is zero: built from the bare
    // literal, the string would be empty. The bytes 00 10 are the load address $1000, low byte
    // first, and the other three lie at $1000-$1002, the range the control files below refer to.
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a directory.
        ASSERT_FALSE(dir.path.empty());
        // A load-address file for $1000: LDA #$00, RTS.
        write_file(path("game.prg"), std::string("\x00\x10\xA9\x00\x60", 5));
    }

    void TearDown() override
    {
        // The name is copied before remove() runs, so the failure text can still give it
        // afterwards.
        std::string name = dir.path.string();
        if (!dir.remove())
            ADD_FAILURE() << "could not remove " << name;
    }

    std::string path(const std::string& name) const { return dir.file(name); }

    // Runs kavo game.prg in the test directory, standard input closed.
    RunResult run_kavo() { return run_program(KAVO_BINARY, {"game.prg"}, dir.path); }
    // Runs kavo with the arguments in the test directory.
    RunResult run_kavo(const std::vector<std::string>& arguments)
    {
        return run_program(KAVO_BINARY, arguments, dir.path);
    }

    TempDir dir;
};

TEST_F(ControlCli, MissingControlFile)
{
    RunResult result = run_kavo();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.err,
                          "\nCan't find control file\n"
                          "(looked for game.ct; kavo -c game.prg writes a default.ct to start from)\n"))
        << result.err;
    // No pass may have started: the run has to stop at the missing file.
    EXPECT_EQ(result.err.find("Pass - "), std::string::npos) << result.err;
}

TEST_F(ControlCli, ControlFileThatCannotBeRead)
{
    // A directory in the control file's place exists but cannot be read as a file.
    ASSERT_EQ(mkdir(path("game.ct").c_str(), 0755), 0);
    // The mkdir() above is asserted because without the directory this run would meet a missing
    // control file and give the other message.
    RunResult result = run_kavo();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.err, "\nCan't access control file\n")) << result.err;
    // The file could not be opened for reading at all, so no error count of the reader may follow.
    EXPECT_EQ(result.err.find("errors"), std::string::npos) << result.err;
}

TEST_F(ControlCli, ControlFileWithoutReadPermission)
{
    // Root may open a file of mode 0, so the refusal expected below would not come.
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
    // A default.ct comes from a run with -c; a run that reads a control file must not leave one.
    EXPECT_FALSE(file_exists(path("default.ct")));
}

TEST_F(ControlCli, ControlFileNamedUnderTheOldEightCharacterRuleIsReadWithANote)
{
    // The base name has nine characters, so cutting it to eight gives invaders, the name of the
    // control file written next.
    write_file(path("invaders1.prg"), std::string("\x00\x10\xA9\x00\x60", 5));
    write_file(path("invaders.ct"), "$1000 c\n$1003 end\n");
    RunResult result = run_kavo({"invaders1.prg"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(
        result.err.find("\nNote: invaders1.ct not found, reading invaders.ct (the name cut to 8 characters, "
                        "as before)\n"),
        std::string::npos)
        << result.err;
    // The shortened name serves just to find the control file; the output keeps the full name.
    EXPECT_TRUE(file_exists(path("invaders1.a")));
    EXPECT_FALSE(file_exists(path("invaders.a")));

    // The program's own control file wins, without a note.
    write_file(path("invaders1.ct"), "$1000 c\n$1003 end\n");
    // This text holds no entry, so reading it would end in a missing end statement and exit code
    // 1. The exit code 0 below thus also shows that invaders.ct was passed over.
    write_file(path("invaders.ct"), "broken\n");
    result = run_kavo({"invaders1.prg"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("Note:"), std::string::npos) << result.err;

    // Neither: the message names the new name.
    result = run_kavo({"invaders2.prg"});
    // The program itself does not exist yet, which gives 2, not the 1 of a missing control file.
    EXPECT_EQ(result.exit_code, 2);
    write_file(path("invaders2.prg"), std::string("\x00\x10\xA9\x00\x60", 5));
    // invaders2 is also cut to invaders, so this file has to go or the old rule would find it.
    std::remove(path("invaders.ct").c_str());
    result = run_kavo({"invaders2.prg"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.err,
                          "(looked for invaders2.ct; kavo -c invaders2.prg writes a default.ct to start "
                          "from)\n"))
        << result.err;
}

TEST_F(ControlCli, EntriesOutsideTheProgramAreNamedAndTheRunGoesOn)
{
    // The program lies at $1000-$1002.
    struct Case {
        const char* control;
        // The exact text expected between the program header and the first pass; empty when no
        // entry is outside.
        const char* warnings;
    };
    const Case cases[] = {
        {"$1000 c\n$1003 end\n", ""},
        {"$0f00 b\n$1000 c\n$1003 end\n", "line 1: $0f00 lies outside the program $1000-$1002\n"},
        {"$1000 c\n; the end, too far\n$1010 end\n", "line 3: $1010 lies outside the program $1000-$1002\n"},
        {"$1000 c\n$1003 b\n$1005 end\n", "line 2: $1003 lies outside the program $1000-$1002\n"
                                          "line 3: $1005 lies outside the program $1000-$1002\n"},
        {"  $1000 c, $1002 b\n\t$1003 end\n", ""},
    };
    for (const Case& c : cases) {
        write_file(path("game.ct"), c.control);
        RunResult result = run_kavo();
        EXPECT_EQ(result.exit_code, 0) << c.control << result.err;
        // Cutting at the first pass allows an exact comparison, which also catches a warning too
        // many.
        std::string before_passes = result.err.substr(0, result.err.find("Pass - "));
        EXPECT_EQ(before_passes,
                  std::string("\nProgram: \"game\"     Load:  $1000-$1003  Start: $1000\n\n") + c.warnings)
            << c.control;
        EXPECT_TRUE(file_exists(path("game.a"))) << c.control;
    }

    // A program up to $ffff ends with "$0000 end", which lies inside.
    std::string top = std::string("\x00\xff", 2) + std::string(0xFF, '\xea') + "\x60";
    // 255 NOPs and an RTS make 256 bytes, $ff00-$ffff. The address after them, $10000, is $0000 in
    // 16 bits.
    write_file(path("top.prg"), top);
    write_file(path("top.ct"), "$ff00 c\n$0000 end\n");
    RunResult result = run_kavo({"top.prg"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("outside"), std::string::npos) << result.err;
}

TEST_F(ControlCli, ControlFileOfEndlessLengthIsRefused)
{
    // Should kavo read on without end, timeout stops it after 60 seconds and exits with 124, so
    // the test fails and does not hang.
    std::string timeout = find_on_path("timeout");
    ASSERT_FALSE(timeout.empty()) << "no timeout program (coreutils)";
    // /dev/zero never reports an end of file, so the limit has to act while reading.
    ASSERT_EQ(symlink("/dev/zero", path("game.ct").c_str()), 0);
    RunResult result = run_program(timeout, {"60", KAVO_BINARY, "game.prg"}, dir.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(ends_with(result.err, "\nControl file game.ct is larger than 64 MiB\n")) << result.err;
    EXPECT_EQ(result.err.find("Pass - "), std::string::npos) << result.err;
}

} // namespace
