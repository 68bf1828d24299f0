// The operations on a host device behind an emulated UART: the platform
// layer has its own on real terminals, and tests put others in their place.
#pragma once

#include <cstdint>

// The host side of an emulated UART; the termios one is used unless another is set.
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
