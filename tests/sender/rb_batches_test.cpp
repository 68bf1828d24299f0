// Batches in a row from the real sender to lrzsz's rb --ymodem: every one
// ends with exit code 0 and every file arrives identical, with no time-out
// and no wait for a repeated go-ahead. Split into groups that CTest runs side
// by side. Skipped when rb or socat is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/sender/batch_run.h"

namespace {

// Batches per group; RB_BATCH_GROUPS groups make the whole run.
constexpr int batches_per_group = 5;

class RbBatches : public ::testing::TestWithParam<int> {};

TEST_P(RbBatches, EveryBatchEndsCleanWithEveryFileIntact)
{
    require_rb_and_socat();
    for (int batch = 0; batch < batches_per_group; ++batch) {
        unsigned seed = unsigned(GetParam() * batches_per_group + batch);
        BatchRun run;
        // A file ending inside a block and one that fills its block exactly.
        Bytes one = run.add_file("ONE.BIN", 700 + seed % 300, seed);
        Bytes two = run.add_file("TWO.BIN", 1024, seed + 1000);
        std::string folder = run.root() + "/rb";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        Child socat = start_rb_receiver(run.line(), folder, run.root() + "/socat");
        ASSERT_TRUE(wait_until([&] { return file_exists(run.line()); }, 10000));
        run.start_sender({"-b65535", run.src() + "*"});
        int code = run.finish(60000);
        int socat_code = wait_child(socat, 20000);
        std::string console = run.console();
        EXPECT_EQ(code, 0) << "batch " << seed << "\n" << console << read_text(run.root() + "/socat.err");
        EXPECT_EQ(socat_code, 0) << "batch " << seed << "\n" << read_text(run.root() + "/socat.err");
        EXPECT_NE(console.find("\nEOT ACK \nSending: "), std::string::npos) << "batch " << seed << "\n"
                                                                            << console;
        EXPECT_TRUE(console.ends_with("\nEOT ACK \n\nEnd of Batch.\n\n2 File(s) sent.\n"))
            << "batch " << seed << "\n"
            << console;
        auto received = [&](const char* name) {
            std::string text = read_text(folder + "/" + name);
            return Bytes(text.begin(), text.end());
        };
        EXPECT_EQ(received("ONE.BIN"), one) << "batch " << seed;
        EXPECT_EQ(received("TWO.BIN"), two) << "batch " << seed;
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, RbBatches, ::testing::Range(0, RB_BATCH_GROUPS));

} // namespace
