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

// The pause after each byte of a block in microseconds (byte_pause_count
// squared unless --pause chose another), and the longest --pause takes.
constexpr int32_t default_byte_pause_us = int32_t(byte_pause_count) * byte_pause_count;
constexpr int32_t max_byte_pause_us = 1000000;
extern int32_t byte_pause_us;

// Longest wait for the UART to take one byte of the transfer, and for the
// two CAN bytes of an abort together, in milliseconds.
constexpr int32_t send_wait_limit_ms = 10000;
constexpr int32_t cancel_wait_limit_ms = 1000;
// Keys and break signals are looked at this often while bytes go out.
constexpr int32_t key_watch_interval_ms = 50;

// Exit code of an aborted transfer.
constexpr int exit_aborted = 3;

// Key code of Ctrl-C and the cancel byte.
constexpr int ctrl_c_key = 3;
constexpr uint8_t can_byte = 0x18;

// Pauses for n * n turns of one microsecond and lets the host catch up with
// the line; n <= 0 does not wait.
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
// poll_break, when key_watch_interval_ms have passed since this last looked.
void watch_break();
// Sends one byte of the transfer, watching the keys while the UART cannot
// take it; a byte that cannot go out within send_wait_limit_ms aborts
// ("\nTime-Out. Aborting.\n").
void send_byte(uint8_t byte);
// Pauses for a number of microseconds on the line's time, sleeping until the
// next byte is due rather than spinning; a long pause watches the keys.
void pause_microseconds(int32_t microseconds);
// Puts the pacing and the key watch back to their start values.
void reset_console();
// Sends two CAN bytes, restores the port, frees the list, prints "\n^C\n"
// and exits with code 3; never returns.
[[noreturn]] void abort_transfer();
