// Pacing of what is sent, time in clock ticks, the Ctrl-C watch and the
// abort path through which every failed or interrupted transfer ends.
#pragma once

#include <cstdint>

#include "sender/platform/pc_platform.h" // read_ticks

// Clock ticks counted for one second of a time-out.
constexpr int16_t ticks_per_second = 18;

// Pause counts after each character of a typed text, after each byte of a
// block, and once after a block.
constexpr int16_t string_pause_count = 30;
constexpr int16_t byte_pause_count = 10;
constexpr int16_t block_pause_count = 30;

// Exit code of an aborted transfer.
constexpr int exit_aborted = 3;

// Key code of Ctrl-C and the cancel byte.
constexpr int ctrl_c_key = 3;
constexpr uint8_t can_byte = 0x18;

// Pauses for n * n turns of one microsecond; n <= 0 does not wait.
void busy_wait(int16_t n);
// Types a zero-terminated text, each character followed by busy_wait(30).
void send_string(const char* text);
// Sends a block, each byte followed by busy_wait(10) and the whole by
// busy_wait(30); the receive ring is emptied just before the last byte goes
// out, so the answer to the block is kept and nothing older is.
void send_block(const uint8_t* data, uint16_t length);
// Ticks from start to now, counted across the restart at midnight.
int32_t elapsed_ticks(uint32_t start, uint32_t now);
// 1 if a key is waiting at standard input, else 0; never waits.
int key_waiting();
// The next key without echo, waiting for one; 0xFF gives 0, an extended key
// (function or arrow key) gives the negative of its second code.
int read_key();
// Reads a waiting key, if any; Ctrl-C prints "^C\n" and aborts, others are swallowed.
void poll_break();
// Sends two CAN bytes, restores the port, frees the list, prints "\n^C\n"
// and exits with code 3; never returns.
[[noreturn]] void abort_transfer();
