// The tick count with a substituted clock, elapsed time across midnight, the
// busy-wait pause, and keys read from a pseudo-terminal on standard input.
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "tests/sender_platform/test_support.h"

namespace {

// Checks the driver's timing and keyboard calls, partly under simulated time and partly on real
// descriptors. The tick tests install test_clock, which hands out clock_now_us and then moves it
// on by clock_step_us, so both globals are set before the first reading. The pause test measures
// real time instead. The keyboard tests put a pseudo-terminal in place of standard input, write
// keys to its master end and compare what key_waiting and read_key report. The last test does the
// same with a pipe that has ended.
int64_t clock_now_us = 0;
int64_t clock_step_us = 0;

// A clock that stands still, or moves on by clock_step_us at every reading.
int64_t test_clock()
{
    // Saved before the wrap below, so 86400999999 is returned whole once; the stored time then
    // drops to 999999.
    int64_t now = clock_now_us;
    clock_now_us += clock_step_us;
    if (clock_now_us >= 86400000000)
        clock_now_us -= 86400000000; // the next day begins
    return now;
}

struct TickCase {
    int64_t microseconds;
    uint32_t ticks;
};

// The values fit microseconds * 1573040 / 86400000000, rounded down. Noon is exactly half a day's
// ticks, 786520, where 1193182 / 65536 ticks a second would give 786521.
const TickCase tick_cases[] = {
    {0, 0},
    {54925, 0}, // just under one tick
    {54926, 1},
    {1000000, 18},
    {3600000000, 65543},
    {43200000000, 786520},
    {86399999999, 1573039}, // the last tick of the day
    {86400999999, 1573039}, // a leap second stays on it
};

class TickTest : public PlatformTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(TickTest, TicksSinceMidnightAtTheBiosRate)
{
    set_midnight_clock(test_clock);
    clock_now_us = GetParam().microseconds;
    clock_step_us = 0;
    EXPECT_EQ(read_ticks(), GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Table, TickTest, ::testing::ValuesIn(tick_cases));

TEST(ElapsedTicks, CountedAcrossMidnight)
{
    EXPECT_EQ(elapsed_ticks(100, 154), 54);
    EXPECT_EQ(elapsed_ticks(5, 5), 0);
    // 10 ticks are left before midnight and 44 follow it, which makes 54.
    EXPECT_EQ(elapsed_ticks(ticks_per_day - 10, 44), 54);
    EXPECT_EQ(elapsed_ticks(ticks_per_day - 1, 0), 1);
    EXPECT_EQ(ticks_per_day, 1573040u);
}

// A timed wait as the protocol runs it: ticks of a period against seconds * 18.
int64_t wait_length_us(int64_t start_us, int16_t seconds)
{
    clock_now_us = start_us;
    // A step of 10 ms is shorter than a tick of about 55 ms, so the loop cannot jump over a tick.
    clock_step_us = 10000;
    int64_t readings = 0;
    uint32_t start = read_ticks();
    while (elapsed_ticks(start, read_ticks()) < seconds * ticks_per_second)
        readings++;
    // The reading that ends the loop is not counted inside it, hence the + 1.
    return (readings + 1) * clock_step_us;
}

TEST_F(PlatformTest, TimedWaitsEndAfterTheirTicksAlsoOverMidnight)
{
    set_midnight_clock(test_clock);
    struct WaitCase {
        int64_t start_us;
        int16_t seconds;
    };
    // The second row of starts runs over midnight. From 86399990000 the very next reading is
    // already 0.
    const WaitCase waits[] = {
        {36000000000, 20}, {36000000000, 3},  {36000000000, 6},
        {86398000000, 3},  {86399990000, 20}, {86399000000, 6},
    };
    for (const WaitCase& w : waits) {
        SCOPED_TRACE(std::to_string(w.start_us) + " us, " + std::to_string(w.seconds) + " s");
        int64_t length = wait_length_us(w.start_us, w.seconds);
        // 3 s means 54 ticks, which last about 2.966 s. The margin of 80 ms covers a start
        // anywhere within a tick plus one step of the clock.
        double expected = w.seconds * 18 * 65536.0 / 1193182.0 * 1e6;
        EXPECT_GT(length, expected - 80000);
        EXPECT_LT(length, expected + 80000);
    }
}

int64_t monotonic_us()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

TEST(BusyWait, PausesNTimesNMicroseconds)
{
    int64_t start = monotonic_us();
    busy_wait(0);
    busy_wait(-30);
    int64_t none = monotonic_us() - start;
    EXPECT_LT(none, 20000);
    start = monotonic_us();
    busy_wait(30);
    // 30 times 30 microseconds is 900. Only a lower bound is checked, since a loaded machine can
    // stretch the pause.
    EXPECT_GE(monotonic_us() - start, 900);
    start = monotonic_us();
    busy_wait(100);
    EXPECT_GE(monotonic_us() - start, 10000);
}

// Standard input replaced by a pseudo-terminal for one test.
class KeyboardTest : public PlatformTest {
  protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(open_pty(&pty));
        // Keeps the runner's own input open, because dup2 closes what descriptor 0 referred to.
        saved_stdin = dup(STDIN_FILENO);
        dup2(pty.slave, STDIN_FILENO);
        ASSERT_EQ(tcgetattr(pty.slave, &original), 0);
    }
    void TearDown() override
    {
        PlatformTest::TearDown();
        dup2(saved_stdin, STDIN_FILENO);
        close(saved_stdin);
        close_pty(&pty);
    }
    void type(const std::string& keys) { write_all(pty.master, keys.data(), keys.size()); }
    // The next key, waiting up to one second for it to be reported.
    int next_key()
    {
        for (int i = 0; i < 100 && !key_waiting(); i++)
            usleep(10000);
        // 1000 marks a timeout; no test here expects it as a key.
        return key_waiting() ? read_key() : 1000;
    }
    PtyPair pty;
    int saved_stdin = -1;
    termios original{};
};

TEST_F(KeyboardTest, KeysAreReadWithoutEchoAndWithoutWaiting)
{
    EXPECT_EQ(key_waiting(), 0);
    type("a");
    EXPECT_EQ(next_key(), 'a');
    EXPECT_EQ(key_waiting(), 0);
    type("\xff");
    EXPECT_EQ(next_key(), 0);
    type("\r");
    EXPECT_EQ(next_key(), '\r');
    EXPECT_TRUE(read_master(pty.master, 50).empty()); // nothing echoed
    termios during{};
    tcgetattr(pty.slave, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u); // break handling is off only while the handler is installed
}

// Extended keys are expected as negative numbers, plain characters as their own code.
struct KeyCase {
    const char* typed;
    std::vector<int> keys;
};

// A sequence must end at its last byte: in "\x1b[5~x" the x is still a key of its own. A lone
// escape is reported as 0x1B.
const KeyCase key_cases[] = {
    {"\x1b[A", {-0x48}},    {"\x1b[B", {-0x50}},   {"\x1b[C", {-0x4D}},       {"\x1b[D", {-0x4B}},
    {"\x1bOA", {-0x48}},    {"\x1bOP", {-0x3B}},   {"\x1bOS", {-0x3E}},       {"\x1b[15~", {-0x3F}},
    {"\x1b[21~", {-0x44}},  {"\x1b[24~", {-0x86}}, {"\x1b[3~", {-0x53}},      {"\x1b[5~x", {-0x49, 'x'}},
    {"\x1b[1;5C", {-0x4D}}, {"\x1b[[B", {-0x3C}},  {"\x1b[Hw", {-0x47, 'w'}}, {"\x1b", {0x1B}},
    {"\x1bq", {0x1B, 'q'}},
};

class ExtendedKeyTest : public KeyboardTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ExtendedKeyTest, EscapeSequencesAreReadWhole)
{
    type(GetParam().typed);
    for (int key : GetParam().keys)
        EXPECT_EQ(next_key(), key);
    // No byte of a sequence may be left over as a key.
    EXPECT_EQ(key_waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ExtendedKeyTest, ::testing::ValuesIn(key_cases));

TEST_F(KeyboardTest, OtherKeysAreSwallowedByTheBreakPoll)
{
    type("x\x1b[Ay\x1b[17~");
    usleep(20000);
    // Ten bytes were typed, making four keys, so ten polls are enough even at one byte each.
    for (int i = 0; i < 10; i++)
        poll_break();
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(KeyboardTest, BreakHandlingIsOffWhileTheHandlerIsInstalledAndRestoredAfter)
{
    setup_comm(0x3F8, 0x10, 9600, "");
    termios during{};
    tcgetattr(pty.slave, &during);
    EXPECT_EQ(during.c_lflag & (ISIG | ICANON | ECHO), 0u);
    // With ISIG set the terminal would take byte 3 as the interrupt character and it would not
    // arrive as a key.
    type("\x03");
    EXPECT_EQ(next_key(), 3);
    restore_comm();
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, original.c_lflag);
    EXPECT_EQ(after.c_iflag, original.c_iflag);
}

TEST_F(PlatformTest, KeyboardOnAnEndedInputReportsNoKey)
{
    int saved = dup(STDIN_FILENO);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    write(pipe_ends[1], "k", 1);
    // Without this close the pipe would be empty but not ended.
    close(pipe_ends[1]);
    dup2(pipe_ends[0], STDIN_FILENO);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 'k');
    EXPECT_EQ(key_waiting(), 0);
    // Asked twice, because an ended input stays readable and must go on counting as no key.
    EXPECT_EQ(key_waiting(), 0);
    dup2(saved, STDIN_FILENO);
    close(saved);
    close(pipe_ends[0]);
}

} // namespace
