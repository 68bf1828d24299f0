// What tests reach inside the platform layer beyond the program's own calls:
// a replacement host device and clock, a record of what the program did to
// the emulated hardware, the visible state of the UART and the 8259, and a
// fresh start of the whole layer.
#pragma once

#include <cstdint>
#include <vector>

#include "sender/platform/host_serial_ops.h"
#include "sender/platform/pc_platform.h"

// Replaces the host device operations; null goes back to the layer's own.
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
