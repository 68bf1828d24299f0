// The socket side of network lines: device texts taken apart, connecting to
// a serial server or waiting for one client (on the loopback unless a host
// is named, refusing peers that --allow does not name), the bytes in both
// directions without waiting and within fixed bounds, and an orderly close.
#include "sender/platform/net_line.h"

#include <arpa/inet.h>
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
#include <string>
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
// The kernel's send buffer of a line, fixed: bytes leave at the UART's rate
// (11,520 a second at most), so little room is needed, and a buffer left to
// grow by itself would take megabytes of a file for a peer that reads nothing
// before the UART had to wait and its time-out could end the batch.
constexpr int socket_send_buffer_bytes = 16384;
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

// Resolves the address of a server; 0, or a getaddrinfo code.
int resolve(const LineAddress& address, addrinfo** found)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    std::string port = std::to_string(address.port);
    return getaddrinfo(address.host.c_str(), port.c_str(), &hints, found);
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
    if (int code = resolve(address, &found); code != 0)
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

// Text of an address and port: HOST:PORT, or [HOST]:PORT for IPv6; empty when it has none.
std::string endpoint_text(const sockaddr_storage& endpoint)
{
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "";
    bool six = endpoint.ss_family == AF_INET6;
    return std::string(six ? "[" : "") + host + (six ? "]" : "") + ":" + port;
}

// Prints what happened and the endpoint it concerns on standard error.
void print_endpoint(const char* what, const sockaddr_storage& endpoint)
{
    fprintf(stderr, "%s %s\n", what, endpoint_text(endpoint).c_str());
    fflush(stderr);
}

// Sets the port of an IPv4 or IPv6 address.
void set_port(sockaddr_storage& endpoint, uint16_t port)
{
    if (endpoint.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in&>(endpoint).sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6&>(endpoint).sin6_port = htons(port);
}

uint16_t port_of(const sockaddr_storage& endpoint)
{
    if (endpoint.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(endpoint).sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6&>(endpoint).sin6_port);
}

// The sockets a listen: line waits on, and the addresses they are bound to.
struct Listeners {
    int fds[2] = {-1, -1};
    sockaddr_storage bound[2] = {};
    int count = 0;
};

void close_listeners(Listeners& listeners)
{
    for (int i = 0; i < listeners.count; i++)
        close(listeners.fds[i]);
    listeners.count = 0;
}

// Binds a listening socket to an address; 0, or an errno value.
int listen_at(const addrinfo& at, uint16_t port, bool v6_only, Listeners& listeners)
{
    int fd = socket(at.ai_family, at.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at.ai_protocol);
    if (fd < 0)
        return errno;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (v6_only && at.ai_family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_storage address{};
    memcpy(&address, at.ai_addr, at.ai_addrlen);
    set_port(address, port);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), at.ai_addrlen) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        int error = errno;
        close(fd);
        return error;
    }
    listeners.fds[listeners.count] = fd;
    listeners.bound[listeners.count] = address;
    listeners.count++;
    return 0;
}

// Opens the sockets to wait on: with no host, one on each loopback address
// (127.0.0.1, and ::1 where the host has it) at the same port; otherwise one
// on the first address the host names. 0, or an errno value.
int open_listeners(const LineAddress& address, Listeners& listeners)
{
    bool loopback = address.host.empty();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Without AI_PASSIVE, no host names the loopback addresses.
    hints.ai_flags = AI_NUMERICSERV | (loopback ? 0 : AI_PASSIVE);
    addrinfo* found = nullptr;
    std::string port = std::to_string(address.port);
    if (int code = getaddrinfo(loopback ? nullptr : address.host.c_str(), port.c_str(), &hints, &found);
        code != 0) {
        set_open_error_text(gai_strerror(code));
        return EHOSTUNREACH;
    }
    int error = 0;
    // IPv4 first, so that the port chosen for it is the one asked of IPv6.
    for (int family : {AF_INET, AF_INET6}) {
        for (addrinfo* a = found; a != nullptr && listeners.count < 2; a = a->ai_next) {
            if (a->ai_family != family || (!loopback && a != found))
                continue;
            uint16_t chosen = listeners.count > 0 ? port_of(listeners.bound[0]) : address.port;
            int failed = listen_at(*a, chosen, loopback, listeners);
            if (error == 0)
                error = failed;
        }
    }
    freeaddrinfo(found);
    // ::1 may be missing on the host: the loopback is still there on 127.0.0.1.
    return listeners.count > 0 ? 0 : (error != 0 ? error : EADDRNOTAVAIL);
}

// Waits on the listeners for a client that --allow lets in, naming and
// closing at once every other; the connected socket, or -1 with errno set.
int accept_allowed(Listeners& listeners)
{
    pollfd ready[2];
    for (int i = 0; i < listeners.count; i++)
        ready[i] = {listeners.fds[i], POLLIN, 0};
    for (;;) {
        if (poll(ready, nfds_t(listeners.count), -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        for (int i = 0; i < listeners.count; i++) {
            if ((ready[i].revents & POLLIN) == 0)
                continue;
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            int fd = accept4(listeners.fds[i], reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                continue; // gone before it was taken, or interrupted: wait on
            if (!peer_allowed(peer)) {
                close(fd);
                print_endpoint("Refused a connection from", peer);
                continue;
            }
            print_endpoint("Connection from", peer);
            return fd;
        }
    }
}

// Waits for one client on the address, saying so on standard error, with a
// warning when machines beyond this one may connect; the connected socket,
// or -1 with errno set.
int accept_line(const LineAddress& address)
{
    Listeners listeners;
    if (int error = open_listeners(address, listeners); error != 0)
        return fail_open(error, nullptr);
    std::string places;
    for (int i = 0; i < listeners.count; i++) {
        std::string place = endpoint_text(listeners.bound[i]);
        if (!is_loopback_address(listeners.bound[i]) && any_peer_may_connect())
            fprintf(stderr, "Warning: any machine that can reach %s may connect and take the files "
                            "(--allow=ADDRESS names the peers to accept)\n",
                    place.c_str());
        places += (i > 0 ? " and " : "") + place;
    }
    fprintf(stderr, "Waiting for a connection on %s\n", places.c_str());
    fflush(stderr);
    int fd = accept_allowed(listeners);
    int error = errno;
    close_listeners(listeners);
    if (fd < 0)
        return fail_open(error, nullptr);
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
    int send_buffer = socket_send_buffer_bytes;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);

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
        line.sent_total += line.outgoing.size(); // gone as surely as if sent
        line.outgoing.clear();
        return false;
    }
    line.outgoing.erase(line.outgoing.begin(), line.outgoing.begin() + long(sent));
    line.sent_total += sent;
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

bool line_can_receive(const NetLine& line)
{
    return line.received.size() - line.received_pos < receive_limit;
}

bool receive_available(NetLine& line)
{
    if (!line_can_receive(line))
        return true;
    if (line.received_pos > 0) {
        line.received.erase(line.received.begin(), line.received.begin() + long(line.received_pos));
        line.received_pos = 0;
    }
    // One read at most, of no more than there is room for: telnet only ever
    // shortens what it reads, so the line never holds more than its limit.
    uint8_t buffer[receive_limit];
    size_t room = receive_limit - line.received.size();
    for (;;) {
        ssize_t n = recv(line.fd, buffer, room, MSG_DONTWAIT);
        if (n > 0) {
            if (line.telnet != nullptr)
                telnet_received(line, buffer, size_t(n));
            else
                line.received.insert(line.received.end(), buffer, buffer + n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        line.peer_closed = true;
        return false;
    }
}
