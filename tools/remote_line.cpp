// The simulated remote's end of the serial line: pseudo-terminal or device,
// raw mode, timed byte reads.
#include "tools/remote_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

int64_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Nanoseconds are cut down to whole milliseconds: 12 s and 345678901 ns give 12345.
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleep_ms(int ms)
{
    if (ms <= 0)
        return;
    // The split is needed because nanosleep refuses a nanosecond part of a full second or more;
    // 1500 ms becomes 1 s and 500000000 ns.
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep stores the time still left in t, so a sleep broken by a signal resumes with the
    // remainder instead of starting over.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

namespace {

// Puts the terminal behind fd into raw 8N1 mode without flow control.
bool make_raw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~CRTSCTS;
    // With software flow control on, the terminal would swallow data bytes 0x11 and 0x13 as XON
    // and XOFF.
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // A read waits for at least one byte and has no timer of its own; the time limits come from
    // the poll in fill_buffer.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

bool link_line(const std::string& slave_path, const std::string& link_path, std::string& error)
{
    // symlink fails if the path exists, so a link left by an earlier run must go first. A missing
    // one is no error, hence the ignored result.
    unlink(link_path.c_str());
    if (symlink(slave_path.c_str(), link_path.c_str()) != 0) {
        error = "cannot link " + link_path + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool open_pty_line(RemoteLine& line, const std::string& link_path, std::string& slave_path,
                   std::string& error)
{
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        // The reason is taken before close, which may overwrite errno.
        error = std::string("cannot create a pseudo-terminal: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    const char* name = ptsname(fd);
    if (name == nullptr) {
        error = "no slave name for the pseudo-terminal";
        close(fd);
        return false;
    }
    slave_path = name;
    // Settings made on the master side apply to the slave, which stays unopened
    // here so that its first hang-up means the sender has closed it.
    if (!make_raw(fd)) {
        error = std::string("cannot set raw mode: ") + strerror(errno);
        close(fd);
        return false;
    }
    if (!link_path.empty() && !link_line(slave_path, link_path, error)) {
        close(fd);
        return false;
    }
    // The line is filled in only after every step has succeeded, so a failed open leaves it as it
    // was, with the new descriptor closed.
    line.fd = fd;
    line.is_pty_master = true;
    line.attached = false;
    line.closed = false;
    line.buffer_pos = line.buffer_len = 0;
    line.recent_count = 0;
    return true;
}

bool open_device_line(RemoteLine& line, const std::string& path, std::string& error)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    if (!make_raw(fd)) {
        error = "cannot set raw mode on " + path + ": " + strerror(errno);
        close(fd);
        return false;
    }
    line.fd = fd;
    line.is_pty_master = false;
    line.attached = true;
    line.closed = false;
    line.buffer_pos = line.buffer_len = 0;
    line.recent_count = 0;
    return true;
}

namespace {

// Reads what is waiting into the buffer, waiting up to timeout_ms; returns
// false on time-out or when the line has been closed.
bool fill_buffer(RemoteLine& line, int timeout_ms)
{
    // The deadline is fixed once, so retries after signals don't lengthen the wait. A negative
    // timeout counts as 0, a single look at what is waiting.
    int64_t deadline = now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left < 0)
            left = 0;
        pollfd p{line.fd, POLLIN, 0};
        // A pty master reports a hang-up only once its slave has been opened and
        // closed again, so a hang-up always means the sender has left.
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            line.closed = true;
            return false;
        }
        // Input is tested before hang-up because both can be reported together; bytes sent just
        // before the sender left are thus still delivered.
        if (r > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(line.fd, line.buffer, sizeof line.buffer);
            if (n > 0) {
                // The history is a ring filled on arrival, so it also holds bytes that are purged
                // later. With recent_count at 18, the next byte goes to slot 2, over the oldest
                // one.
                for (ssize_t i = 0; i < n; ++i)
                    line.recent[line.recent_count++ % line_recent_size] = line.buffer[i];
                line.attached = true;
                line.buffer_pos = 0;
                line.buffer_len = static_cast<size_t>(n);
                return true;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // End of file and any other read error count as the other end being gone.
            line.closed = true;
            return false;
        }
        if (r > 0 && (p.revents & (POLLHUP | POLLERR))) {
            line.closed = true;
            return false;
        }
        if (r == 0 && now_ms() >= deadline)
            return false;
    }
}

} // namespace

int line_read_byte(RemoteLine& line, int timeout_ms)
{
    // Buffered bytes come first even once the line is closed, so line_closed appears only after
    // the last of them. Bytes are 0 to 255 and cannot be mistaken for the negative results.
    if (line.buffer_pos < line.buffer_len)
        return line.buffer[line.buffer_pos++];
    if (line.closed)
        return line_closed;
    if (!fill_buffer(line, timeout_ms))
        return line.closed ? line_closed : line_timeout;
    return line.buffer[line.buffer_pos++];
}

void line_unread(RemoteLine& line)
{
    // Stepping back works only within the current buffer; after a purge the position is 0 and
    // nothing is given back.
    if (line.buffer_pos > 0)
        --line.buffer_pos;
}

void line_purge(RemoteLine& line)
{
    line.buffer_pos = line.buffer_len = 0;
    // Each fill sets the buffer again, so it is emptied every round, until a poll without waiting
    // finds nothing or the line closes.
    while (!line.closed && fill_buffer(line, 0))
        line.buffer_pos = line.buffer_len = 0;
}

bool line_write(RemoteLine& line, const unsigned char* data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(line.fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                sleep_ms(1);
                continue;
            }
            return false;
        }
        // write may take only part: if 600 of 1000 bytes go out, the next round starts at byte 600
        // with 400 left.
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool line_write_byte(RemoteLine& line, unsigned char byte)
{
    return line_write(line, &byte, 1);
}

void close_line(RemoteLine& line)
{
    if (line.fd >= 0)
        close(line.fd);
    // The reset makes a second call harmless, since the descriptor number may by then belong to
    // another file.
    line.fd = -1;
}

void vlog_line(FILE* log, const char* format, va_list arguments)
{
    if (log == nullptr)
        return;
    vfprintf(log, format, arguments);
    fputc('\n', log);
    fflush(log);
}

void log_line(FILE* log, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vlog_line(log, format, arguments);
    va_end(arguments);
}
