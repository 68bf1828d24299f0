// The abort path in a child process: Ctrl-C at the keyboard, or a break signal
// from outside, sends exactly two CAN bytes, restores the serial line and the
// terminal, frees the list, prints "\n^C\n" and ends with exit code 3.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sender/command_line.h"
#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "sender/file_list.h"
#include "tests/sender_platform/test_support.h"

namespace {

// How the child is brought to its end.
enum class Trigger { ctrl_c_key, signal_once, direct_call, signal_twice, signal_unseen };

struct AbortCase {
    const char* name;
    Trigger trigger;
    int signal_number;
    const char* typed;           // keys typed before the trigger
    const char* expected_stdout; // after the trace line
    size_t can_bytes;
};

const AbortCase abort_cases[] = {
    {"ctrl_c", Trigger::ctrl_c_key, 0, "q\x1b[A\x1bOP", "^C\n\n^C\n", 2},
    {"sigint", Trigger::signal_once, SIGINT, "", "^C\n\n^C\n", 2},
    {"sigterm", Trigger::signal_once, SIGTERM, "z", "^C\n\n^C\n", 2},
    {"sighup", Trigger::signal_once, SIGHUP, "", "^C\n\n^C\n", 2},
    {"sigquit", Trigger::signal_once, SIGQUIT, "", "^C\n\n^C\n", 2},
    {"direct", Trigger::direct_call, 0, "", "\n^C\n", 2},
    // A second signal soon after the first still lets the abort cancel the remote.
    {"twice", Trigger::signal_twice, SIGTERM, "", "^C\n\n^C\n", 2},
    // A program that has not looked for two seconds is forced out by the next
    // signal: no CAN can be sent, but the terminal and the line are put back.
    {"forced", Trigger::signal_unseen, SIGTERM, "", "", 0},
};

class AbortTest : public PlatformTest, public ::testing::WithParamInterface<AbortCase> {
  protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(open_pty(&line));
        ASSERT_TRUE(open_pty(&keyboard));
        ASSERT_EQ(tcgetattr(keyboard.slave, &keyboard_before), 0);
        ASSERT_EQ(tcgetattr(line.slave, &line_before), 0);
    }
    void TearDown() override
    {
        PlatformTest::TearDown();
        close_pty(&line);
        close_pty(&keyboard);
    }
    PtyPair line, keyboard;
    termios keyboard_before{}, line_before{};
};

// The child: the list, the port on the pseudo-terminal, then the waits of a transfer.
[[noreturn]] void run_child(const AbortCase& c, const std::string& device, int keyboard_fd, int out_fd,
                            int ready_fd)
{
    dup2(keyboard_fd, STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    setvbuf(stdout, nullptr, _IONBF, 0);
    set_host_serial(nullptr);
    add_file("dir/*.prg", "A.PRG", 10);
    add_file("B.PRG", "B.PRG", 20);
    std::string option = "-d" + device;
    char program[] = "sender";
    char* argv[] = {program, option.data()};
    init_comm(2, argv);
    if (write(ready_fd, "r", 1) != 1)
        _exit(10);
    if (c.trigger == Trigger::direct_call)
        abort_transfer();
    if (c.trigger == Trigger::signal_unseen) {
        for (;;)
            busy_wait(10); // busy, never looking at the keys
    }
    for (;;) {
        poll_break();
        busy_wait(10);
    }
}

// True while a child has not ended; it is not reaped.
bool still_running(pid_t child)
{
    siginfo_t info{};
    return waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

TEST_P(AbortTest, CancelsTheRemoteAndRestoresEverything)
{
    const AbortCase& c = GetParam();
    int out_pipe[2], ready_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    ASSERT_EQ(pipe(ready_pipe), 0);
    fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out_pipe[0]);
        close(ready_pipe[0]);
        run_child(c, line.slave_path, keyboard.slave, out_pipe[1], ready_pipe[1]);
    }
    close(out_pipe[1]);
    close(ready_pipe[1]);
    char ready = 0;
    ASSERT_EQ(read(ready_pipe[0], &ready, 1), 1);

    // While the handler is installed, the child's terminal has break handling off.
    if (c.trigger != Trigger::direct_call) {
        termios during{};
        tcgetattr(keyboard.slave, &during);
        EXPECT_EQ(during.c_lflag & (ISIG | ICANON | ECHO), 0u);
    }

    if (*c.typed != '\0')
        write_all(keyboard.master, c.typed, strlen(c.typed));
    if (c.trigger == Trigger::ctrl_c_key)
        write_all(keyboard.master, "\x03", 1);
    if (c.trigger == Trigger::signal_once)
        kill(child, c.signal_number);
    if (c.trigger == Trigger::signal_twice) {
        kill(child, c.signal_number);
        usleep(1000);
        kill(child, c.signal_number);
    }
    if (c.trigger == Trigger::signal_unseen) {
        // The two seconds count from when the first signal reached the
        // child, which a loaded machine may run only later: the next signal
        // is sent again until one comes late enough to force it out.
        kill(child, c.signal_number);
        usleep(2200000);
        for (int tries = 0; tries < 100 && still_running(child); ++tries) {
            kill(child, c.signal_number);
            usleep(200000);
        }
        if (still_running(child)) {
            ADD_FAILURE() << "no later signal forced the child out";
            kill(child, SIGKILL);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);

    std::string out;
    char buffer[256];
    ssize_t got;
    while ((got = read(out_pipe[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(got));
    close(out_pipe[0]);
    close(ready_pipe[0]);
    const std::string trace = "init_comm -> port = 03f8, baud = 9600, IRQ = 0010\n";
    EXPECT_EQ(out, trace + c.expected_stdout);

    std::vector<uint8_t> sent = read_master(line.master, 100);
    EXPECT_EQ(sent, std::vector<uint8_t>(c.can_bytes, 0x18));

    termios keyboard_after{}, line_after{};
    tcgetattr(keyboard.slave, &keyboard_after);
    tcgetattr(line.slave, &line_after);
    EXPECT_EQ(keyboard_after.c_lflag, keyboard_before.c_lflag);
    EXPECT_EQ(keyboard_after.c_iflag, keyboard_before.c_iflag);
    EXPECT_EQ(line_after.c_lflag, line_before.c_lflag);
    EXPECT_EQ(line_after.c_iflag, line_before.c_iflag);
    EXPECT_EQ(line_after.c_oflag, line_before.c_oflag);
    EXPECT_EQ(line_after.c_cflag, line_before.c_cflag);
}

INSTANTIATE_TEST_SUITE_P(Paths, AbortTest, ::testing::ValuesIn(abort_cases),
                         [](const ::testing::TestParamInfo<AbortCase>& info) {
                             return std::string(info.param.name);
                         });

// A line that takes no more bytes (its reader stopped): a block goes out
// into a pseudo-terminal that nobody reads, at the full rate with no pause.
[[noreturn]] void run_stuck_child(const std::string& device, int out_fd, int ready_fd)
{
    dup2(out_fd, STDOUT_FILENO);
    setvbuf(stdout, nullptr, _IONBF, 0);
    set_host_serial(nullptr);
    add_file("A.PRG", "A.PRG", 10);
    std::string option = "-d" + device;
    char program[] = "sender", rate[] = "-b65535", pause[] = "--pause=0";
    char* argv[] = {program, option.data(), rate, pause};
    init_comm(4, argv);
    if (write(ready_fd, "r", 1) != 1)
        _exit(10);
    static uint8_t block[60000];
    for (;;)
        send_block(block, sizeof block);
}

struct StuckCase {
    const char* name;
    int signal_after_ms; // 0: no signal
    const char* expected_stdout;
    int64_t least_ms, most_ms; // how long the child runs after it is ready
};

class StuckLine : public PlatformTest, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(StuckLine, TimesOutOrTakesTheSignalInsteadOfHanging)
{
    const StuckCase& c = GetParam();
    PtyPair line;
    ASSERT_TRUE(open_pty(&line));
    int out_pipe[2], ready_pipe[2];
    ASSERT_EQ(pipe(out_pipe), 0);
    ASSERT_EQ(pipe(ready_pipe), 0);
    fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out_pipe[0]);
        close(ready_pipe[0]);
        run_stuck_child(line.slave_path, out_pipe[1], ready_pipe[1]);
    }
    close(out_pipe[1]);
    close(ready_pipe[1]);
    char ready = 0;
    ASSERT_EQ(read(ready_pipe[0], &ready, 1), 1);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (c.signal_after_ms > 0) {
        usleep(useconds_t(c.signal_after_ms) * 1000);
        kill(child, SIGTERM);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    clock_gettime(CLOCK_MONOTONIC, &end);
    int64_t ran_ms = (end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_GE(ran_ms, c.least_ms);
    EXPECT_LE(ran_ms, c.most_ms);
    std::string out;
    char buffer[256];
    ssize_t got;
    while ((got = read(out_pipe[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(got));
    close(out_pipe[0]);
    close(ready_pipe[0]);
    EXPECT_EQ(out, "init_comm -> port = 03f8, baud = -1, IRQ = 0010\n" + std::string(c.expected_stdout));
    close_pty(&line);
}

// The pseudo-terminal holds about 20 KB, less than two seconds at 115200
// bit/s; after that a byte waits ten seconds before the transfer times out.
// A signal five seconds in, long after the line stopped, is acted on at once.
const StuckCase stuck_cases[] = {
    {"time_out", 0, "\nTime-Out. Aborting.\n\n^C\n", 10000, 40000},
    {"signal", 5000, "^C\n\n^C\n", 5000, 9000},
};

INSTANTIATE_TEST_SUITE_P(Cases, StuckLine, ::testing::ValuesIn(stuck_cases),
                         [](const ::testing::TestParamInfo<StuckCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(PlatformTest, AbortFreesTheList)
{
    EXPECT_EXIT(
        {
            add_file("x/*", "N1", 1);
            setup_comm(0x3F8, 0x10, 9600, "");
            atexit([] {
                if (file_count == 0 && file_list == nullptr && !fake_device.is_open)
                    fprintf(stderr, "clean");
            });
            abort_transfer();
        },
        ::testing::ExitedWithCode(3), "^clean$");
}

} // namespace
