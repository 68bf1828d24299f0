// The real sender against hostile peers over telnet: and rfc2217:: option
// floods read or not, a subnegotiation that never ends, IAC garbage, a peer
// that never reads, and one that closes inside an IAC sequence. Every run ends
// within its watchdog with one of sender's documented outcomes, and sender's
// peak memory stays under 64 MiB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sender_robustness/hostile_peer.h"

namespace {

// What sender may use at most, whatever the peer does.
constexpr long memory_bound_kb = 64 * 1024;
// Past this much the run is cut short, so that a regression cannot take the machine's memory.
constexpr long memory_guard_kb = 256 * 1024;

// The messages of an abort, before "\n^C\n".
const char* const abort_messages[] = {
    "No response from remote. Transfer aborted.\n", "\nToo many errors. Aborting.\n",
    "\nTime-Out. Aborting.\n",                      "No response from Remote. Aborting.\n",
    "\n-> Time-Out. Aborting.\n",                   "CAN\nRemote Cancelled.\n",
    "Line closed. Aborting.\n",
};

// The abort message the console ends with, or "".
std::string abort_message(const std::string& console)
{
    for (const char* message : abort_messages) {
        std::string tail = std::string(message) + "\n^C\n";
        if (console.size() >= tail.size() && console.compare(console.size() - tail.size(), tail.size(), tail) == 0)
            return message;
    }
    return "";
}

// One hostile peer and what sender must make of it.
struct HostileCase {
    std::string name;
    PeerPlan plan;
    size_t file_size;
    int watchdog_seconds;          // from the protocol's time-outs, with room for a loaded machine
    bool may_finish;               // the peer's bytes may pass for a receiver's answers
    std::vector<std::string> ends; // the abort messages allowed; empty: any of them
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

PeerPlan plan(PeerAct act, bool rfc2217, bool reads, const std::string& tail = "")
{
    PeerPlan p;
    p.act = act;
    p.rfc2217 = rfc2217;
    p.reads = reads;
    p.tail = tail;
    p.seed = 7 + uint64_t(act) * 2 + (rfc2217 ? 1 : 0);
    return p;
}

const std::string line_closed = "Line closed. Aborting.\n";
const std::string byte_time_out = "\nTime-Out. Aborting.\n";
const std::string iac_only = "\xFF";
const std::string iac_will = "\xFF\xFB";
const std::string inside_sb = "\xFF\xFA\x2C\x01\x00";

std::vector<HostileCase> hostile_cases()
{
    std::vector<HostileCase> cases;
    for (bool rfc2217 : {false, true}) {
        const char* kind = rfc2217 ? "Rfc2217" : "Telnet";
        auto add = [&](const char* what, PeerPlan p, size_t size, int watchdog, bool may_finish,
                       std::vector<std::string> ends) {
            cases.push_back({std::string(kind) + what, p, size, watchdog, may_finish, ends});
        };
        add("OptionFloodRead", plan(PeerAct::option_flood, rfc2217, true), 1000, 90, false, {});
        add("OptionFloodNeverRead", plan(PeerAct::option_flood, rfc2217, false), 1000, 90, false, {});
        add("EndlessSubnegotiation", plan(PeerAct::endless_subnegotiation, rfc2217, true), 1000, 90, false, {});
        add("IacGarbage", plan(PeerAct::iac_garbage, rfc2217, true), 1000, 240, true, {});
        add("NeverReads", plan(PeerAct::blind_receiver, rfc2217, false), 1 << 20, 240, false,
            {byte_time_out, line_closed});
        add("ClosesAfterIac", plan(PeerAct::close_inside_iac, rfc2217, true, iac_only), 1000, 90, false,
            {line_closed});
        add("ClosesAfterIacWill", plan(PeerAct::close_inside_iac, rfc2217, true, iac_will), 1000, 90, false,
            {line_closed});
        add("ClosesInsideASubnegotiation", plan(PeerAct::close_inside_iac, rfc2217, true, inside_sb), 1000, 90,
            false, {line_closed});
    }
    return cases;
}

class HostilePeer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostilePeer, SenderEndsWithADocumentedOutcomeWithinItsMemoryBound)
{
    const HostileCase& c = GetParam();
    PeerRun run = run_against_peer(c.plan, c.file_size, c.watchdog_seconds, memory_guard_kb);
    std::string evidence = "console:\n" + run.console + "\nerrors:\n" + run.errors;
    printf("%s: exit %d after %.1f s (%.1f s of processor), peak memory %ld KiB, the peer sent %llu bytes "
           "and read %llu\n",
           c.name.c_str(), run.exit_code, run.seconds, run.cpu_seconds, run.peak_rss_kb,
           (unsigned long long)run.peer_sent, (unsigned long long)run.peer_read);
    EXPECT_FALSE(run.rss_cut) << "sender passed " << memory_guard_kb << " KiB and was ended\n" << evidence;
    EXPECT_NE(run.exit_code, -1) << "sender outlived its watchdog of " << c.watchdog_seconds << " s\n"
                                 << evidence;
    EXPECT_LT(run.peak_rss_kb, memory_bound_kb) << evidence;
    if (run.exit_code == 0) {
        EXPECT_TRUE(c.may_finish) << evidence;
        EXPECT_NE(run.console.find("1 File(s) sent."), std::string::npos) << evidence;
        return;
    }
    EXPECT_EQ(run.exit_code, 3) << evidence;
    std::string message = abort_message(run.console);
    EXPECT_NE(message, "") << "no documented abort message\n" << evidence;
    if (!c.ends.empty()) {
        EXPECT_NE(std::find(c.ends.begin(), c.ends.end(), message), c.ends.end()) << evidence;
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, HostilePeer, ::testing::ValuesIn(hostile_cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

} // namespace
