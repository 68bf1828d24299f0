// kavo run from the command line over a fixture program whose every referenced
// address lies outside it: the equates file lists them all, byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct KavoRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs kavo with the arguments in dir, standard output and error caught in files.
KavoRun run_kavo(const fs::path& dir, std::vector<std::string> args)
{
    fs::path out = dir / "stdout.txt";
    fs::path err = dir / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(126);
        std::vector<char*> argv;
        static char program[] = KAVO_PROGRAM;
        argv.push_back(program);
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    KavoRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

class EquatesFromCommandLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kavo-equates-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::path data = fs::path(KIT_SOURCE_DIR) / "tests" / "data" / "symbols_equates";
        for (const char* name : {"calls.prg", "calls.ct", "calls.sym"})
            fs::copy_file(data / name, dir / name);
        expected = read_file(data / "calls.lb");
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string expected;
};

TEST_F(EquatesFromCommandLine, LbFileListsEveryReferencedAddress)
{
    KavoRun run = run_kavo(dir, {"-ycalls.sym", "calls.prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Pass - 1 - Building symbol table.\n"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("$1000-$101b\r$101c-$101d\r\n$1000-$101b\r$101c-$101d\r\n"), std::string::npos)
        << run.out;
    ASSERT_TRUE(fs::exists(dir / "calls.lb"));
    EXPECT_EQ(read_file(dir / "calls.lb"), expected);
}

TEST_F(EquatesFromCommandLine, ConsoleOutputEndsWithTheEquates)
{
    KavoRun run = run_kavo(dir, {"-p", "-ycalls.sym", "calls.prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir / "calls.lb"));
    ASSERT_GE(run.out.size(), expected.size());
    EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected);
}

TEST_F(EquatesFromCommandLine, UncreatableLbFileGoesToStandardOutput)
{
    // A directory in the file's place keeps the file from being created.
    fs::create_directory(dir / "calls.lb");
    KavoRun run = run_kavo(dir, {"-ycalls.sym", "calls.prg"});
    EXPECT_EQ(run.exit_code, 4) << run.err;
    EXPECT_NE(run.err.find("calls.lb"), std::string::npos) << run.err;
    ASSERT_GE(run.out.size(), expected.size());
    EXPECT_EQ(run.out.substr(run.out.size() - expected.size()), expected);
}

} // namespace
