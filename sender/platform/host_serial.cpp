// Host serial devices through termios: opened exclusively, raw 8N1 with no
// flow control and modem lines ignored, the device's own settings kept for close.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "sender/platform/platform_internal.h"

namespace {

// One open device and the settings it had before.
struct OpenDevice {
    int fd = -1;
    termios saved{};
};

constexpr int max_devices = 4;
OpenDevice devices[max_devices];

// Host line speeds the UART's rates are mapped to.
struct SpeedEntry {
    uint32_t rate;
    speed_t speed;
};
constexpr SpeedEntry speed_table[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},       {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},     {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// The host speed nearest to a rate.
speed_t nearest_speed(uint32_t rate)
{
    const SpeedEntry* best = &speed_table[0];
    for (const SpeedEntry& entry : speed_table) {
        uint32_t gap = entry.rate > rate ? entry.rate - rate : rate - entry.rate;
        uint32_t best_gap = best->rate > rate ? best->rate - rate : rate - best->rate;
        if (gap < best_gap)
            best = &entry;
    }
    return best->speed;
}

// Gives up a half-opened device, keeping errno of the failure.
int fail_open(int fd)
{
    int saved_errno = errno;
    flock(fd, LOCK_UN);
    close(fd);
    errno = saved_errno;
    return -1;
}

int termios_open(const char* path)
{
    int slot = 0;
    while (slot < max_devices && devices[slot].fd >= 0)
        slot++;
    if (slot == max_devices) {
        errno = EMFILE;
        return -1;
    }
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail_open(fd);
    termios saved{};
    if (tcgetattr(fd, &saved) != 0)
        return fail_open(fd);
    if (ioctl(fd, TIOCEXCL) != 0)
        return fail_open(fd);
    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_iflag &= ~(IXON | IXOFF | IXANY);
    raw.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB | CSIZE);
    raw.c_cflag |= CS8 | CREAD | CLOCAL;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) != 0) {
        int saved_errno = errno;
        ioctl(fd, TIOCNXCL);
        errno = saved_errno;
        return fail_open(fd);
    }
    devices[slot].fd = fd;
    devices[slot].saved = saved;
    return slot;
}

int termios_configure(int handle, uint32_t bit_rate, int data_bits, char parity, int stop_bits)
{
    int fd = devices[handle].fd;
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return -1;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (data_bits) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    if (parity == 'O')
        t.c_cflag |= PARENB | PARODD;
    if (parity == 'E')
        t.c_cflag |= PARENB;
    if (parity == 'M')
        t.c_cflag |= PARENB | PARODD | CMSPAR;
    if (parity == 'S')
        t.c_cflag |= PARENB | CMSPAR;
    if (stop_bits == 2)
        t.c_cflag |= CSTOPB;
    speed_t speed = nearest_speed(bit_rate);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd, TCSADRAIN, &t);
}

// A hung-up terminal (a pty whose other side closed, a USB adapter pulled)
// fails with EIO, or reads as empty and reports POLLHUP, once what it still
// held has been read. The read comes first: under a flood every byte costs
// one call.
int termios_read_byte(int handle)
{
    unsigned char byte = 0;
    ssize_t got = read(devices[handle].fd, &byte, 1);
    if (got == 1)
        return byte;
    if (got < 0 && errno == EIO)
        return host_line_closed;
    pollfd ready{devices[handle].fd, POLLIN, 0};
    if (poll(&ready, 1, 0) > 0 && !(ready.revents & POLLIN) &&
        (ready.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return host_line_closed;
    return -1;
}

int termios_write_byte(int handle, uint8_t byte)
{
    ssize_t written = write(devices[handle].fd, &byte, 1);
    if (written == 1)
        return 1;
    if (written < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return written < 0 && (errno == EIO || errno == ENXIO) ? host_line_closed : -1;
}

void termios_close(int handle)
{
    int fd = devices[handle].fd;
    if (fd < 0)
        return;
    tcdrain(fd);
    tcsetattr(fd, TCSANOW, &devices[handle].saved);
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    close(fd);
    devices[handle].fd = -1;
}

void termios_restore_now(int handle)
{
    if (devices[handle].fd >= 0)
        tcsetattr(devices[handle].fd, TCSANOW, &devices[handle].saved);
}

int termios_input_fd(int handle)
{
    return devices[handle].fd;
}

constexpr HostSerialOps termios_ops = {
    termios_open,  termios_configure,   termios_read_byte, termios_write_byte,
    termios_close, termios_restore_now, termios_input_fd,
};

} // namespace

const HostSerialOps* termios_serial_ops()
{
    return &termios_ops;
}
