// Pacing of what is sent, time-outs in clock ticks, the Ctrl-C watch and the
// abort path.
#include "sender/console.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "sender/comm/serial_driver.h"
#include "sender/file_list.h"

namespace {

// Length of one busy-wait turn.
constexpr long busy_wait_turn_ns = 1000;
// Pauses from this length on sleep; shorter ones spin.
constexpr long sleep_from_ns = 2000000;

// Code of DOS key input for a byte that stands for no key, and the prefix of an extended key.
constexpr uint8_t no_key_byte = 0xFF;
constexpr uint8_t extended_key_prefix = 0;

bool aborting = false;

} // namespace

void busy_wait(int16_t n)
{
    if (n <= 0)
        return;
    long total_ns = long(n) * n * busy_wait_turn_ns;
    if (total_ns >= sleep_from_ns) {
        timespec pause{total_ns / 1000000000, total_ns % 1000000000};
        while (nanosleep(&pause, &pause) != 0) {}
        return;
    }
    // A sleep this short overshoots by the scheduler's slack, which would
    // stretch every byte of a block: spin on the clock instead.
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (timespec now;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        long spent = (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
        if (spent >= total_ns)
            return;
    }
}

void send_string(const char* text)
{
    for (const char* c = text; *c != '\0'; c++) {
        put_comm(uint8_t(*c));
        busy_wait(string_pause_count);
    }
}

void send_block(const uint8_t* data, uint16_t length)
{
    for (uint16_t i = 0; i < length; i++) {
        if (i == length - 1)
            flush_comm();
        put_comm(data[i]);
        busy_wait(byte_pause_count);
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
        printf("^C\n");
        abort_transfer();
    }
}

void abort_transfer()
{
    if (!aborting) {
        aborting = true;
        put_comm(can_byte);
        put_comm(can_byte);
        restore_comm();
        free_list();
        printf("\n^C\n");
    }
    fflush(stdout);
    exit(exit_aborted);
}
