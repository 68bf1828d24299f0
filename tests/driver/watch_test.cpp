// kavo --check --watch driven as an editor drives it: the source and an
// included file written in place, a new file renamed over the old one, the
// source gone for a moment; one verdict line a change, read back from
// standard error, nothing done while nothing changes, and a signal that ends
// the loop with exit code 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// How long a verdict may take to come; far beyond the quiet time and a check,
// so that a loaded machine does not fail the test.
constexpr int verdict_wait_seconds = 20;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

ino_t inode_of(const fs::path& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// One kavo process with its standard error on a pipe, read a line at a time.
class Watcher {
  public:
    Watcher(const fs::path& dir, const std::vector<std::string>& arguments)
    {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(pipe_fds[1], 2);
            std::vector<char*> argv = {const_cast<char*>(KAVO_BINARY)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(KAVO_BINARY, argv.data());
            _exit(127);
        }
        close(pipe_fds[1]);
        fd_ = pipe_fds[0];
    }

    ~Watcher()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            close(fd_);
    }

    pid_t pid() const { return pid_; }

    // The next line of standard error; false when none came within seconds
    // (0: only a line already there) or the stream ended.
    bool next_line(std::string& line, int seconds = verdict_wait_seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready = {fd_, POLLIN, 0};
            if (poll(&ready, 1, int(std::max<int64_t>(0, left.count()))) <= 0)
                return false;
            char piece[4096];
            ssize_t count = read(fd_, piece, sizeof piece);
            if (count <= 0)
                return false;
            buffer_.append(piece, size_t(count));
        }
    }

    // The text of the next verdict line, after its time of day; "" when none came.
    std::string next_verdict(int seconds = verdict_wait_seconds)
    {
        static const std::regex timed("([0-2][0-9]:[0-5][0-9]:[0-6][0-9]) (.+)");
        std::string line;
        if (!next_line(line, seconds))
            return "";
        std::smatch match;
        EXPECT_TRUE(std::regex_match(line, match, timed)) << line;
        return std::regex_match(line, match, timed) ? match[2].str() : line;
    }

    // Reads up to the line that starts the checks.
    bool skip_to_checks()
    {
        std::string line;
        while (next_line(line))
            if (line == "Pass - 1 - Verifying.")
                return true;
        return false;
    }

    // Sends the signal and waits for the end; the exit code, -1 when it did not exit normally.
    int stop(int signal, std::string* rest)
    {
        kill(pid_, signal);
        std::string line;
        while (next_line(line))
            *rest += line + "\n";
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

// The count of times a process has given up the processor of its own accord.
long voluntary_switches(pid_t pid)
{
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("voluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : std::stol(status.substr(at + 24));
}

class WatchCli : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
            fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
        RunResult run = run_program(KAVO_BINARY, {"-ydemo.sym", "demo.prg"}, dir.path.string());
        ASSERT_EQ(run.exit_code, 0) << run.err;
        source = read_file(dir.path / "demo.a");
        equates = read_file(dir.path / "demo.lb");
    }

    // Writes a new file beside the old one and renames it over it, as many editors save.
    void save_by_rename(const std::string& name, const std::string& text)
    {
        write_file(dir.path / (name + ".new"), text);
        fs::rename(dir.path / (name + ".new"), dir.path / name);
    }

    TempDir dir;
    std::string source;
    std::string equates;
};

TEST_F(WatchCli, OneVerdictForEachWayOfSaving)
{
    Watcher kavo(dir.path, {"--check", "--watch", "demo.prg"});
    ASSERT_TRUE(kavo.skip_to_checks());
    std::string verified = kavo.next_verdict();
    ASSERT_EQ(verified.rfind("Verified: ", 0), 0u) << verified;

    // Written in place, as an editor that keeps the file does.
    fs::path file = dir.path / "demo.a";
    ino_t inode = inode_of(file);
    std::string changed = replaced(source, "lda #$00", "lda #$01");
    write_file(file, changed);
    ASSERT_EQ(inode_of(file), inode);
    std::string verdict = kavo.next_verdict();
    EXPECT_EQ(verdict.rfind("Verify: first difference at $c00a (demo.a:", 0), 0u) << verdict;
    EXPECT_TRUE(contains(verdict, "): source $01, program $00")) << verdict;

    // A new file renamed over the old one.
    save_by_rename("demo.a", source);
    ASSERT_NE(inode_of(file), inode);
    EXPECT_EQ(kavo.next_verdict(), verified);

    // An included file, in place and then renamed.
    write_file(dir.path / "demo.lb", replaced(equates, "= $00fb", "= $00fd"));
    verdict = kavo.next_verdict();
    EXPECT_EQ(verdict.rfind("Verify: first difference at $", 0), 0u) << verdict;
    save_by_rename("demo.lb", equates);
    EXPECT_EQ(kavo.next_verdict(), verified);

    // Gone for a moment: no verdict while it is missing, one when it is back.
    fs::rename(file, dir.path / "demo.a~");
    std::string line;
    EXPECT_FALSE(kavo.next_line(line, 1)) << line;
    write_file(file, changed);
    fs::remove(dir.path / "demo.a~");
    verdict = kavo.next_verdict();
    EXPECT_EQ(verdict.rfind("Verify: first difference at $c00a", 0), 0u) << verdict;

    // An included file gone for a moment is waited for as well.
    fs::rename(dir.path / "demo.lb", dir.path / "demo.lb~");
    EXPECT_FALSE(kavo.next_line(line, 0)) << line;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::rename(dir.path / "demo.lb~", dir.path / "demo.lb");
    verdict = kavo.next_verdict();
    EXPECT_EQ(verdict.rfind("Verify: first difference at $c00a", 0), 0u) << verdict;

    // Nothing changes: the process stays blocked and does not wake up. It may
    // still be finishing the last check when the verdict arrives, so the count
    // is taken once it has held still for a moment (a busy machine may delay that).
    long before = voluntary_switches(kavo.pid());
    for (int tries = 0; tries < 20; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        long now = voluntary_switches(kavo.pid());
        if (now == before)
            break;
        before = now;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(voluntary_switches(kavo.pid()), before);
    // Other files in the folder are no change of the source.
    write_file(dir.path / "notes.txt", "not a source file\n");
    EXPECT_FALSE(kavo.next_line(line, 1)) << line;

    std::string rest;
    EXPECT_EQ(kavo.stop(SIGTERM, &rest), 0);
    EXPECT_EQ(rest, "");
}

TEST_F(WatchCli, CtrlCEndsAfterTheLastVerdictWithLabelsWritten)
{
    Watcher kavo(dir.path, {"--check", "--watch", "--labels", "demo.prg"});
    ASSERT_TRUE(kavo.skip_to_checks());
    ASSERT_EQ(kavo.next_verdict().rfind("Verified: ", 0), 0u);
    EXPECT_TRUE(contains(read_file(dir.path / "demo.vs"), "al C:c094 .zc094\n"));

    // A name given by hand reaches the label file with the next verdict.
    std::string renamed = source;
    for (size_t at = renamed.find("zc094"); at != std::string::npos; at = renamed.find("zc094", at))
        renamed.replace(at, 5, "print_inline");
    save_by_rename("demo.a", renamed);
    ASSERT_EQ(kavo.next_verdict().rfind("Verified: ", 0), 0u);
    std::string labels = read_file(dir.path / "demo.vs");
    EXPECT_TRUE(contains(labels, "al C:c094 .print_inline\n")) << labels;
    EXPECT_FALSE(contains(labels, "zc094")) << labels;

    std::string rest;
    EXPECT_EQ(kavo.stop(SIGINT, &rest), 0);
    EXPECT_EQ(rest, "");
}

TEST_F(WatchCli, SourceBehindASymbolicLinkIsWatchedWhereItLies)
{
    fs::create_directory(dir.path / "work");
    fs::rename(dir.path / "demo.a", dir.path / "work" / "demo.a");
    fs::create_symlink("work/demo.a", dir.path / "demo.a");
    Watcher kavo(dir.path, {"--check", "--watch", "demo.prg"});
    ASSERT_TRUE(kavo.skip_to_checks());
    ASSERT_EQ(kavo.next_verdict().rfind("Verified: ", 0), 0u);
    save_by_rename("work/demo.a", replaced(source, "lda #$00", "lda #$01"));
    std::string verdict = kavo.next_verdict();
    EXPECT_EQ(verdict.rfind("Verify: first difference at $c00a", 0), 0u) << verdict;
    std::string rest;
    EXPECT_EQ(kavo.stop(SIGTERM, &rest), 0);
}

TEST_F(WatchCli, WatchNeedsCheck)
{
    RunResult run = run_program(KAVO_BINARY, {"--watch", "demo.prg"}, dir.path.string());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, std::string("Option --watch needs --check\n") + kavo_usage_text);
    for (const char* option : {"--watch=1", "--labels=yes"}) {
        run = run_program(KAVO_BINARY, {"--check", option, "demo.prg"}, dir.path.string());
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, std::string("Option ") + option + " takes no value\n" + kavo_usage_text);
    }
}

} // namespace
