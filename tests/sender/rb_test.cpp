// A batch from the real sender to lrzsz's rb --ymodem, a receiver written
// elsewhere, over a pseudo-terminal pair made by socat; every file must
// arrive identical. Skipped when rb or socat is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "tests/sender/batch_run.h"

namespace {

TEST(LrzszReceiver, BatchArrivesIdentical)
{
    require_rb_and_socat();
    BatchRun run;
    Bytes one = run.add_file("ONE.BIN", 1500, 1);
    Bytes two = run.add_file("TWO.PRG", 1024, 2);
    Bytes three = run.add_file("THREE", 3000, 3);
    // rb refuses a file that exists already, so it receives into a fresh folder.
    std::string folder = run.root() + "/rb";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    Child socat = start_rb_receiver(run.line(), folder, run.root() + "/socat");
    ASSERT_TRUE(wait_until([&] { return file_exists(run.line()); }, 10000));

    run.start_sender({"-b65535", run.src() + "*"});
    int code = run.finish(120000);
    int socat_code = wait_child(socat, 20000);
    std::string console = run.console();
    EXPECT_EQ(code, 0) << console << read_text(run.root() + "/socat.err");
    EXPECT_NE(console.find("\nEnd of Batch.\n\n3 File(s) sent.\n"), std::string::npos) << console;
    EXPECT_EQ(console.find("Abort"), std::string::npos) << console;
    // rb takes a second of silence after the first EOT as the end of the
    // file and acknowledges it: no second EOT follows.
    size_t accepted = 0;
    for (size_t at = console.find("\nEOT ACK \n"); at != std::string::npos;
         at = console.find("\nEOT ACK \n", at + 1))
        ++accepted;
    EXPECT_EQ(accepted, 3u) << console;
    EXPECT_EQ(socat_code, 0) << read_text(run.root() + "/socat.err");

    auto received = [&](const char* name) {
        std::string text = read_text(folder + "/" + name);
        return Bytes(text.begin(), text.end());
    };
    EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"ONE.BIN", "THREE", "TWO.PRG"}));
    EXPECT_EQ(received("ONE.BIN"), one);
    EXPECT_EQ(received("TWO.PRG"), two);
    EXPECT_EQ(received("THREE"), three);
}

} // namespace
