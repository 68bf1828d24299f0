// The host side of the UARTs as the program uses it: a device text names
// either a terminal device (termios) or a network line, and each open handle
// remembers which of the two it belongs to.
#include <cerrno>

#include "sender/platform/net_line.h"
#include "sender/platform/platform_internal.h"

namespace {

// One open host line: the operations it belongs to and their handle.
struct HostLine {
    const HostSerialOps* ops = nullptr; // null: the slot is free
    int handle = -1;
};

constexpr int max_lines = 4;
HostLine lines[max_lines];

int line_open(const char* path)
{
    int slot = 0;
    while (slot < max_lines && lines[slot].ops != nullptr)
        slot++;
    if (slot == max_lines) {
        errno = EMFILE;
        return -1;
    }
    const HostSerialOps* ops = is_network_line(path) ? net_serial_ops() : termios_serial_ops();
    int handle = ops->open(path);
    if (handle < 0)
        return -1;
    lines[slot] = HostLine{ops, handle};
    return slot;
}

int line_configure(int slot, uint32_t bit_rate, int data_bits, char parity, int stop_bits)
{
    return lines[slot].ops->configure(lines[slot].handle, bit_rate, data_bits, parity, stop_bits);
}

int line_read_byte(int slot)
{
    return lines[slot].ops->read_byte(lines[slot].handle);
}

int line_write_byte(int slot, uint8_t byte)
{
    return lines[slot].ops->write_byte(lines[slot].handle, byte);
}

void line_close(int slot)
{
    if (lines[slot].ops == nullptr)
        return;
    lines[slot].ops->close(lines[slot].handle);
    lines[slot] = HostLine{};
}

void line_restore_now(int slot)
{
    if (lines[slot].ops != nullptr)
        lines[slot].ops->restore_now(lines[slot].handle);
}

int line_input_fd(int slot)
{
    if (lines[slot].ops == nullptr || lines[slot].ops->input_fd == nullptr)
        return -1;
    return lines[slot].ops->input_fd(lines[slot].handle);
}

constexpr HostSerialOps host_line_table = {
    line_open, line_configure, line_read_byte, line_write_byte, line_close, line_restore_now, line_input_fd,
};

} // namespace

const HostSerialOps* host_line_ops()
{
    return &host_line_table;
}
