// The simulated remote's receiver: waits for the typed command that starts
// ULK, then receives a batch of files as the real receiver does, with faults
// injected on request, and writes the files into a folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/hostile_line.h"
#include "tools/remote_line.h"

// Faults the remote can inject.
enum class FaultKind {
    nak,          // answer NAK to the first count arrivals of a block
    silent,       // give no answer to the first count arrivals of a block
    cancel_can,   // answer CAN CAN: the remote cancels
    cancel_quiet, // answer a single CAN, then nothing
    cancel_byte,  // answer CAN followed by ACK
    garbage,      // noise before the ACK and noise after it
    eot_late,     // answer the two EOTs of a file late
    eot_none,     // give no answer to the two EOTs of a file
};

// One fault: which file of the batch (1 = first header, counting the
// end-of-batch header too), which block (0 = header, 1 = first data block)
// and how many times it still applies.
struct Fault {
    FaultKind kind;
    int file;
    int block;
    int count;
};

// Most faults one run takes.
constexpr int max_faults = 32;

// Everything that shapes one run of the remote.
struct RemoteSettings {
    std::string out_dir = ".";       // where received files go
    std::string modes = "C";         // go-ahead per header: C = CRC, N = checksum; the last repeats
    int answer_delay_ms = 4;         // a 6502's reaction time after a block's last byte
    int start_delay_ms = 50;         // loading the receiver after the typed command
    int close_delay_ms = 20;         // closing a file before asking for the next header
    int go_ahead_interval_ms = 1000; // a go-ahead is repeated until a block starts
    int byte_timeout_ms = 1000;      // longest gap inside a block before it is dropped
    int late_answer_ms = 2500;       // delay of a late EOT answer: after sender's wait of about 2 s
    bool mute = false;               // never answer anything
    Fault faults[max_faults];
    int fault_count = 0;
    FILE* log = nullptr; // event log, one line per event; may be null
    HostileLine hostile; // a seeded hostile line when hostile.on
};

// Exit codes of the remote.
constexpr int remote_batch_done = 0;
constexpr int remote_bad_usage = 1;
constexpr int remote_batch_broken = 3;

// Reads a fault text such as "nak:1:2:3" (kind:file:block[:count]); false when malformed.
bool parse_fault(const char* text, Fault& fault);
// The CRC-16 of the sender's protocol (polynomial 0x1021, start 0), bit by bit.
uint16_t remote_crc16(const unsigned char* data, size_t length);
// Runs the remote until the line closes after a batch or a failure; the exit code.
int run_remote(RemoteLine& line, RemoteSettings& settings);
