// The real sender over network lines: through Debian's ser2net (raw TCP,
// telnet, RFC 2217) to the simulated remote on a pseudo-terminal, waiting on
// a port for socat that connects as an emulator would, and the ways a
// connection fails or ends. Only 127.0.0.1. Skipped when ser2net or socat is
// missing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/sender/batch_run.h"
#include "tests/sender/serial_server.h"

namespace {

// Bytes that a telnet layer must carry through: IAC, CR NUL, CR LF, a lone
// CR at the end of a block, between stretches of sample bytes.
Bytes awkward_bytes(size_t size, unsigned seed)
{
    static const Bytes pieces[] = {{0xFF}, {0xFF, 0xFF},       {'\r', 0}, {'\r', '\n'},
                                   {'\r'}, {0xFF, 0xFB, 0x00}, {0}};
    Bytes sample = sample_bytes(size, seed);
    Bytes bytes;
    for (size_t i = 0; bytes.size() < size; ++i) {
        const Bytes& piece = pieces[i % (sizeof pieces / sizeof pieces[0])];
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        bytes.insert(bytes.end(), sample.begin() + long(i % 64), sample.begin() + long(i % 64 + i % 5));
    }
    bytes.resize(size);
    // The last data byte of the first block a CR, the next block's first a NUL.
    if (size > 1024) {
        bytes[1023] = '\r';
        bytes[1024] = 0;
    }
    return bytes;
}

// Ends the test as skipped when a program it needs is missing.
void require_programs()
{
    if (!have_ser2net()) {
        printf("ser2net is missing: install the Debian package ser2net\n");
        exit(77);
    }
}

// The speed of a terminal device, read through a descriptor of its own, or 0.
speed_t line_speed(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 0;
    termios settings{};
    speed_t speed = tcgetattr(fd, &settings) == 0 ? cfgetospeed(&settings) : 0;
    close(fd);
    return speed;
}

// One way through ser2net.
struct ServerCase {
    const char* name;
    ServerKind kind;
    const char* prefix;
    const char* rate_option;
    int shown_baud;
    const char* line_rate; // as standard error names it
};

// Names a case in failure messages.
void PrintTo(const ServerCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThroughSerialServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ThroughSerialServer, BatchOfAwkwardBytesArrivesIdentical)
{
    require_programs();
    const ServerCase& c = GetParam();
    BatchRun run;
    Bytes one = awkward_bytes(3000, 1);
    Bytes two = awkward_bytes(1024, 2);
    write_bytes(run.src() + "ONE.BIN", one);
    write_bytes(run.src() + "TWO.BIN", two);
    run.start_remote({"--quick"});
    SerialServer server;
    std::string error;
    ASSERT_TRUE(start_serial_server(server, c.kind, run.line(), run.root(), error)) << error;

    std::string device = std::string(c.prefix) + "127.0.0.1:" + std::to_string(server.port);
    run.start_sender_to(device, {c.rate_option, run.src() + "*"});
    if (c.kind == ServerKind::rfc2217) {
        // While the batch runs, the server's serial port has the rate sender
        // asked for (ser2net itself opens it at 9600). The line is looked at
        // only once ser2net has it open, so that no look ends the remote's line.
        ASSERT_TRUE(run.wait_for_log("command ulk", 20000)) << run.remote_log();
        int code = 0;
        speed_t seen = 0;
        wait_until(
            [&] {
                seen = line_speed(run.line());
                return seen == B19200 || run.sender_ended(code);
            },
            20000);
        EXPECT_EQ(seen, speed_t(B19200));
    }
    int code = run.finish(60000);
    stop_serial_server(server);
    std::string console = run.console();
    EXPECT_EQ(code, 0) << console << run.errors() << run.remote_log();
    EXPECT_EQ(console, trace_line(c.shown_baud) + sent_file_text(run.src() + "ONE.BIN", one.size()) +
                           sent_file_text(run.src() + "TWO.BIN", two.size()) +
                           "\nEnd of Batch.\n\n2 File(s) sent.\n");
    EXPECT_EQ(run.errors(), "Line: " + device + " at " + c.line_rate + " bit/s\n");
    EXPECT_EQ(run.received("ONE.BIN"), one);
    EXPECT_EQ(run.received("TWO.BIN"), two);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ThroughSerialServer,
    ::testing::Values(ServerCase{"Tcp", ServerKind::raw, "tcp:", "-b65535", -1, "115200"},
                      ServerCase{"Telnet", ServerKind::telnet, "telnet:", "-b65535", -1, "115200"},
                      ServerCase{"Rfc2217", ServerKind::rfc2217, "rfc2217:", "-b19200", 19200, "19200"}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

// Ends the test as skipped when socat is missing.
void require_socat()
{
    if (!have_program("socat")) {
        printf("socat is missing: install the Debian package socat\n");
        exit(77);
    }
}

// The port sender names once it waits for a connection on a place
// ("127.0.0.1", say), or "" when it does not within a time.
std::string waiting_port(BatchRun& run, const std::string& place)
{
    const std::string heading = "Waiting for a connection on " + place + ":";
    std::string port;
    wait_until(
        [&] {
            std::string errors = run.errors();
            size_t at = errors.find(heading);
            if (at == std::string::npos || errors.find('\n', at) == std::string::npos)
                return false;
            at += heading.size();
            port = errors.substr(at, errors.find_first_of(" \n", at) - at);
            return true;
        },
        10000);
    return port;
}

// Connects socat to sender's port as an emulator would, standing for the remote's line.
Child connect_emulator(BatchRun& run, const std::string& port)
{
    return start_child({"/usr/bin/env", "socat", "TCP:127.0.0.1:" + port, "GOPEN:" + run.line() + ",rawer"},
                       run.root() + "/socat.out", run.root() + "/socat.err", false);
}

TEST(ListeningLine, EmulatorConnectsAndTheBatchGoesThrough)
{
    require_socat();
    BatchRun run;
    Bytes one = awkward_bytes(2500, 3);
    write_bytes(run.src() + "ONE.BIN", one);
    run.start_remote({"--quick"});
    // Port 0: the system chooses, and sender says which while it waits.
    run.start_sender_to("listen:127.0.0.1:0", {"-b65535", run.src() + "*"});
    std::string port = waiting_port(run, "127.0.0.1");
    ASSERT_NE(port, "") << run.errors();
    Child emulator = connect_emulator(run, port);
    int code = run.finish(60000);
    int emulator_code = wait_child(emulator, 10000);
    EXPECT_EQ(code, 0) << run.console() << run.errors() << run.remote_log();
    EXPECT_EQ(emulator_code, 0) << read_text(run.root() + "/socat.err");
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "ONE.BIN", one.size()) +
                                 "\nEnd of Batch.\n\n1 File(s) sent.\n");
    EXPECT_NE(run.errors().find("\nConnection from 127.0.0.1:"), std::string::npos) << run.errors();
    EXPECT_EQ(run.received("ONE.BIN"), one);
}

// A client socket bound to a loopback address of its own, connected to a port on 127.0.0.1.
int connect_from(const char* source, const std::string& port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(std::stoi(port)));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// True when the other end closes a connection within a time, having sent nothing.
bool closed_without_a_word(int fd, int timeout_ms)
{
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, timeout_ms) <= 0)
        return false;
    char byte = 0;
    return recv(fd, &byte, 1, 0) == 0;
}

TEST(ListeningLine, PeersThatAreNotAllowedAreRefusedAndTheWaitGoesOn)
{
    require_socat();
    BatchRun run;
    Bytes one = run.add_file("ONE.BIN", 1500);
    run.start_remote({"--quick"});
    run.start_sender_to("listen:127.0.0.1:0", {"--allow=127.0.0.1", "-b65535", run.src() + "*"});
    std::string port = waiting_port(run, "127.0.0.1");
    ASSERT_NE(port, "") << run.errors();
    // Twice from 127.0.0.2: closed at once and named each time.
    for (int i = 0; i < 2; i++) {
        int stranger = connect_from("127.0.0.2", port);
        ASSERT_GE(stranger, 0) << strerror(errno);
        EXPECT_TRUE(closed_without_a_word(stranger, 10000));
        close(stranger);
    }
    ASSERT_TRUE(wait_until(
        [&] {
            std::string errors = run.errors();
            size_t first = errors.find("\nRefused a connection from 127.0.0.2:");
            return first != std::string::npos &&
                   errors.find("\nRefused a connection from 127.0.0.2:", first + 1) != std::string::npos;
        },
        10000))
        << run.errors();
    // The peer that is allowed still gets the batch.
    Child emulator = connect_emulator(run, port);
    int code = run.finish(60000);
    wait_child(emulator, 10000);
    EXPECT_EQ(code, 0) << run.console() << run.errors() << run.remote_log();
    EXPECT_EQ(run.received("ONE.BIN"), one);
    std::string errors = run.errors();
    EXPECT_NE(errors.find("\nConnection from 127.0.0.1:"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Warning"), std::string::npos) << errors;
}

TEST(ListeningLine, NoHostMeansTheLoopbackOnly)
{
    require_socat();
    BatchRun run;
    Bytes one = run.add_file("ONE.BIN", 300);
    run.start_remote({"--quick"});
    run.start_sender_to("listen::0", {"-b65535", run.src() + "*"});
    std::string port = waiting_port(run, "127.0.0.1");
    ASSERT_NE(port, "") << run.errors();
    // The sockets' own addresses: 127.0.0.1, and ::1 where the host has IPv6.
    std::vector<ListeningSocket> sockets = listening_sockets(run.sender_pid());
    ASSERT_FALSE(sockets.empty());
    for (const ListeningSocket& socket : sockets) {
        EXPECT_TRUE(socket.address == "127.0.0.1" || socket.address == "::1") << socket.address;
        EXPECT_EQ(std::to_string(socket.port), port);
    }
    EXPECT_EQ(run.errors().find("Warning"), std::string::npos) << run.errors();
    Child emulator = connect_emulator(run, port);
    EXPECT_EQ(run.finish(60000), 0) << run.console() << run.errors();
    wait_child(emulator, 10000);
    EXPECT_EQ(run.received("ONE.BIN"), one);
}

TEST(ListeningLine, AnAddressBeyondTheLoopbackIsWarnedAbout)
{
    BatchRun run;
    run.add_file("ONE.BIN", 10);
    run.start_sender_to("listen:0.0.0.0:0", {"-b65535", run.src() + "*"});
    std::string port = waiting_port(run, "0.0.0.0");
    // Nobody is let connect: sender is ended as soon as it has said where it waits.
    run.finish(0);
    ASSERT_NE(port, "") << run.errors();
    EXPECT_EQ(run.errors(), "Warning: any machine that can reach 0.0.0.0:" + port +
                                " may connect and take the files (--allow=ADDRESS names the peers to "
                                "accept)\nWaiting for a connection on 0.0.0.0:" +
                                port + "\n");
}

TEST(NetworkLine, ConnectionsThatCannotBeMadeAreNamedWithTheReason)
{
    int holder = -1;
    uint16_t refusing = refusing_port(holder);
    ASSERT_NE(refusing, 0);
    // A label longer than 63 characters: no resolver can ask for it, so the
    // test sends no query anywhere.
    std::string unknown_host(70, 'x');
    struct Case {
        std::string device;
        std::string reason;
    } cases[] = {
        {"tcp:127.0.0.1:" + std::to_string(refusing), "Connection refused"},
        {"telnet:127.0.0.1:" + std::to_string(refusing), "Connection refused"},
        {"tcp:" + unknown_host + ":23", "Name or service not known"},
        {"rfc2217:127.0.0.1", "the address must read rfc2217:HOST:PORT"},
        {"tcp:127.0.0.1:70000", "the address must read tcp:HOST:PORT"},
        {"listen:127.0.0.1:x", "the address must read listen:HOST:PORT"},
    };
    for (const Case& c : cases) {
        BatchRun run;
        run.add_file("ONE.BIN", 10);
        int code = run.run_sender_alone({"-d" + c.device, run.src() + "*"});
        EXPECT_EQ(code, 1) << c.device;
        EXPECT_EQ(run.console(), "") << c.device;
        EXPECT_EQ(run.errors(), "Can't open serial port " + c.device + ": " + c.reason + "\n") << c.device;
    }
    close(holder);
}

// True when the console ends with the line closing while a data block after
// the first was out: which one depends on how soon the test acted, which a
// loaded machine may delay past the block it aimed at.
bool closed_during_a_later_block(const std::string& console)
{
    const std::string tail = "  Line closed. Aborting.\n\n^C\n";
    size_t block = console.rfind("\nBlock ");
    if (block == std::string::npos || !console.ends_with(tail))
        return false;
    std::string number = console.substr(block + 7, console.size() - tail.size() - block - 7);
    return number.size() == 4 && number.find_first_not_of("0123456789") == std::string::npos &&
           std::stoi(number) >= 2;
}

TEST(NetworkLine, ConnectionClosedInTheMiddleOfABlockEndsTheBatchAtOnce)
{
    require_programs();
    BatchRun run;
    run.add_file("BIG.BIN", 5000);
    run.start_remote({"--quick"});
    SerialServer server;
    std::string error;
    ASSERT_TRUE(start_serial_server(server, ServerKind::raw, run.line(), run.root(), error)) << error;
    // At 9600 bit/s a block takes a little over a second on the line.
    run.start_sender_to("tcp:127.0.0.1:" + std::to_string(server.port), {"-b9600", run.src() + "*"});
    ASSERT_TRUE(run.wait_for_log("block 1.1: crc ack", 30000)) << run.remote_log();
    usleep(300000); // well inside block 2 unless the machine is loaded
    timespec killed{};
    clock_gettime(CLOCK_MONOTONIC, &killed);
    stop_serial_server(server, true);
    int code = run.finish(20000);
    timespec ended{};
    clock_gettime(CLOCK_MONOTONIC, &ended);
    double seconds = double(ended.tv_sec - killed.tv_sec) + double(ended.tv_nsec - killed.tv_nsec) / 1e9;
    std::string console = run.console();
    EXPECT_EQ(code, 3) << console;
    EXPECT_TRUE(closed_during_a_later_block(console)) << console;
    EXPECT_EQ(console.find("File(s) sent"), std::string::npos) << console;
    // Well before the six seconds after which the block would have timed out.
    EXPECT_LT(seconds, 3.0) << console;
    EXPECT_TRUE(run.received("BIG.BIN").empty());
}

TEST(LocalLine, DeviceThatHangsUpEndsTheBatchAtOnce)
{
    // The remote's end of the pty closes while a block goes out: sender's end hangs up.
    BatchRun run;
    run.add_file("BIG.BIN", 5000);
    run.start_remote({"--quick"});
    run.start_sender({"-b9600", run.src() + "*"});
    ASSERT_TRUE(run.wait_for_log("block 1.1: crc ack", 30000)) << run.remote_log();
    usleep(300000); // well inside block 2 unless the machine is loaded
    run.kill_remote();
    int code = run.finish(20000);
    std::string console = run.console();
    EXPECT_EQ(code, 3) << console;
    EXPECT_TRUE(closed_during_a_later_block(console)) << console;
}

} // namespace
