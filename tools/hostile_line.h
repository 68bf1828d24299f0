// The simulated remote's hostile mode: a seeded line that delays, drops,
// duplicates and replaces the receiver's answers, wraps them in garbage and
// stray CAN bytes, and now and then rejects sound blocks or cancels.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tools/remote_line.h"

// What an answer stands for; each kind has its own chance of being lost.
enum class AnswerKind { go_ahead, header, block, eot };

// The random source and the per-run temper of a hostile remote.
struct HostileLine {
    bool on = false;
    uint64_t seed = 0;
    uint64_t state = 0;
    bool rejects_every_block = false;  // every data block gets a NAK
    bool rejects_every_header = false; // every header gets a NAK
};

// Starts the random source from a seed and draws the run's temper.
void hostile_start(HostileLine& hostile, uint64_t seed);
// A random number from 0 to limit - 1 (limit > 0).
uint32_t hostile_below(HostileLine& hostile, uint32_t limit);
// True with a chance of per_mille in a thousand.
bool hostile_chance(HostileLine& hostile, int per_mille);
// Sends one answer the hostile way: late, lost, doubled, replaced, in garbage.
void hostile_answer(HostileLine& hostile, RemoteLine& line, FILE* log, unsigned char byte, AnswerKind kind);
// True when a sound block or header is to be rejected all the same.
bool hostile_rejects(HostileLine& hostile, bool data_block);
// True when the remote is to cancel the transfer instead of accepting.
bool hostile_cancels(HostileLine& hostile);
// Called when the first byte of a frame has come: may throw bytes at the
// sender while the rest of the block is still on its way.
void hostile_frame_started(HostileLine& hostile, RemoteLine& line, FILE* log, int first);
// Called when the command that starts the receiver has come: may send the
// chatter of a machine loading a program (never an answer, a CAN only with a byte after it).
void hostile_greeting(HostileLine& hostile, RemoteLine& line, FILE* log);
// Text of the line's settings (flags, speeds, control characters) for the log.
void hostile_log_termios(const RemoteLine& line, FILE* log, const char* when);
// Logs the last bytes that came over the line.
void hostile_log_last_bytes(const RemoteLine& line, FILE* log);
