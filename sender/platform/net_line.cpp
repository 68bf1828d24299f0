// The socket side of network lines: device texts taken apart, connecting to
// a serial server or waiting for one client, the bytes in both directions
// without waiting, and an orderly close.
#include "sender/platform/net_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "sender/platform/platform_internal.h"

namespace {

// The prefix of each kind of device text.
struct KindName {
    const char* prefix;
    LineKind kind;
};
constexpr KindName kind_names[] = {
    {"tcp:", LineKind::tcp},
    {"telnet:", LineKind::telnet},
    {"rfc2217:", LineKind::rfc2217},
    {"listen:", LineKind::listen},
};

// Longest wait for a connection to a server to be made.
constexpr int connect_wait_ms = 10000;
// Bytes queued for the socket are held this long, so that the bytes the UART
// paces out at its rate travel a few at a time rather than one per packet.
constexpr int64_t gather_ns = 1000000;
// Queued bytes past which the UART is told to wait.
constexpr size_t outgoing_limit = 4096;
// At close: the wait for queued bytes to go out, and for the peer's end of the
// connection after ours, so that nothing we sent is lost to a reset.
constexpr int close_send_wait_ms = 2000;
constexpr int close_drain_wait_ms = 500;
// A server may drop what it has not yet passed to its serial port when the
// connection ends: the last bytes sent (the CAN bytes of an abort) get this
// long to reach the remote before our end closes.
constexpr int close_linger_ms = 250;

constexpr int max_lines = 4;
NetLine lines[max_lines];

int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Gives open_serial_device a reason, and errno a value, for a failed open.
int fail_open(int error, const char* text)
{
    if (text != nullptr)
        set_open_error_text(text);
    errno = error;
    return -1;
}

// Resolves an address for a stream socket; 0, or a getaddrinfo code.
int resolve(const LineAddress& address, bool passive, addrinfo** found)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    std::string port = std::to_string(address.port);
    return getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(), port.c_str(), &hints, found);
}

// Connects to one address within connect_wait_ms; the socket, or -1 with errno set.
int connect_to(const addrinfo& target)
{
    int fd = socket(target.ai_family, target.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, target.ai_protocol);
    if (fd < 0)
        return -1;
    if (connect(fd, target.ai_addr, target.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        pollfd ready{fd, POLLOUT, 0};
        int64_t deadline = line_clock_ms() + connect_wait_ms;
        int got = 0;
        while ((got = poll(&ready, 1, int(deadline - line_clock_ms()))) < 0 && errno == EINTR) {}
        int error = got == 0 ? ETIMEDOUT : 0;
        socklen_t length = sizeof error;
        if (got > 0)
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (got < 0)
            error = errno;
        if (error != 0) {
            close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

// Connects to the first address of a server that answers; the socket, or -1.
int connect_line(const LineAddress& address)
{
    addrinfo* found = nullptr;
    if (int code = resolve(address, false, &found); code != 0)
        return fail_open(EHOSTUNREACH, gai_strerror(code));
    int fd = -1;
    int error = ECONNREFUSED;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = connect_to(*a);
        if (fd < 0)
            error = errno;
    }
    freeaddrinfo(found);
    if (fd < 0)
        return fail_open(error, nullptr);
    return fd;
}

// Prints an address and port as HOST:PORT ([HOST]:PORT for IPv6) on standard error.
void print_endpoint(const char* what, const sockaddr_storage& endpoint)
{
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    bool six = endpoint.ss_family == AF_INET6;
    fprintf(stderr, "%s %s%s%s:%s\n", what, six ? "[" : "", host, six ? "]" : "", port);
    fflush(stderr);
}

// Waits for one client on the address, saying so on standard error; the
// connected socket, or -1 with errno set.
int accept_line(const LineAddress& address)
{
    addrinfo* found = nullptr;
    if (int code = resolve(address, true, &found); code != 0)
        return fail_open(EHOSTUNREACH, gai_strerror(code));
    int listener = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    int error = errno;
    if (listener >= 0) {
        int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, found->ai_addr, found->ai_addrlen) != 0 || listen(listener, 1) != 0) {
            error = errno;
            close(listener);
            listener = -1;
        }
    }
    freeaddrinfo(found);
    if (listener < 0)
        return fail_open(error, nullptr);

    sockaddr_storage endpoint{};
    socklen_t length = sizeof endpoint;
    getsockname(listener, reinterpret_cast<sockaddr*>(&endpoint), &length);
    print_endpoint("Waiting for a connection on", endpoint);
    int fd = -1;
    length = sizeof endpoint;
    while ((fd = accept4(listener, reinterpret_cast<sockaddr*>(&endpoint), &length,
                         SOCK_NONBLOCK | SOCK_CLOEXEC)) < 0 &&
           errno == EINTR) {}
    error = errno;
    close(listener);
    if (fd < 0)
        return fail_open(error, nullptr);
    print_endpoint("Connection from", endpoint);
    return fd;
}

int net_open(const char* path)
{
    int slot = 0;
    while (slot < max_lines && lines[slot].fd >= 0)
        slot++;
    if (slot == max_lines)
        return fail_open(EMFILE, nullptr);
    LineAddress address;
    std::string error;
    if (!parse_line_address(path, address, error))
        return fail_open(EINVAL, error.c_str());

    int fd = address.kind == LineKind::listen ? accept_line(address) : connect_line(address);
    if (fd < 0)
        return -1;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    NetLine& line = lines[slot];
    line = NetLine{};
    line.kind = address.kind == LineKind::listen ? LineKind::tcp : address.kind;
    line.fd = fd;
    if (line.kind != LineKind::tcp && !start_telnet(line)) {
        int saved = errno;
        stop_telnet(line);
        close(fd);
        line.fd = -1;
        return fail_open(saved, nullptr);
    }
    return slot;
}

int net_configure(int handle, uint32_t bit_rate, int data_bits, char parity, int stop_bits)
{
    NetLine& line = lines[handle];
    if (line.kind != LineKind::rfc2217)
        return 0; // the rate is the server's business
    return com_port_configure(line, bit_rate, data_bits, parity, stop_bits);
}

int net_read_byte(int handle)
{
    NetLine& line = lines[handle];
    if (!line.outgoing.empty() && monotonic_ns() - line.outgoing_since_ns >= gather_ns)
        send_queued(line);
    if (line.received_pos == line.received.size() && !line.peer_closed)
        receive_available(line);
    if (line.received_pos < line.received.size()) {
        uint8_t byte = line.received[line.received_pos++];
        if (line.received_pos == line.received.size()) {
            line.received.clear();
            line.received_pos = 0;
        }
        return byte;
    }
    return line.peer_closed ? host_line_closed : -1;
}

int net_write_byte(int handle, uint8_t byte)
{
    NetLine& line = lines[handle];
    if (line.peer_closed)
        return host_line_closed;
    if (line.outgoing.size() >= outgoing_limit && !send_queued(line))
        return host_line_closed;
    if (line.outgoing.size() >= outgoing_limit)
        return 0;
    if (line.telnet != nullptr)
        telnet_queue_byte(line, byte);
    else
        queue_raw(line, &byte, 1);
    if (monotonic_ns() - line.outgoing_since_ns >= gather_ns && !send_queued(line))
        return host_line_closed;
    return 1;
}

// Reads and drops what the peer sends until a time or until it closes.
void drop_input_until(NetLine& line, int64_t until_ms)
{
    while (!line.peer_closed && line_clock_ms() < until_ms) {
        pollfd ready{line.fd, POLLIN, 0};
        poll(&ready, 1, int(until_ms - line_clock_ms()));
        receive_available(line);
        line.received.clear();
        line.received_pos = 0;
    }
}

void net_close(int handle)
{
    NetLine& line = lines[handle];
    if (line.fd < 0)
        return;
    if (!line.peer_closed) {
        if (line.settings_changed)
            com_port_queue_restore(line);
        send_all_queued(line, close_send_wait_ms);
        drop_input_until(line, line.last_sent_ms + close_linger_ms);
        // Our end first; the peer's end follows once it has read everything.
        shutdown(line.fd, SHUT_WR);
        drop_input_until(line, line_clock_ms() + close_drain_wait_ms);
    }
    stop_telnet(line);
    close(line.fd);
    line = NetLine{};
}

void net_restore_now(int handle)
{
    const NetLine& line = lines[handle];
    if (line.fd >= 0 && line.settings_changed && line.restore.length > 0)
        send(line.fd, line.restore.bytes, line.restore.length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Bytes still queued for the peer go out only when the line is polled, so
// a wait must not sleep on the input alone while some are left.
int net_input_fd(int handle)
{
    const NetLine& line = lines[handle];
    return line.outgoing.empty() && !line.peer_closed ? line.fd : -1;
}

constexpr HostSerialOps net_ops = {
    net_open, net_configure, net_read_byte, net_write_byte, net_close, net_restore_now, net_input_fd,
};

// The kind whose prefix a device text begins with, or null.
const KindName* kind_of(const char* text)
{
    for (const KindName& name : kind_names) {
        if (strncasecmp(text, name.prefix, strlen(name.prefix)) == 0)
            return &name;
    }
    return nullptr;
}

} // namespace

bool is_network_line(const char* text)
{
    return kind_of(text) != nullptr;
}

bool parse_line_address(const char* text, LineAddress& address, std::string& error)
{
    const KindName* name = kind_of(text);
    if (name == nullptr) {
        error = "not a network line";
        return false;
    }
    std::string prefix(name->prefix, strlen(name->prefix) - 1);
    error = "the address must read " + prefix + ":HOST:PORT";
    std::string rest = text + strlen(name->prefix);
    std::string host;
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        size_t close_at = rest.find(']');
        if (close_at == std::string::npos || close_at + 1 >= rest.size() || rest[close_at + 1] != ':')
            return false;
        host = rest.substr(1, close_at - 1);
        port = rest.substr(close_at + 2);
    } else {
        size_t colon = rest.rfind(':');
        if (colon == std::string::npos)
            return false;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string::npos)
            return false; // an IPv6 literal needs its brackets
    }
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long number = strtoul(port.c_str(), nullptr, 10);
    bool listening = name->kind == LineKind::listen;
    // Port 0 lets the system choose where to listen; a server always has one.
    if (number > 65535 || (number == 0 && !listening) || (host.empty() && !listening))
        return false;
    address.kind = name->kind;
    address.host = host;
    address.port = uint16_t(number);
    error.clear();
    return true;
}

const HostSerialOps* net_serial_ops()
{
    return &net_ops;
}

int64_t line_clock_ms()
{
    return monotonic_ns() / 1000000;
}

void queue_raw(NetLine& line, const uint8_t* bytes, size_t length)
{
    if (line.outgoing.empty())
        line.outgoing_since_ns = monotonic_ns();
    line.outgoing.insert(line.outgoing.end(), bytes, bytes + length);
}

bool send_queued(NetLine& line)
{
    size_t sent = 0;
    while (sent < line.outgoing.size()) {
        ssize_t n = send(line.fd, line.outgoing.data() + sent, line.outgoing.size() - sent,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            line.last_sent_ms = line_clock_ms();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        line.peer_closed = true;
        line.outgoing.clear();
        return false;
    }
    line.outgoing.erase(line.outgoing.begin(), line.outgoing.begin() + long(sent));
    line.outgoing_since_ns = monotonic_ns();
    return true;
}

bool send_all_queued(NetLine& line, int timeout_ms)
{
    int64_t deadline = line_clock_ms() + timeout_ms;
    while (!line.outgoing.empty()) {
        if (!send_queued(line))
            return false;
        int64_t left = deadline - line_clock_ms();
        if (line.outgoing.empty() || left <= 0)
            break;
        pollfd ready{line.fd, POLLOUT, 0};
        poll(&ready, 1, int(left));
    }
    return line.outgoing.empty();
}

bool receive_available(NetLine& line)
{
    uint8_t buffer[4096];
    for (;;) {
        ssize_t n = recv(line.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (line.telnet != nullptr)
                telnet_received(line, buffer, size_t(n));
            else
                line.received.insert(line.received.end(), buffer, buffer + n);
            if (size_t(n) < sizeof buffer)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        line.peer_closed = true;
        return false;
    }
}
