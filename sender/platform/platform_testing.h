// What tests reach inside the platform layer beyond the program's own calls:
// a replacement host device and clock, a record of what the program did to
// the emulated hardware, the visible state of the UART and the 8259, and a
// fresh start of the whole layer.
#pragma once

#include <cstdint>
#include <vector>

#include "sender/platform/pc_platform.h"

// The host side of an emulated UART; the termios one is used unless a test replaces it.
struct HostSerialOps {
    // Opens a device exclusively and saves its settings; a handle, or -1 with errno set.
    int (*open)(const char* path);
    // Sets rate, data bits (5 to 8), parity ('N', 'O', 'E', 'M', 'S') and stop bits; 0 or -1.
    int (*configure)(int handle, uint32_t bit_rate, int data_bits, char parity, int stop_bits);
    // One received byte, or -1 when none is waiting; never waits.
    int (*read_byte)(int handle);
    // 1 when the byte was taken, 0 when the device cannot take it yet, -1 on error.
    int (*write_byte)(int handle, uint8_t byte);
    // Waits for the output to drain, restores the saved settings and closes.
    void (*close)(int handle);
    // Restores the saved settings at once; safe inside a signal handler.
    void (*restore_now)(int handle);
};

// Replaces the host device operations; null goes back to termios.
void set_host_serial(const HostSerialOps* ops);

// Source of time: microseconds since local midnight.
using MidnightClock = int64_t (*)();
// Replaces the source of time; null goes back to the host clock.
void set_midnight_clock(MidnightClock clock);

// One thing the program did to the emulated hardware.
enum class PlatformEventKind { port_read, port_write, get_vector, set_vector, cli, sti };
struct PlatformEvent {
    PlatformEventKind kind;
    uint16_t port;      // port or vector number
    uint8_t value;      // byte read or written
    bool interrupts_on; // interrupt flag at the time
};

// Visible state of an emulated UART.
struct UartState {
    uint8_t divisor_low, divisor_high, ier, lcr, mcr;
    bool receive_full; // a byte waits in RBR
    bool attached;     // bound to a host device
    uint32_t bit_rate; // rate last given to the host device, 0 before
};
// Visible state of the emulated 8259.
struct PicState {
    uint8_t mask;       // interrupt mask register
    uint8_t in_service; // lines being serviced
    uint32_t eoi_count; // end-of-interrupt commands received
    uint8_t last_eoi;   // the last of them
};

// Starts recording platform events, clearing earlier ones.
void start_trace();
// Stops recording platform events.
void stop_trace();
// The events recorded.
const std::vector<PlatformEvent>& trace_events();
// The state of the UART at a base port.
UartState uart_state(uint16_t port);
// The state of the 8259.
PicState pic_state();
// Closes devices, restores the terminal and signals, and puts every register,
// vector, flag, clock and host-device choice back to its start value.
void reset_platform();
