// The real sender against a hostile remote, over a few hundred seeds: every
// run ends with one of sender's documented outcomes, within the protocol's
// time-outs, and every file the remote accepted is the file that was sent.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/sender/serial_server.h"
#include "tests/sender_robustness/hostile_run.h"

namespace {

// Seeds per CTest entry, and runs of one entry side by side.
constexpr int seeds_per_batch = 25;
constexpr int parallel_runs = 5;
// Seeds over telnet start here, apart from the direct ones.
constexpr uint64_t telnet_first_seed = 10000;

// Fails the test for every seed that broke a promise, with its evidence.
void expect_clean(const std::vector<SeedResult>& results)
{
    for (const SeedResult& r : results) {
        for (const std::string& failure : r.failures)
            ADD_FAILURE() << "seed " << r.seed << ": " << failure;
        if (!r.failures.empty())
            ADD_FAILURE() << "seed " << r.seed << " evidence:\n" << r.evidence;
    }
}

class HostileBatch : public ::testing::TestWithParam<int> {};

TEST_P(HostileBatch, EverySeedEndsWithADocumentedOutcome)
{
    std::vector<uint64_t> seeds;
    for (int i = 0; i < seeds_per_batch; i++)
        seeds.push_back(uint64_t(GetParam() * seeds_per_batch + i));
    std::vector<SeedResult> results = run_hostile_seeds(seeds, parallel_runs);
    ASSERT_EQ(results.size(), seeds.size());
    expect_clean(results);
    printf("%s\n", outcome_summary(results).c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileBatch, ::testing::Range(0, HOSTILE_BATCHES));

// The same over telnet: sender reaches the remote through ser2net, which
// carries the remote's garbage, 0xFF bytes included, as telnet data.
class HostileTelnetBatch : public ::testing::TestWithParam<int> {};

TEST_P(HostileTelnetBatch, EverySeedEndsWithADocumentedOutcome)
{
    if (!have_ser2net()) {
        printf("ser2net is missing: install the Debian package ser2net\n");
        exit(77);
    }
    std::vector<uint64_t> seeds;
    for (int i = 0; i < seeds_per_batch; i++)
        seeds.push_back(uint64_t(telnet_first_seed + GetParam() * seeds_per_batch + i));
    std::vector<SeedResult> results = run_hostile_seeds(seeds, parallel_runs, true);
    ASSERT_EQ(results.size(), seeds.size());
    expect_clean(results);
    printf("%s\n", outcome_summary(results).c_str());
}

INSTANTIATE_TEST_SUITE_P(TelnetSeeds, HostileTelnetBatch, ::testing::Range(0, HOSTILE_TELNET_BATCHES));

// Seeds that once failed, kept after their cause was mended.

// The remote logged the line's settings after it had made the line known, so
// a quick sender had already set it up: "at start" showed the sender's
// settings and the restored line looked changed (the remote now logs first).
TEST(HostileRegression, LineSettingsAreLoggedBeforeSenderCanOpenTheLine)
{
    std::vector<SeedResult> results = run_hostile_seeds({178, 202, 247}, 3);
    ASSERT_EQ(results.size(), 3u);
    expect_clean(results);
}

// Noise left behind after earlier answers was taken for the answers to the
// EOTs; the remote's late EOT answers then passed for the next header's
// go-ahead and acknowledgement, the remote rejected that header (wrong mode)
// and the empty file was never kept, yet the batch ended with exit 0. The
// runner once failed this; it is the protocol's limit (answers name no
// block, EOT answers are not checked), so what holds is checked: no file
// kept with wrong contents, a documented outcome, port and terminal restored.
TEST(HostileRegression, StaleAnswersCanLoseAFileButNeverCorruptOne)
{
    std::vector<SeedResult> results = run_hostile_seeds({2268, 4100}, 2);
    ASSERT_EQ(results.size(), 2u);
    expect_clean(results);
}

// The remote cancels at the first header, so the whole run takes a few
// milliseconds: the runner once required to have seen the console terminal
// in its transfer mode and failed when no poll fell inside the run.
TEST(HostileRegression, RunOverBeforeTheConsoleTerminalIsLookedAt)
{
    std::vector<SeedResult> results = run_hostile_seeds({171}, 1);
    ASSERT_EQ(results.size(), 1u);
    expect_clean(results);
}

} // namespace
