// The operations on a host device behind an emulated UART: the platform
// layer has its own on real terminals, and tests put others in their place.
#pragma once

#include <cstdint>

// What read_byte and write_byte give once the line has closed for good: the
// other end hung up, the device went away, the connection ended.
constexpr int host_line_closed = -2;

// The host side of an emulated UART: a terminal device or a network line,
// chosen by the device text, unless another is set.
struct HostSerialOps {
    // Opens a device exclusively and saves its settings; a handle, or -1 with errno set.
    int (*open)(const char* path);
    // Sets rate, data bits (5 to 8), parity ('N', 'O', 'E', 'M', 'S') and stop bits; 0 or -1.
    int (*configure)(int handle, uint32_t bit_rate, int data_bits, char parity, int stop_bits);
    // One received byte, -1 when none is waiting, or host_line_closed once
    // every byte has been read from a line that has closed; never waits.
    int (*read_byte)(int handle);
    // 1 when the byte was taken, 0 when the device cannot take it yet, -1 on
    // error, host_line_closed when the line has closed.
    int (*write_byte)(int handle, uint8_t byte);
    // Waits for the output to drain, restores the saved settings and closes.
    void (*close)(int handle);
    // Restores the saved settings at once; safe inside a signal handler.
    void (*restore_now)(int handle);
    // A descriptor that polls readable when a byte may have arrived, or -1
    // when there is none to wait on.
    int (*input_fd)(int handle);
};
