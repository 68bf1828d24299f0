// Seeded runs of the real sender against the simulated remote in its hostile
// mode, several at a time, each with a terminal on standard input and a
// watchdog from the protocol's time-outs, checked against sender's outcomes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a run ended, as far as sender is concerned.
enum class Outcome { finished, skipped_files, aborted, broken };

// What one seed did and everything found wrong with it.
struct SeedResult {
    uint64_t seed = 0;
    Outcome outcome = Outcome::broken;
    int exit_code = -1;
    std::string abort_reason;           // the message before "\n^C\n" for an abort
    int files = 0;                      // files in the batch, a skipped one included
    int accepted = 0;                   // files the remote accepted
    int lost_silently = 0;              // files of a finished batch that the remote did not accept
    double seconds = 0;                 // wall time of sender
    double watchdog_seconds = 0;        // the bound it had
    bool terminal_seen_changed = false; // the console terminal was seen without its break handling
    std::vector<std::string> failures;
    std::string evidence; // console, errors and remote log when something failed
};

// The line between sender and the remote in a seeded run.
enum class SeedLine {
    pty,     // the remote's pseudo-terminal itself
    tcp,     // ser2net in front of it, raw TCP
    telnet,  // ser2net's telnet
    rfc2217, // ser2net's telnet with the COM-PORT-OPTION
    listen,  // sender waits on 127.0.0.1, and socat connects the remote's line as an emulator would
};

// Runs the seeds, at most parallel of them at a time, and checks each.
std::vector<SeedResult> run_hostile_seeds(const std::vector<uint64_t>& seeds, int parallel,
                                          SeedLine line = SeedLine::pty);
// One line that counts the outcomes and abort reasons of a set of results.
std::string outcome_summary(const std::vector<SeedResult>& results);
