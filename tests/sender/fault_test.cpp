// The real sender against a simulated remote that injects faults without long
// time-outs: NAKs, cancels, noise around answers, late and missing EOT
// answers, and Ctrl-C typed during a wait.
#include <gtest/gtest.h>

#include "tests/sender/batch_run.h"

namespace {

// n copies of a response name as the console shows them.
std::string repeat(const std::string& shown, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += shown;
    return text;
}

// True when text ends with tail.
bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Faults the batch survives: the console differs from a clean run only where given.
struct SurvivedCase {
    const char* name;
    std::vector<std::string> faults;
    std::string block_2_shows; // the answers shown for block 2 of file A
    const char* log_text;      // an event the remote must have logged
};

// Names a case in failure messages.
void PrintTo(const SurvivedCase& c, std::ostream* os)
{
    *os << c.name;
}

class SurvivedFault : public ::testing::TestWithParam<SurvivedCase> {};

TEST_P(SurvivedFault, BatchGoesThroughIntact)
{
    const SurvivedCase& c = GetParam();
    BatchRun run;
    Bytes a = run.add_file("A", 3000, 1);
    Bytes b = run.add_file("B", 1500, 2);
    std::vector<std::string> options;
    for (const std::string& f : c.faults)
        options.insert(options.end(), {"--fault", f});
    run.start_remote(options);
    run.start_sender({"-b65535", run.src() + "*"});
    ASSERT_EQ(run.finish(), 0) << run.console();
    EXPECT_EQ(run.remote_exit(), 0) << run.remote_log();

    std::string file_a = sent_file_text(run.src() + "A", 3000);
    size_t at = file_a.find("\nBlock 0002  ACK ");
    file_a.replace(at, 17, "\nBlock 0002  " + c.block_2_shows);
    EXPECT_EQ(run.console(), trace_line(-1) + file_a + sent_file_text(run.src() + "B", 1500) +
                                 "\nEnd of Batch.\n\n2 File(s) sent.\n");
    EXPECT_NE(run.remote_log().find(c.log_text), std::string::npos) << run.remote_log();
    EXPECT_EQ(run.received("A"), a);
    EXPECT_EQ(run.received("B"), b);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SurvivedFault,
    ::testing::Values(
        SurvivedCase{"ThreeNaks", {"nak:1:2:3"}, "NAK NAK NAK ACK ", "block 1.2: nak"},
        SurvivedCase{"NineNaks", {"nak:1:2:9"}, repeat("NAK ", 9) + "ACK ", "block 1.2: nak"},
        // Header answers are not shown.
        SurvivedCase{"HeaderNaks", {"nak:1:0:2", "nak:2:0:9"}, "ACK ", "header 2: nak"},
        // A CAN followed by another byte is no cancel; the byte is the answer.
        SurvivedCase{"CanThenAck", {"can-byte:1:2", "can-byte:2:0"}, "ACK ", "block 1.2: crc CAN then ack"},
        // Noise before an answer is dropped, noise after it is emptied before the next answer.
        SurvivedCase{
            "Garbage", {"garbage:1:1", "garbage:1:2", "garbage:1:0"}, "ACK ", "block 1.1: crc ack in noise"}),
    [](const ::testing::TestParamInfo<SurvivedCase>& info) { return std::string(info.param.name); });

// Faults that end the transfer: console tail, exit code 3, no file kept.
struct AbortCase {
    const char* name;
    std::vector<std::string> faults;
    std::string console_tail;
    const char* log_text;
};

// Names a case in failure messages.
void PrintTo(const AbortCase& c, std::ostream* os)
{
    *os << c.name;
}

class AbortingFault : public ::testing::TestWithParam<AbortCase> {};

TEST_P(AbortingFault, TransferEndsWithTwoCans)
{
    const AbortCase& c = GetParam();
    BatchRun run;
    run.add_file("A", 3000, 1);
    std::vector<std::string> options;
    for (const std::string& f : c.faults)
        options.insert(options.end(), {"--fault", f});
    run.start_remote(options);
    run.start_sender({"-b65535", run.src() + "*"});
    ASSERT_EQ(run.finish(), 3) << run.console();
    EXPECT_EQ(run.remote_exit(), 3) << run.remote_log();
    std::string console = run.console();
    EXPECT_TRUE(ends_with(console, c.console_tail)) << console;
    EXPECT_EQ(console.rfind(trace_line(-1) + "Sending: " + run.src() + "A  CRC mode", 0), 0u) << console;
    std::string log = run.remote_log();
    EXPECT_NE(log.find(c.log_text), std::string::npos) << log;
    // The sender's two CAN bytes are the last thing on the line.
    EXPECT_TRUE(ends_with(log, "18 18\nline closed\n")) << log;
    EXPECT_TRUE(folder_names(run.out()).empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, AbortingFault,
                         ::testing::Values(AbortCase{"TenNaks",
                                                     {"nak:1:1:10"},
                                                     "\nBlock 0001  " + repeat("NAK ", 10) +
                                                         "\nToo many errors. Aborting.\n\n^C\n",
                                                     "cancelled by sender"},
                                           AbortCase{"TenHeaderNaks",
                                                     {"nak:1:0:10"},
                                                     "CRC mode\nToo many errors. Aborting.\n\n^C\n",
                                                     "header 1: nak"},
                                           AbortCase{"CanCan",
                                                     {"can-can:1:2"},
                                                     "\nBlock 0002  CAN\nRemote Cancelled.\n\n^C\n",
                                                     "block 1.2: crc cancelled by remote"},
                                           AbortCase{"CanSilence",
                                                     {"can-quiet:1:2"},
                                                     "\nBlock 0002  CAN\nRemote Cancelled.\n\n^C\n",
                                                     "block 1.2: crc single CAN"},
                                           AbortCase{"CanCanOnHeader",
                                                     {"can-can:1:0"},
                                                     "CRC modeCAN\nRemote Cancelled.\n\n^C\n",
                                                     "cancelled by remote"}),
                         [](const ::testing::TestParamInfo<AbortCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(EotAnswers, LateOrMissingAnswersAreShownAndTheNextFileFollows)
{
    struct Case {
        const char* fault;
        const char* shown;
    } cases[] = {{"eot-late:1", "EOT TMO EOT NAK "}, {"eot-none:1", "EOT TMO EOT TMO "}};
    for (const Case& c : cases) {
        BatchRun run;
        Bytes a = run.add_file("A", 100, 1);
        Bytes b = run.add_file("B", 100, 2);
        run.start_remote({"--fault", c.fault});
        run.start_sender({"-b65535", run.src() + "*"});
        ASSERT_EQ(run.finish(), 0) << run.console();
        EXPECT_EQ(run.remote_exit(), 0) << run.remote_log();
        std::string file_a = sent_file_text(run.src() + "A", 100);
        file_a.replace(file_a.find("EOT NAK EOT ACK "), 16, c.shown);
        EXPECT_EQ(run.console(), trace_line(-1) + file_a + sent_file_text(run.src() + "B", 100) +
                                     "\nEnd of Batch.\n\n2 File(s) sent.\n")
            << c.fault;
        EXPECT_EQ(run.received("A"), a) << c.fault;
        EXPECT_EQ(run.received("B"), b) << c.fault;
    }
}

TEST(CtrlC, DuringAWaitTheRemoteGetsExactlyTwoCans)
{
    BatchRun run;
    run.add_file("A", 3000, 1);
    run.start_remote({"--fault", "silent:1:1:100"});
    run.start_sender({"-b65535", run.src() + "*"}, true);
    ASSERT_TRUE(run.wait_for_log("block 1.1: crc no answer", 10000)) << run.remote_log();
    // Another key is swallowed; Ctrl-C ends the transfer.
    run.type("x");
    run.type("\x03");
    ASSERT_EQ(run.finish(20000), 3) << run.console();
    EXPECT_TRUE(ends_with(run.console(), "\nBlock 0001  ^C\n\n^C\n")) << run.console();
    std::string log = run.remote_log();
    EXPECT_TRUE(ends_with(log, "block 1.1: crc no answer\ncancelled by sender\nfile 1: partial A removed\n"
                               "tail 18 18\nline closed\n"))
        << log;
    EXPECT_TRUE(folder_names(run.out()).empty());
}

} // namespace
