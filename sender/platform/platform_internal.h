// Links between the parts of the platform layer that the program never sees:
// break capture follows the installed vectors, and a forced exit restores lines.
#pragma once

#include "sender/platform/host_serial_ops.h"
#include "sender/platform/pc_platform.h"

// Turns the terminal's break handling off (Ctrl-C as key 3, signals as key 3) or back on.
void set_break_capture(bool on);
// Puts the saved settings of every open serial device back at once; signal-safe.
void emergency_restore_serial();
// Puts the keyboard, its terminal and its signal handling back to the start state.
void reset_keyboard();
// The descriptor on which keys arrive, or -1 when no key can come.
int key_input_fd();
// True when a key or a break signal is waiting to be read.
bool key_event_pending();
// The host device operations on real terminals.
const HostSerialOps* termios_serial_ops();
// The host line operations the UARTs use unless a test replaces them: a
// device text naming a network line goes to the network side, any other to termios.
const HostSerialOps* host_line_ops();
// Gives open_serial_device the reason of a failed open when errno cannot say
// it (a host name that does not resolve, for instance).
void set_open_error_text(const char* text);
