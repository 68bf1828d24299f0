// The control file reached from kavo's command line: the built binary run in a
// fresh directory with a small program and control files, checking messages and exit codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct RunResult {
    int exit_code;
    std::string out;
    std::string err;
};

std::string read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& name, const std::string& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

bool exists(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class ControlCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kavo_control_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // A load-address file for $1000: LDA #$00, RTS.
        write_file(path("game.prg"), std::string("\x00\x10\xA9\x00\x60", 5));
    }

    void TearDown() override
    {
        std::string command = "rm -rf '" + dir + "'";
        if (std::system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << dir;
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Runs kavo game.prg in the test directory, standard input closed.
    RunResult run_kavo()
    {
        std::string out_name = path("stdout.txt");
        std::string err_name = path("stderr.txt");
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            int in = open("/dev/null", O_RDONLY);
            int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0)
                _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execl(KAVO_BINARY, "kavo", "game.prg", static_cast<char*>(nullptr));
            _exit(127);
        }
        RunResult result{-1, {}, {}};
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exit_code = WEXITSTATUS(status);
        result.out = read_file(out_name);
        result.err = read_file(err_name);
        return result;
    }

    std::string dir;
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
    EXPECT_TRUE(ends_with(result.err,
                          "Bad skip type in line 1\n"
                          "$2000-$0fff c        :   2: Reversal\n"
                          "$1003-$ffff <>       :   4: Byte count must be even\n"
                          "Error...No end statement\n"
                          "\n4 errors\n"))
        << result.err;
    // The run ends before the symbol-table pass: nothing is written.
    EXPECT_EQ(result.err.find("Pass - "), std::string::npos) << result.err;
    EXPECT_FALSE(exists(path("game.a")));
    EXPECT_FALSE(exists(path("game.lb")));
    EXPECT_FALSE(exists(path("default.ct")));
}

TEST_F(ControlCli, CleanControlFileGoesOnToTheLaterPasses)
{
    write_file(path("game.ct"), "$1000 c\n$1003 end\n");
    RunResult result = run_kavo();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err.find("control file"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("errors"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Pass - 1 - Building symbol table.\n"), std::string::npos) << result.err;
    EXPECT_FALSE(exists(path("default.ct")));
}

} // namespace
