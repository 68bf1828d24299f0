// Hostile telnet peers for the real sender: a thread that accepts sender's
// connection on 127.0.0.1 and plays one act, the sender child watched for its
// resident memory, and its peak memory taken from the kernel at its end.
#include "tests/sender_robustness/hostile_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/sender/batch_run.h"
#include "tests/sender_robustness/seeded_random.h"

namespace {

constexpr uint8_t iac = 255, will = 251, do_ = 253, sb = 250, se = 240;
constexpr uint8_t opt_binary = 0, opt_sga = 3, opt_com_port = 44;
constexpr uint8_t ack = 0x06, go_ahead = 'C';

// How often the go-ahead comes before the hostile part, and for how long.
constexpr int go_ahead_interval_ms = 100;
constexpr int go_ahead_phase_ms = 3000;
// How often the blind receiver sends its go-ahead and ACK.
constexpr int blind_interval_ms = 20;
// Bytes of flood or garbage made at a time.
constexpr size_t chunk_bytes = 4096;
// The receive buffer of a peer that never reads: small, so that what sender
// sends piles up on sender's side soon.
constexpr int unread_buffer_bytes = 4096;
// Longest wait for sender to connect.
constexpr int accept_wait_ms = 30000;
// How often the memory guard looks at sender.
constexpr int guard_interval_ms = 20;

int64_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What the peer thread and the runner share.
struct PeerShared {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> read{0};
    std::atomic<uint64_t> sent{0};
};

// The answers sender waits for at the start, sent without waiting for its
// requests: binary transmission and go-ahead suppressed both ways, and for
// rfc2217 the COM-PORT-OPTION with the server's settings (9600 8N1, no flow control).
Bytes prelude(const PeerPlan& plan)
{
    Bytes bytes = {iac, will, opt_binary, iac, do_, opt_binary, iac, will, opt_sga, iac, do_, opt_sga};
    if (!plan.rfc2217)
        return bytes;
    bytes.insert(bytes.end(), {iac, do_, opt_com_port});
    for (const Bytes& answer : {Bytes{101, 0, 0, 0x25, 0x80}, Bytes{102, 8}, Bytes{103, 1}, Bytes{104, 1},
                                Bytes{105, 1}}) {
        bytes.insert(bytes.end(), {iac, sb, opt_com_port});
        bytes.insert(bytes.end(), answer.begin(), answer.end());
        bytes.insert(bytes.end(), {iac, se});
    }
    return bytes;
}

// The act as it goes on: what to send next at a time since the connection
// began, or nothing yet; done once the peer is to close.
struct ActState {
    uint64_t random = 1;
    int64_t next_beat_ms = 0;
    bool sub_opened = false;
    bool done = false;
};

// Adds a go-ahead when its time has come, one every interval.
void beat(ActState& act, int64_t elapsed_ms, int interval_ms, const Bytes& bytes, Bytes& out)
{
    if (elapsed_ms < act.next_beat_ms)
        return;
    out.insert(out.end(), bytes.begin(), bytes.end());
    act.next_beat_ms += interval_ms;
}

// Random bytes in which IAC is always doubled: they never end a subnegotiation.
void add_sub_filler(Bytes& out, uint64_t& random)
{
    for (size_t i = 0; i < chunk_bytes; i++) {
        auto byte = uint8_t(seeded_random(random));
        out.push_back(byte);
        if (byte == iac)
            out.push_back(iac);
    }
}

Bytes next_bytes(const PeerPlan& plan, ActState& act, int64_t elapsed_ms)
{
    Bytes out;
    switch (plan.act) {
    case PeerAct::option_flood:
        beat(act, elapsed_ms, go_ahead_interval_ms, {go_ahead}, out);
        for (size_t i = 0; i < chunk_bytes / 3; i++) {
            uint64_t r = seeded_random(act.random);
            out.insert(out.end(), {iac, uint8_t(will + r % 4), uint8_t(r >> 8)});
        }
        break;
    case PeerAct::endless_subnegotiation:
        if (elapsed_ms < go_ahead_phase_ms) {
            beat(act, elapsed_ms, go_ahead_interval_ms, {go_ahead}, out);
            break;
        }
        if (!act.sub_opened) {
            act.sub_opened = true;
            out.insert(out.end(), {iac, sb, plan.rfc2217 ? opt_com_port : uint8_t(24)});
        }
        add_sub_filler(out, act.random);
        break;
    case PeerAct::iac_garbage:
        for (size_t i = 0; i < chunk_bytes; i++) {
            uint64_t r = seeded_random(act.random);
            out.push_back(r % 2 == 0 ? iac : uint8_t(r >> 8));
        }
        break;
    case PeerAct::blind_receiver:
        beat(act, elapsed_ms, blind_interval_ms, {go_ahead, ack}, out);
        break;
    case PeerAct::close_inside_iac:
        if (elapsed_ms < go_ahead_phase_ms) {
            beat(act, elapsed_ms, go_ahead_interval_ms, {go_ahead}, out);
            break;
        }
        out.assign(plan.tail.begin(), plan.tail.end());
        act.done = true;
        break;
    }
    return out;
}

// Reads and drops what sender sent; false once it has closed.
bool drain(int fd, PeerShared& shared)
{
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            shared.read += uint64_t(n);
            continue;
        }
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    }
}

// Accepts sender's connection and plays the act until sender closes, the
// act ends, or the runner says stop.
void play(PeerPlan plan, int listener, PeerShared* shared)
{
    int64_t give_up = now_ms() + accept_wait_ms;
    pollfd waiting{listener, POLLIN, 0};
    while (poll(&waiting, 1, 50) <= 0) {
        if (shared->stop || now_ms() >= give_up)
            return;
    }
    int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    int64_t start = now_ms();
    ActState act;
    act.random = plan.seed;
    Bytes pending = prelude(plan);
    size_t pending_at = 0;
    while (!shared->stop) {
        if (plan.reads && !drain(fd, *shared))
            break;
        if (pending_at == pending.size()) {
            if (act.done)
                break;
            pending = next_bytes(plan, act, now_ms() - start);
            pending_at = 0;
            if (pending.empty()) {
                usleep(2000);
                continue;
            }
        }
        ssize_t n = send(fd, pending.data() + pending_at, pending.size() - pending_at, MSG_NOSIGNAL);
        if (n > 0) {
            pending_at += size_t(n);
            shared->sent += uint64_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break; // sender has gone
        pollfd ready{fd, short(POLLOUT | (plan.reads ? POLLIN : 0)), 0};
        poll(&ready, 1, 10);
    }
    close(fd);
}

// A listening socket on 127.0.0.1 and its port; a small receive buffer for a peer that never reads.
int listen_on_loopback(uint16_t& port, bool reads)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!reads) {
        int size = unread_buffer_bytes;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The resident memory of a running process in KiB, or 0.
long resident_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

} // namespace

PeerRun run_against_peer(const PeerPlan& plan, size_t file_size, int watchdog_seconds, long rss_guard_kb)
{
    PeerRun result;
    BatchRun batch;
    batch.add_file("BIG.BIN", file_size, unsigned(plan.seed));
    uint16_t port = 0;
    int listener = listen_on_loopback(port, plan.reads);
    if (listener < 0)
        return result;
    PeerShared shared;
    std::thread peer(play, plan, listener, &shared);
    std::string device = std::string(plan.rfc2217 ? "rfc2217" : "telnet") + ":127.0.0.1:" + std::to_string(port);
    int64_t started = now_ms();
    Child sender = start_child({sender_path(), "-d" + device, "-b65535", "--pause=0", batch.src() + "*"},
                               batch.root() + "/sender.out", batch.root() + "/sender.err", false);
    int64_t deadline = started + int64_t(watchdog_seconds) * 1000;
    int status = 0;
    rusage usage{};
    for (;;) {
        pid_t done = wait4(sender.pid, &status, WNOHANG, &usage);
        if (done == sender.pid)
            break;
        bool too_big = resident_kb(sender.pid) > rss_guard_kb;
        if (too_big || now_ms() >= deadline) {
            result.rss_cut = too_big;
            kill(sender.pid, SIGKILL);
            wait4(sender.pid, &status, 0, &usage);
            status = -1;
            break;
        }
        usleep(guard_interval_ms * 1000);
    }
    result.seconds = double(now_ms() - started) / 1000.0;
    result.exit_code = status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.peak_rss_kb = usage.ru_maxrss;
    result.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    shared.stop = true;
    peer.join();
    close(listener);
    result.console = read_text(batch.root() + "/sender.out");
    result.errors = read_text(batch.root() + "/sender.err");
    result.peer_read = shared.read;
    result.peer_sent = shared.sent;
    return result;
}
