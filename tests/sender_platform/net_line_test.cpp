// The serial driver on network lines against a telnet peer written here
// byte by byte (not with libtelnet, so the two are checked against each
// other): binary transmission or NVT with CR NUL, IAC doubled in both
// directions, and the COM-PORT-OPTION of RFC 2217 with the server's own
// settings asked for at the start and given back at the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

#include "sender/comm/serial_driver.h"
#include "sender/platform/net_line.h"
#include "sender/platform/pc_platform.h"
#include "tests/sender_platform/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, nop = 241, se = 240;
constexpr uint8_t opt_binary = 0, opt_sga = 3, opt_com_port = 44;

// A telnet stream taken apart: data, negotiations and subnegotiations.
struct TelnetStream {
    Bytes data;
    std::vector<std::pair<uint8_t, uint8_t>> negotiations; // command, option
    std::vector<Bytes> subnegotiations;                    // option first, IAC undoubled
    int state = 0; // 0 data, 1 after IAC, 2 option, 3 in SB, 4 IAC in SB
    uint8_t command = 0;
    Bytes sub;
};

// Takes one byte of a telnet stream; true when it completed a negotiation or subnegotiation.
bool take(TelnetStream& s, uint8_t byte)
{
    switch (s.state) {
    case 0:
        if (byte == iac)
            s.state = 1;
        else
            s.data.push_back(byte);
        return false;
    case 1:
        s.state = 0;
        if (byte == iac)
            s.data.push_back(iac);
        else if (byte >= will && byte <= dont)
            s.command = byte, s.state = 2;
        else if (byte == sb)
            s.sub.clear(), s.state = 3;
        return false;
    case 2:
        s.negotiations.push_back({s.command, byte});
        s.state = 0;
        return true;
    case 3:
        if (byte == iac)
            s.state = 4;
        else
            s.sub.push_back(byte);
        return false;
    default:
        if (byte == se) {
            s.subnegotiations.push_back(s.sub);
            s.state = 0;
            return true;
        }
        s.sub.push_back(byte); // IAC IAC inside SB
        s.state = 3;
        return false;
    }
}

// How the peer behaves.
struct PeerScript {
    bool binary = true;   // takes and offers binary transmission
    bool com_port = true; // speaks RFC 2217
    Bytes send_raw;       // sent as it is once the first data byte has arrived
};

// What the peer saw.
struct PeerRecord {
    Bytes raw;
    TelnetStream stream;
    bool ended = false; // the sender closed its end
};

void send_bytes(int fd, const Bytes& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

// The server's own settings: 19200 bit/s, 7 data bits, even parity, 2 stop
// bits, hardware flow control.
const Bytes server_settings[] = {{1, 0, 0, 0x4B, 0}, {2, 7}, {3, 3}, {4, 2}, {5, 3}};

// Answers a WILL or DO as the script says; the peer offers nothing itself.
void answer(int fd, const PeerScript& script, uint8_t command, uint8_t option)
{
    bool take_it = option == opt_sga || (option == opt_binary && script.binary) ||
                   (option == opt_com_port && script.com_port && command == will);
    uint8_t reply = command == will ? (take_it ? do_ : dont) : command == do_ ? (take_it ? will : wont) : 0;
    if (reply != 0)
        send_bytes(fd, {iac, reply, option});
}

// Accepts one connection and plays the script until the other end closes.
void run_peer(int listener, PeerScript script, PeerRecord* record)
{
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0)
        return;
    size_t negotiations = 0, subnegotiations = 0;
    bool sent_raw = false;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0)
            break;
        uint8_t buffer[512];
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            record->ended = n == 0;
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            record->raw.push_back(buffer[i]);
            take(record->stream, buffer[i]);
            TelnetStream& s = record->stream;
            if (s.negotiations.size() > negotiations) {
                negotiations = s.negotiations.size();
                answer(fd, script, s.negotiations.back().first, s.negotiations.back().second);
            }
            if (s.subnegotiations.size() > subnegotiations) {
                subnegotiations = s.subnegotiations.size();
                const Bytes& sub = s.subnegotiations.back();
                if (sub.size() >= 3 && sub[0] == opt_com_port) {
                    // A query (value 0) is answered with the server's setting, a set with itself.
                    bool query = true;
                    for (size_t k = 2; k < sub.size(); ++k)
                        query = query && sub[k] == 0;
                    Bytes value = query ? server_settings[sub[1] - 1] : Bytes(sub.begin() + 1, sub.end());
                    Bytes reply = {iac, sb, opt_com_port, uint8_t(value[0] + 100)};
                    reply.insert(reply.end(), value.begin() + 1, value.end());
                    reply.insert(reply.end(), {iac, se});
                    send_bytes(fd, reply);
                }
            }
            if (!sent_raw && !s.data.empty()) {
                sent_raw = true;
                send_bytes(fd, script.send_raw);
            }
        }
    }
    close(fd);
}

// A listening socket on 127.0.0.1 and its port.
int listen_on_loopback(uint16_t& port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

// The bytes the driver receives within a time, at most count of them.
Bytes receive_bytes(size_t count, int timeout_ms)
{
    Bytes got;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (got.size() < count) {
        int16_t byte = get_comm();
        if (byte >= 0) {
            got.push_back(uint8_t(byte));
            continue;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 > timeout_ms)
            break;
    }
    return got;
}

// The COM-PORT-OPTION commands in a stream, each as command and value.
std::vector<Bytes> com_port_commands(const TelnetStream& s)
{
    std::vector<Bytes> commands;
    for (const Bytes& sub : s.subnegotiations)
        if (!sub.empty() && sub[0] == opt_com_port)
            commands.push_back(Bytes(sub.begin() + 1, sub.end()));
    return commands;
}

class NetLineTest : public PlatformTest {
  protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        set_host_serial(nullptr); // the program's own host side, network lines included
    }
    // Opens the port on a peer playing the script, sends data, takes what
    // comes back, closes, and waits for the peer to finish.
    Bytes exchange(const char* prefix, const PeerScript& script, const Bytes& data, size_t expect_back)
    {
        uint16_t port = 0;
        int listener = listen_on_loopback(port);
        EXPECT_GE(listener, 0);
        std::thread peer(run_peer, listener, script, &record_);
        setup_comm(first_port, first_port_irq_mask, 9600,
                   prefix + std::string("127.0.0.1:") + std::to_string(port));
        for (uint8_t byte : data)
            put_comm(byte);
        Bytes back = receive_bytes(expect_back, 5000);
        restore_comm();
        peer.join();
        close(listener);
        return back;
    }
    PeerRecord record_;
};

const Bytes awkward = {0xFF, '\r', 0, '\r', '\n', 'A', 0xFF, 0xFF, '\r'};

TEST_F(NetLineTest, BinaryTelnetDoublesIacAndLeavesCrAlone)
{
    PeerScript script;
    script.com_port = false;
    script.send_raw = {iac, iac, '\r', 0, '\r', '\n', iac, nop, 'Z'};
    Bytes back = exchange("telnet:", script, awkward, 6);
    EXPECT_EQ(record_.stream.data, awkward);
    EXPECT_EQ(back, (Bytes{0xFF, '\r', 0, '\r', '\n', 'Z'}));
    EXPECT_TRUE(record_.ended);
    // Binary asked for both ways, nothing that is not needed accepted.
    auto& n = record_.stream.negotiations;
    EXPECT_NE(std::find(n.begin(), n.end(), std::make_pair(will, opt_binary)), n.end());
    EXPECT_NE(std::find(n.begin(), n.end(), std::make_pair(do_, opt_binary)), n.end());
    EXPECT_EQ(std::find(n.begin(), n.end(), std::make_pair(will, opt_com_port)), n.end());
}

TEST_F(NetLineTest, PeerRefusingBinaryGetsCrNulAndItsCrNulIsUndone)
{
    PeerScript script;
    script.binary = false;
    script.com_port = false;
    script.send_raw = {iac, iac, '\r', 0, '\r', '\n', 'Z'};
    Bytes back = exchange("telnet:", script, awkward, 5);
    EXPECT_EQ(record_.stream.data, (Bytes{0xFF, '\r', 0, 0, '\r', 0, '\n', 'A', 0xFF, 0xFF, '\r', 0}));
    EXPECT_EQ(back, (Bytes{0xFF, '\r', '\r', '\n', 'Z'}));
}

TEST_F(NetLineTest, Rfc2217SetsTheRateAndFormatAndGivesTheServersOwnBack)
{
    PeerScript script;
    script.send_raw = {'o', 'k'};
    Bytes back = exchange("rfc2217:", script, {'x'}, 2);
    EXPECT_EQ(back, (Bytes{'o', 'k'}));
    EXPECT_EQ(record_.stream.data, Bytes{'x'});
    std::vector<Bytes> expected = {// The server's settings asked for,
                                   {1, 0, 0, 0, 0},
                                   {2, 0},
                                   {3, 0},
                                   {4, 0},
                                   {5, 0},
                                   // ours: 9600 bit/s, 8 data bits, no parity, 1 stop bit, no flow control,
                                   {1, 0, 0, 0x25, 0x80},
                                   {2, 8},
                                   {3, 1},
                                   {4, 1},
                                   {5, 1},
                                   // and the server's own again at the end.
                                   {1, 0, 0, 0x4B, 0},
                                   {2, 7},
                                   {3, 3},
                                   {4, 2},
                                   {5, 3}};
    EXPECT_EQ(com_port_commands(record_.stream), expected);
    EXPECT_TRUE(record_.ended);
}

TEST_F(NetLineTest, Rfc2217ServerThatRefusesTheOptionIsNamed)
{
    uint16_t port = 0;
    int listener = listen_on_loopback(port);
    ASSERT_GE(listener, 0);
    std::string device = "rfc2217:127.0.0.1:" + std::to_string(port);
    EXPECT_EXIT(
        {
            PeerScript script;
            script.com_port = false;
            std::thread peer(run_peer, listener, script, &record_);
            peer.detach();
            setup_comm(first_port, first_port_irq_mask, 9600, device);
            exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^Can't open serial port " + device +
            ": the server does not take serial port settings \\(RFC 2217\\)\n$");
    close(listener);
}

TEST(LineAddress, DeviceTextsAreTakenApart)
{
    struct Case {
        const char* text;
        bool ok;
        LineKind kind;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"tcp:127.0.0.1:2000", true, LineKind::tcp, "127.0.0.1", 2000},
        {"TELNET:server.local:23", true, LineKind::telnet, "server.local", 23},
        {"rfc2217:[::1]:65535", true, LineKind::rfc2217, "::1", 65535},
        {"listen::0", true, LineKind::listen, "", 0},
        {"listen:127.0.0.1:6400", true, LineKind::listen, "127.0.0.1", 6400},
        {"tcp:::1:2000", false, LineKind::tcp, "", 0}, // an IPv6 address needs its brackets
        {"tcp::23", false, LineKind::tcp, "", 0},      // a server needs a host
        {"tcp:host:0", false, LineKind::tcp, "", 0},   // and a port
        {"tcp:host:65536", false, LineKind::tcp, "", 0},
        {"telnet:host:", false, LineKind::tcp, "", 0},
        {"telnet:host", false, LineKind::tcp, "", 0},
        {"rfc2217:host:12a", false, LineKind::tcp, "", 0},
        {"tcp:[::1]2000", false, LineKind::tcp, "", 0},
    };
    for (const Case& c : cases) {
        LineAddress address;
        std::string error;
        EXPECT_TRUE(is_network_line(c.text)) << c.text;
        ASSERT_EQ(parse_line_address(c.text, address, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_NE(error.find(":HOST:PORT"), std::string::npos) << c.text;
            continue;
        }
        EXPECT_EQ(address.kind, c.kind) << c.text;
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
    // Anything else is a terminal device, a name such as tcpdump included.
    for (const char* text : {"/dev/ttyUSB0", "tcpdump", "COM1:", "/tmp/tcp:1:2"})
        EXPECT_FALSE(is_network_line(text)) << text;
}

} // namespace
