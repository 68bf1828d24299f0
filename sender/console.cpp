// Pacing of what is sent, time-outs in clock ticks, the Ctrl-C watch and the
// abort path.
#include "sender/console.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "sender/comm/serial_driver.h"
#include "sender/file_list.h"
#include "sender/progress.h"

namespace {

// Code of DOS key input for a byte that stands for no key, and the prefix of an extended key.
constexpr uint8_t no_key_byte = 0xFF;
constexpr uint8_t extended_key_prefix = 0;

bool aborting = false;
// When watch_break last looked at the keys, in monotonic milliseconds.
int64_t last_key_watch_ms = 0;

int64_t monotonic_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t monotonic_ms()
{
    return monotonic_ns() / 1000000;
}

// Waits until the UART can take a byte, at most limit_ms, looking at the keys
// meanwhile when asked to; false when time ran out.
bool wait_to_send(int32_t limit_ms, bool watch_keys)
{
    int64_t start = monotonic_ms();
    while (!comm_can_send()) {
        if (watch_keys)
            watch_break();
        if (monotonic_ms() - start >= limit_ms)
            return false;
    }
    return true;
}

} // namespace

int32_t byte_pause_us = default_byte_pause_us;

void pause_microseconds(int32_t microseconds)
{
    // A long pause looks at the keys as often as the bytes around it do.
    const int32_t slice_us = key_watch_interval_ms * 1000;
    while (microseconds > 0) {
        int32_t now_us = microseconds < slice_us ? microseconds : slice_us;
        line_pause(int64_t(now_us) * 1000, false);
        microseconds -= now_us;
        if (microseconds > 0)
            watch_break();
    }
}

void busy_wait(int16_t n)
{
    if (n <= 0)
        return;
    // This pause ends on the host's clock too: what follows it waits for the
    // remote, or types the next character of a command.
    line_pause(int64_t(n) * n * 1000, true);
}

void watch_break()
{
    int64_t now = monotonic_ms();
    if (now - last_key_watch_ms < key_watch_interval_ms)
        return;
    last_key_watch_ms = now;
    poll_break();
}

void send_byte(uint8_t byte)
{
    if (!wait_to_send(send_wait_limit_ms, true)) {
        progress_end();
        printf("\nTime-Out. Aborting.\n");
        abort_transfer();
    }
    put_comm(byte);
    watch_break();
}

void send_string(const char* text)
{
    for (const char* c = text; *c != '\0'; c++) {
        send_byte(uint8_t(*c));
        busy_wait(string_pause_count);
    }
}

void send_block(const uint8_t* data, uint16_t length)
{
    for (uint16_t i = 0; i < length; i++) {
        if (i == length - 1) {
            // What came in by now is in the ring and goes with it.
            service_interrupts();
            flush_comm();
        }
        send_byte(data[i]);
        progress_byte_out();
        pause_microseconds(byte_pause_us);
    }
    busy_wait(block_pause_count);
}

int32_t elapsed_ticks(uint32_t start, uint32_t now)
{
    int32_t elapsed = int32_t(now - start);
    if (elapsed < 0)
        elapsed += int32_t(ticks_per_day);
    return elapsed;
}

int key_waiting()
{
    return dos_key_status() ? 1 : 0;
}

int read_key()
{
    uint8_t code = dos_direct_input();
    if (code == no_key_byte)
        return 0;
    if (code == extended_key_prefix)
        return -int(dos_direct_input());
    return code;
}

void poll_break()
{
    if (!key_waiting())
        return;
    if (read_key() == ctrl_c_key) {
        progress_end();
        printf("^C\n");
        abort_transfer();
    }
}

void abort_transfer()
{
    if (!aborting) {
        aborting = true;
        hold_break_signals();
        progress_end();
        // A line that takes nothing more must not hold the way out: the
        // cancel bytes get a second between them, then the port is closed.
        int64_t start = monotonic_ms();
        for (int i = 0; i < 2; i++) {
            int32_t left = int32_t(cancel_wait_limit_ms - (monotonic_ms() - start));
            if (wait_to_send(left > 0 ? left : 0, false))
                put_comm(can_byte);
        }
        restore_comm();
        free_list();
        printf("\n^C\n");
    }
    fflush(stdout);
    exit(exit_aborted);
}

void reset_console()
{
    byte_pause_us = default_byte_pause_us;
    last_key_watch_ms = 0;
    aborting = false;
}
