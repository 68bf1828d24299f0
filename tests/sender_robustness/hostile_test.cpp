// The real sender against a hostile remote, over a few hundred seeds: every
// run ends with one of sender's documented outcomes, within the protocol's
// time-outs, and every file the remote accepted is the file that was sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sender/batch_run.h"
#include "tests/sender/serial_server.h"
#include "tests/sender_robustness/hostile_run.h"

namespace {

// Seeds per CTest entry, and runs of one entry side by side.
constexpr int seeds_per_batch = 25;
constexpr int parallel_runs = 5;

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

// The same over each network line: sender reaches the remote through
// ser2net, which carries the remote's garbage, 0xFF bytes included, as raw
// TCP, telnet data, or telnet with the COM-PORT-OPTION setting the line's
// rate; or sender waits on listen: and socat connects the remote's line.
struct NetworkBatch {
    SeedLine line;
    const char* name;
    uint64_t first_seed; // apart from the direct seeds and from the other lines'
    int batch;
};

void PrintTo(const NetworkBatch& b, std::ostream* os)
{
    *os << b.name << b.batch;
}

std::vector<NetworkBatch> network_batches()
{
    const NetworkBatch lines[] = {{SeedLine::tcp, "Tcp", 20000, 0},
                                  {SeedLine::telnet, "Telnet", 10000, 0},
                                  {SeedLine::rfc2217, "Rfc2217", 30000, 0},
                                  {SeedLine::listen, "Listen", 40000, 0}};
    std::vector<NetworkBatch> batches;
    for (NetworkBatch b : lines) {
        for (b.batch = 0; b.batch < HOSTILE_NETWORK_BATCHES; b.batch++)
            batches.push_back(b);
    }
    return batches;
}

class HostileNetworkBatch : public ::testing::TestWithParam<NetworkBatch> {};

TEST_P(HostileNetworkBatch, EverySeedEndsWithADocumentedOutcome)
{
    const NetworkBatch& b = GetParam();
    if (b.line == SeedLine::listen && !have_program("socat")) {
        printf("socat is missing: install the Debian package socat\n");
        exit(77);
    }
    if (b.line != SeedLine::listen && !have_ser2net()) {
        printf("ser2net is missing: install the Debian package ser2net\n");
        exit(77);
    }
    std::vector<uint64_t> seeds;
    for (int i = 0; i < seeds_per_batch; i++)
        seeds.push_back(b.first_seed + uint64_t(b.batch * seeds_per_batch + i));
    std::vector<SeedResult> results = run_hostile_seeds(seeds, parallel_runs, b.line);
    ASSERT_EQ(results.size(), seeds.size());
    expect_clean(results);
    printf("%s\n", outcome_summary(results).c_str());
}

INSTANTIATE_TEST_SUITE_P(NetworkSeeds, HostileNetworkBatch, ::testing::ValuesIn(network_batches()),
                         [](const ::testing::TestParamInfo<NetworkBatch>& info) {
                             return std::string(info.param.name) + std::to_string(info.param.batch);
                         });

// The long run, never in the suite: HOSTILE_SEED_COUNT seeds from
// HOSTILE_FIRST_SEED (0 when unset), 200 at a time, for instance
//   HOSTILE_SEED_COUNT=20000 sender_hostile_tests --gtest_also_run_disabled_tests
//   --gtest_filter=HostileLongRun.*
// Each chunk prints its outcomes and the files counted as sent that the remote did not keep.
TEST(HostileLongRun, DISABLED_ManySeeds)
{
    const char* count_text = getenv("HOSTILE_SEED_COUNT");
    const char* first_text = getenv("HOSTILE_FIRST_SEED");
    uint64_t count = count_text != nullptr ? strtoull(count_text, nullptr, 10) : 1000;
    uint64_t first = first_text != nullptr ? strtoull(first_text, nullptr, 10) : 0;
    constexpr uint64_t chunk = 200;
    int lost_total = 0;
    for (uint64_t start = first; start < first + count; start += chunk) {
        std::vector<uint64_t> seeds;
        for (uint64_t seed = start; seed < start + chunk && seed < first + count; seed++)
            seeds.push_back(seed);
        std::vector<SeedResult> results = run_hostile_seeds(seeds, 8);
        expect_clean(results);
        int lost = 0;
        for (const SeedResult& r : results) {
            lost += r.lost_silently;
            if (r.lost_silently != 0)
                printf("seed %llu: %d file(s) counted as sent, not kept\n%s\n", (unsigned long long)r.seed,
                       r.lost_silently, r.evidence.c_str());
        }
        lost_total += lost;
        printf("seeds %llu-%llu: %s; counted but not kept: %d (all so far: %d)\n", (unsigned long long)start,
               (unsigned long long)seeds.back(), outcome_summary(results).c_str(), lost, lost_total);
        fflush(stdout);
    }
    EXPECT_EQ(lost_total, 0);
}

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
    // With the receive ring emptied just before the first EOT, the noise no
    // longer passes for its answers, and no file goes missing here.
    for (const SeedResult& r : results)
        EXPECT_EQ(r.lost_silently, 0) << "seed " << r.seed;
}

// The remote put line noise before its answer to the first EOT of an empty
// file: the noise stood for the answers to both EOTs, the real NAK then for
// the next header's go-ahead in checksum mode, the remote rejected that
// header and the file was counted as sent. Noise is now waited past.
TEST(HostileRegression, NoiseBeforeAnEotAnswerIsNotTakenForIt)
{
    std::vector<SeedResult> results = run_hostile_seeds({5350}, 1);
    ASSERT_EQ(results.size(), 1u);
    expect_clean(results);
    EXPECT_EQ(results[0].lost_silently, 0) << results[0].evidence;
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
