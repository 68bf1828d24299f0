// The simulated remote's end of the serial line: the master side of a
// pseudo-terminal that it creates, or a terminal device it is given, read
// byte by byte with time limits.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Result of line_read_byte when the time ran out.
constexpr int line_timeout = -1;
// Result of line_read_byte when the other end has closed the line.
constexpr int line_closed = -2;

// One open line with its read buffer.
struct RemoteLine {
    int fd = -1;
    bool is_pty_master = false; // true: we created the pty; a hang-up means the sender left
    bool attached = false;      // the other end has opened the line at least once
    bool closed = false;        // the other end has gone after being attached
    unsigned char buffer[4096];
    size_t buffer_pos = 0;
    size_t buffer_len = 0;
    unsigned char recent[16];  // the last bytes that arrived, at recent_count % 16 onwards
    uint64_t recent_count = 0; // bytes that have arrived in all
};

// Size of the history of the last bytes that arrived.
constexpr size_t line_recent_size = sizeof RemoteLine::recent;

// Milliseconds of a monotonic clock.
int64_t now_ms();
// Sleeps for the given milliseconds (nothing for 0 or less).
void sleep_ms(int ms);
// Creates a pseudo-terminal in raw mode, stores the slave's path and, when
// link_path is not empty, makes a symbolic link to it there; false with a reason.
bool open_pty_line(RemoteLine& line, const std::string& link_path, std::string& slave_path,
                   std::string& error);
// Makes link_path a symbolic link to a line's path; false with a reason.
bool link_line(const std::string& slave_path, const std::string& link_path, std::string& error);
// Opens an existing terminal device in raw mode; false with a reason.
bool open_device_line(RemoteLine& line, const std::string& path, std::string& error);
// The next byte within timeout_ms, line_timeout, or line_closed.
int line_read_byte(RemoteLine& line, int timeout_ms);
// Gives the byte last read back, so that the next read returns it again.
void line_unread(RemoteLine& line);
// Throws away every byte that has arrived so far.
void line_purge(RemoteLine& line);
// Writes bytes to the line; false when the line is gone.
bool line_write(RemoteLine& line, const unsigned char* data, size_t length);
// Writes one byte to the line.
bool line_write_byte(RemoteLine& line, unsigned char byte);
// Closes the line.
void close_line(RemoteLine& line);

// Writes one event line to the log (nothing when there is none), flushed at once.
void log_line(FILE* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with the arguments in a va_list.
void vlog_line(FILE* log, const char* format, va_list arguments);
