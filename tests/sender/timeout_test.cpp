// The real sender's time-outs against a simulated remote that stays silent,
// run for real: an unanswered data block (6 s, retried), an unanswered header
// (3 s, fatal) and a remote that never answers at all (20 s).
#include <gtest/gtest.h>

#include "tests/sender/batch_run.h"

namespace {

// True when text ends with tail.
bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(TimeOut, UnansweredDataBlockIsSentAgainAfterSixSeconds)
{
    BatchRun run;
    Bytes a = run.add_file("A", 1500, 1);
    run.start_remote({"--fault", "silent:1:1:1"});
    run.start_sender({"-b65535", run.src() + "*"});
    ASSERT_EQ(run.finish(), 0) << run.console();
    std::string expected = sent_file_text(run.src() + "A", 1500);
    expected.replace(expected.find("\nBlock 0001  ACK "), 17, "\nBlock 0001  TMO ACK ");
    EXPECT_EQ(run.console(), trace_line(-1) + expected + "\nEnd of Batch.\n\n1 File(s) sent.\n");
    // The receiver had kept the block, so the second copy is a repeat it acknowledges.
    EXPECT_NE(run.remote_log().find("block 1.1: again, crc ack"), std::string::npos) << run.remote_log();
    EXPECT_EQ(run.received("A"), a);
}

TEST(TimeOut, UnansweredHeaderIsFatalAfterThreeSeconds)
{
    BatchRun run;
    run.add_file("A", 1500, 1);
    run.start_remote({"--fault", "silent:1:0:1"});
    run.start_sender({"-b65535", run.src() + "*"});
    ASSERT_EQ(run.finish(), 3) << run.console();
    EXPECT_EQ(run.console(),
              trace_line(-1) + "Sending: " + run.src() + "A  CRC mode\nTime-Out. Aborting.\n\n^C\n");
    std::string log = run.remote_log();
    EXPECT_NE(log.find("header 1: A 1500 crc no answer\ncancelled by sender\n"), std::string::npos) << log;
    EXPECT_TRUE(ends_with(log, "tail 18 18\nline closed\n")) << log;
    EXPECT_TRUE(folder_names(run.out()).empty());
}

TEST(TimeOut, RemoteThatNeverAnswersIsGivenTwentySeconds)
{
    BatchRun run;
    run.add_file("A", 10, 1);
    run.start_remote({"--mute"});
    run.start_sender({"-b65535", run.src() + "*"});
    ASSERT_EQ(run.finish(40000), 3) << run.console();
    EXPECT_EQ(run.console(), trace_line(-1) + "Sending: " + run.src() +
                                 "A  No response from remote. Transfer aborted.\n\n^C\n");
    // Nothing but the typed command and the two CAN bytes reached the line.
    EXPECT_EQ(run.remote_log(), "command ulk\ntail 18 18\nline closed\n");
}

} // namespace
