// Hostile peers on a telnet line: a server on 127.0.0.1 that sender connects
// to with telnet: or rfc2217:, which floods option requests, opens a
// subnegotiation that never ends, sends IAC garbage, never reads, or closes in
// the middle of an IAC sequence, and the run of the real sender against it
// with its peak memory measured.
#pragma once

#include <cstdint>
#include <string>

// What the peer does once sender has connected.
enum class PeerAct {
    option_flood,           // WILL, WONT, DO and DONT for any option, without pause
    endless_subnegotiation, // IAC SB and then bytes without end, never IAC SE
    iac_garbage,            // random bytes, half of them IAC
    blind_receiver,         // go-ahead and ACK again and again without looking
    close_inside_iac,       // the connection ends after the first bytes of an IAC sequence
};

// One hostile peer.
struct PeerPlan {
    PeerAct act = PeerAct::option_flood;
    bool rfc2217 = false; // sender speaks rfc2217: (the peer takes the COM-PORT-OPTION at once)
    bool reads = true;    // the peer reads what sender sends; otherwise never
    std::string tail;     // for close_inside_iac: the bytes sent just before the close
    uint64_t seed = 1;
};

// How a run of sender against a peer ended.
struct PeerRun {
    int exit_code = -1;    // -1 when the watchdog had to end it
    long peak_rss_kb = 0;  // the child's ru_maxrss
    bool rss_cut = false;  // ended early by the memory guard
    double seconds = 0;
    double cpu_seconds = 0; // the child's user and system time
    std::string console;   // standard output
    std::string errors;    // standard error
    uint64_t peer_read = 0; // bytes the peer read from sender
    uint64_t peer_sent = 0; // bytes the peer sent
};

// Runs sender with a batch of one file of file_size bytes against the peer,
// at most watchdog_seconds, ended early once its resident memory passes
// rss_guard_kb; the outcome and what the peer saw.
PeerRun run_against_peer(const PeerPlan& plan, size_t file_size, int watchdog_seconds, long rss_guard_kb);
