// The real sender's timing against the simulated remote: a file that shrinks
// while it is sent, Ctrl-C and break signals in the middle of a slow block,
// a Ctrl-C within a long pause after a byte, batches with the pause after each
// byte turned off, and the progress line on a terminal's standard error.
// Latency checks carry generous margins (ten times the goal) so that a loaded
// machine cannot fail them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "tests/sender/batch_run.h"

namespace {

int64_t now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Breaks a run (Ctrl-C typed, or a signal) and expects it to end with exit
// code 3 within limit_ms.
void expect_break_acted_on(BatchRun& run, int signal_number, int64_t limit_ms)
{
    int64_t sent_at = now_ms();
    if (signal_number == 0)
        run.type("\x03");
    else
        kill(run.sender_pid(), signal_number);
    int code = -1;
    ASSERT_TRUE(wait_until([&] { return run.sender_ended(code); }, 20000));
    int64_t took = now_ms() - sent_at;
    EXPECT_EQ(code, 3);
    EXPECT_LT(took, limit_ms) << "acted on after " << took << " ms";
}

TEST(ShrinkingFile, AbortsInsteadOfSendingAShortFileAsComplete)
{
    BatchRun run;
    run.add_file("A.BIN", 100000, 1);
    run.start_remote();
    run.start_sender({"-b65535", run.src() + "*"});
    // Once the first block is in, the file loses most of its bytes.
    ASSERT_TRUE(run.wait_for_log("block 1.1", 30000)) << run.remote_log();
    ASSERT_EQ(truncate((run.src() + "A.BIN").c_str(), 2000), 0);
    ASSERT_EQ(run.finish(), 3) << run.console();
    EXPECT_TRUE(ends_with(run.console(), "\nFile changed while it was sent. Aborting.\n\n^C\n"))
        << run.console();
    EXPECT_EQ(run.console().find("File(s) sent"), std::string::npos) << run.console();
    EXPECT_NE(run.remote_log().find("tail 18 18"), std::string::npos) << run.remote_log();
    EXPECT_TRUE(folder_names(run.out()).empty());
}

// How a transfer is interrupted in the middle of a block.
struct BreakCase {
    const char* name;
    int signal_number; // 0: Ctrl-C typed on standard input
};

class MidBlockBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(MidBlockBreak, IsActedOnWithinASecondAt1200BitPerSecond)
{
    const BreakCase& c = GetParam();
    BatchRun run;
    run.add_file("A.BIN", 3000, 1);
    run.start_remote();
    run.start_sender({"-b1200", run.src() + "*"}, c.signal_number == 0);
    // A block takes 8.6 s at 1200 bit/s: half a second after the header's
    // answer the first block is well under way.
    ASSERT_TRUE(run.wait_for_log("header 1: A.BIN", 30000)) << run.remote_log();
    usleep(500000);
    expect_break_acted_on(run, c.signal_number, 1000);
    EXPECT_TRUE(ends_with(run.console(), "\nBlock 0001  ^C\n\n^C\n")) << run.console();
    run.finish();
}

INSTANTIATE_TEST_SUITE_P(Breaks, MidBlockBreak,
                         ::testing::Values(BreakCase{"ctrl_c", 0}, BreakCase{"sigterm", SIGTERM},
                                           BreakCase{"sigquit", SIGQUIT}, BreakCase{"sigint", SIGINT}),
                         [](const ::testing::TestParamInfo<BreakCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(LongPause, CtrlCIsActedOnWithinThePause)
{
    BatchRun run;
    run.add_file("A.BIN", 3000, 1);
    run.start_remote();
    // A second after every byte: the header block alone would take two minutes.
    run.start_sender({"-b115200", "--pause=1000000", run.src() + "*"}, true);
    ASSERT_TRUE(wait_until([&] { return run.console().find("CRC mode") != std::string::npos; }, 30000))
        << run.console();
    usleep(300000);
    expect_break_acted_on(run, 0, 500);
    EXPECT_TRUE(ends_with(run.console(), "CRC mode^C\n\n^C\n")) << run.console();
    run.finish();
}

TEST(NoPause, BatchArrivesIntactAtTheFullLineRate)
{
    BatchRun run;
    const std::vector<std::pair<std::string, size_t>> files = {
        {"A.PRG", 1}, {"B.PRG", 1024}, {"C.PRG", 5000}, {"D.PRG", 20480}};
    std::vector<Bytes> contents;
    for (const auto& [name, size] : files)
        contents.push_back(run.add_file(name, size, unsigned(size)));
    run.start_remote({"--quick"});
    run.start_sender({"-b115200", "--pause=0", run.src() + "*"});
    ASSERT_EQ(run.finish(), 0) << run.console();
    std::string expected = trace_line(-1);
    for (const auto& [name, size] : files)
        expected += sent_file_text(run.src() + name, size);
    EXPECT_EQ(run.console(), expected + "\nEnd of Batch.\n\n4 File(s) sent.\n");
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(run.received(files[i].first), contents[i]) << files[i].first;
}

// Reads what a terminal's master side has until the program ends.
std::string read_terminal_until(int master, BatchRun& run, int& code)
{
    std::string text;
    int64_t deadline = now_ms() + 60000;
    bool ended = false;
    while (now_ms() < deadline) {
        char buffer[512];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, size_t(got));
            continue;
        }
        if (ended)
            break;
        ended = run.sender_ended(code);
        usleep(20000);
    }
    return text;
}

TEST(ProgressLine, IsDrawnInPlaceOnATerminalAndNeverElsewhere)
{
    BatchRun run;
    run.add_file("BIG.BIN", 6000, 1);
    run.start_remote();
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    run.start_sender_errors_to({"-b9600", run.src() + "*"}, name);
    int code = -1;
    std::string errors = read_terminal_until(master, run, code);
    close(master);
    close(slave);
    EXPECT_EQ(code, 0) << run.console();
    // The console text on standard output stays exactly as without a terminal.
    EXPECT_EQ(run.console(), trace_line(9600) + sent_file_text(run.src() + "BIG.BIN", 6000) +
                                 "\nEnd of Batch.\n\n1 File(s) sent.\n");
    EXPECT_NE(errors.find("\rBIG.BIN  1024 of 6000 bytes  17%"), std::string::npos) << errors;
    EXPECT_NE(errors.find("\rBIG.BIN  6000 of 6000 bytes  100%"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" B/s  0:0"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" left\x1b[K"), std::string::npos) << errors;
    run.finish();

    // With standard error in a file, only the line in use is written there.
    BatchRun plain;
    plain.add_file("BIG.BIN", 6000, 1);
    plain.start_remote();
    plain.start_sender({"-b9600", plain.src() + "*"});
    ASSERT_EQ(plain.finish(), 0) << plain.console();
    EXPECT_EQ(plain.errors(), "Line: " + plain.line() + " at 9600 bit/s\n");
}

} // namespace
