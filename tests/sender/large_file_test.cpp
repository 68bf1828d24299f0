// A file of more than 255 blocks through the real sender and the simulated
// remote: the block numbers wrap after 255 while the display counts on.
#include <gtest/gtest.h>

#include "tests/sender/batch_run.h"

namespace {

TEST(LargeFile, MoreThan255BlocksArriveWhole)
{
    const size_t size = 256 * 1024 + 1000; // 257 blocks
    BatchRun run;
    Bytes big = run.add_file("BIG.BIN", size, 11);
    // The remote checks every block number, so a wrong wrap would cancel the batch.
    run.start_remote({"--quick"});
    run.start_sender({"-b65535", run.src() + "BIG.BIN"});
    ASSERT_EQ(run.finish(180000), 0) << run.console();
    EXPECT_EQ(run.remote_exit(), 0) << run.remote_log();
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "BIG.BIN", size) +
                                 "\nEnd of Batch.\n\n1 File(s) sent.\n");
    EXPECT_NE(run.console().find("\nBlock 0255  ACK \nBlock 0256  ACK \nBlock 0257  ACK \n"),
              std::string::npos);
    std::string log = run.remote_log();
    EXPECT_NE(log.find("block 1.256: crc ack"), std::string::npos) << log;
    EXPECT_EQ(run.received("BIG.BIN"), big);
}

} // namespace
