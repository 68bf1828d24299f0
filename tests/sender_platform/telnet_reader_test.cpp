// The telnet side of a network line against what a hostile peer may send:
// negotiation answered by RFC 1143 with at most one unsent answer about each
// side of an option, subnegotiations cut at their limit, compression markers
// and stray commands passed over, and the receive side held to its limit.
// The line runs on one end of a socket pair; the test holds the other.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sender/platform/net_line.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, nop = 241, se = 240;
constexpr uint8_t opt_binary = 0, opt_sga = 3, opt_com_port = 44, opt_compress2 = 86, opt_unknown = 99;

// Bytes repeated a number of times.
Bytes repeated(const Bytes& piece, size_t times)
{
    Bytes bytes;
    for (size_t i = 0; i < times; i++)
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

Bytes joined(std::initializer_list<Bytes> pieces)
{
    Bytes bytes;
    for (const Bytes& piece : pieces)
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

// A telnet line on a socket pair, started with a peer that has answered
// our requests for binary transmission (and for rfc2217 the COM-PORT-OPTION)
// before the start, and with what the start sent already read and dropped.
class TelnetReader : public ::testing::Test {
  protected:
    void start(LineKind kind)
    {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        peer_ = ends[1];
        line_.kind = kind;
        line_.fd = ends[0];
        Bytes answers = {iac, do_, opt_binary, iac, will, opt_binary, iac, do_, opt_sga, iac, will, opt_sga};
        if (kind == LineKind::rfc2217) {
            answers.insert(answers.end(), {iac, do_, opt_com_port});
            for (const Bytes& answer : {Bytes{101, 0, 0, 0x4B, 0}, Bytes{102, 8}, Bytes{103, 1}, Bytes{104, 1},
                                        Bytes{105, 1}}) {
                answers.insert(answers.end(), {iac, sb, opt_com_port});
                answers.insert(answers.end(), answer.begin(), answer.end());
                answers.insert(answers.end(), {iac, se});
            }
        }
        ASSERT_EQ(write(peer_, answers.data(), answers.size()), ssize_t(answers.size()));
        ASSERT_TRUE(start_telnet(line_));
        ASSERT_TRUE(line_.outgoing.empty());
        peer_reads();
    }
    void TearDown() override
    {
        stop_telnet(line_);
        if (line_.fd >= 0)
            close(line_.fd);
        if (peer_ >= 0)
            close(peer_);
        line_.fd = peer_ = -1;
    }
    // What the line has sent to the peer since the last look.
    Bytes peer_reads()
    {
        Bytes got;
        uint8_t buffer[4096];
        ssize_t n = 0;
        while ((n = recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            got.insert(got.end(), buffer, buffer + n);
        return got;
    }
    // The data bytes the line holds for the UART.
    Bytes data() const { return Bytes(line_.received.begin() + long(line_.received_pos), line_.received.end()); }
    NetLine line_;
    int peer_ = -1;
};

// What the peer sends, read by the line all at once while the peer reads
// nothing, and the answers that wait unsent afterwards.
struct NegotiationCase {
    const char* name;
    Bytes from_peer;
    Bytes queued;   // the line's outgoing queue afterwards
    bool binary_in; // the peer's side of binary transmission afterwards
    bool binary_out;
};

void PrintTo(const NegotiationCase& c, std::ostream* os)
{
    *os << c.name;
}

class TelnetNegotiation : public TelnetReader, public ::testing::WithParamInterface<NegotiationCase> {};

TEST_P(TelnetNegotiation, AnswersByRfc1143WithOneWaitingPerOptionSide)
{
    const NegotiationCase& c = GetParam();
    start(LineKind::telnet);
    telnet_received(line_, c.from_peer.data(), c.from_peer.size());
    EXPECT_EQ(line_.outgoing, c.queued);
    EXPECT_EQ(line_.binary_in, c.binary_in);
    EXPECT_EQ(line_.binary_out, c.binary_out);
    EXPECT_TRUE(data().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Floods, TelnetNegotiation,
    ::testing::Values(
        // A request for what is already on, or off, changes nothing and gets no answer.
        NegotiationCase{"RequestsForTheCurrentStateAreNotAnswered",
                        joined({repeated({iac, will, opt_binary, iac, do_, opt_sga}, 500),
                                repeated({iac, wont, opt_unknown, iac, dont, opt_unknown}, 500)}),
                        {}, true, true},
        // A refused option is refused once while the refusal waits unsent.
        NegotiationCase{"RefusalsOfAFloodedOptionWaitOnce",
                        repeated({iac, will, opt_unknown, iac, do_, opt_unknown}, 10000),
                        {iac, dont, opt_unknown, iac, wont, opt_unknown}, true, true},
        // The option flips again and again: the one waiting answer follows it.
        NegotiationCase{"AnOptionTurnedOffAndOnKeepsOneAnswerOfItsLastState",
                        joined({repeated({iac, dont, opt_binary, iac, do_, opt_binary}, 5000),
                                repeated({iac, wont, opt_binary, iac, will, opt_binary}, 5000),
                                Bytes{iac, wont, opt_binary}}),
                        {iac, will, opt_binary, iac, dont, opt_binary}, false, true},
        // The COM-PORT-OPTION is no telnet: line's business.
        NegotiationCase{"ComPortIsRefusedOnATelnetLine", repeated({iac, do_, opt_com_port}, 100),
                        {iac, wont, opt_com_port}, true, true}),
    [](const ::testing::TestParamInfo<NegotiationCase>& info) { return std::string(info.param.name); });

TEST_F(TelnetReader, EveryOptionFloodedStaysWithinOneAnswerPerOptionSide)
{
    start(LineKind::telnet);
    Bytes flood;
    for (int round = 0; round < 20; round++)
        for (int option = 0; option < 256; option++)
            flood.insert(flood.end(), {iac, uint8_t(will + round % 4), uint8_t(option)});
    telnet_received(line_, flood.data(), flood.size());
    EXPECT_LE(line_.outgoing.size(), size_t(256 * 2 * 3));
}

TEST_F(TelnetReader, AnAnswerTheSocketHasTakenIsNotReplaced)
{
    // The peer reads: each of its repeated requests is refused again.
    start(LineKind::telnet);
    const Bytes request = {iac, will, opt_unknown};
    for (int i = 0; i < 3; i++) {
        telnet_received(line_, request.data(), request.size());
        ASSERT_TRUE(send_queued(line_));
    }
    EXPECT_EQ(peer_reads(), repeated({iac, dont, opt_unknown}, 3));
}

TEST_F(TelnetReader, SubnegotiationsArePassedOverAndCutAtTheirLimit)
{
    start(LineKind::telnet);
    // One that never ends takes nothing with it, however long it runs.
    Bytes endless = {iac, sb, opt_unknown};
    Bytes filler = repeated({'x', iac, iac}, 100000);
    endless.insert(endless.end(), filler.begin(), filler.end());
    telnet_received(line_, endless.data(), endless.size());
    EXPECT_TRUE(data().empty());
    EXPECT_TRUE(line_.outgoing.empty());
    // It ends: what follows is data again. A compression marker starts
    // nothing, and a command inside a subnegotiation ends it and counts.
    Bytes rest = joined({Bytes{iac, se, 'o', 'k', iac, sb, opt_compress2, iac, se, 'A', iac, iac, iac, nop, 'B'},
                         Bytes{iac, sb, opt_unknown, 1, 2, iac, will, opt_unknown, 'C'}});
    telnet_received(line_, rest.data(), rest.size());
    EXPECT_EQ(data(), (Bytes{'o', 'k', 'A', 0xFF, 'B', 'C'}));
    EXPECT_EQ(line_.outgoing, (Bytes{iac, dont, opt_unknown}));
}

TEST_F(TelnetReader, ComPortAnswersPastTheLimitAreDropped)
{
    start(LineKind::rfc2217);
    EXPECT_EQ(line_.saved.baud, 19200u);
    // A later answer of the same command is no longer the server's own setting.
    line_.com_port_answers = 0;
    Bytes oversized = {iac, sb, opt_com_port, 101, 0, 0, 0x25, 0x80};
    Bytes filler(subnegotiation_limit, 7);
    oversized.insert(oversized.end(), filler.begin(), filler.end());
    oversized.insert(oversized.end(), {iac, se});
    telnet_received(line_, oversized.data(), oversized.size());
    EXPECT_EQ(line_.saved.baud, 19200u);
    const Bytes fitting = {iac, sb, opt_com_port, 101, 0, 0, 0x25, 0x80, iac, se};
    telnet_received(line_, fitting.data(), fitting.size());
    EXPECT_EQ(line_.saved.baud, 9600u);
}

TEST_F(TelnetReader, ComPortTurnedOffAndOnIsAskedForItsSettingsOnce)
{
    start(LineKind::rfc2217);
    const Bytes flips = repeated({iac, dont, opt_com_port, iac, do_, opt_com_port}, 1000);
    telnet_received(line_, flips.data(), flips.size());
    EXPECT_TRUE(line_.com_port);
    EXPECT_EQ(line_.outgoing, (Bytes{iac, will, opt_com_port}));
}

// What the line holds for the UART stays within its limit while nothing is
// taken, whatever waits in the socket, raw or telnet.
TEST_F(TelnetReader, TheReceiveSideHoldsNoMoreThanItsLimit)
{
    for (LineKind kind : {LineKind::tcp, LineKind::telnet}) {
        SCOPED_TRACE(kind == LineKind::tcp ? "tcp" : "telnet");
        TearDown();
        line_ = NetLine{};
        if (kind == LineKind::telnet) {
            start(kind);
        } else {
            int ends[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
            line_.fd = ends[0];
            peer_ = ends[1];
        }
        Bytes flood(64 * 1024, 'z');
        ASSERT_EQ(write(peer_, flood.data(), flood.size()), ssize_t(flood.size()));
        for (int i = 0; i < 100; i++)
            ASSERT_TRUE(receive_available(line_));
        EXPECT_EQ(line_.received.size(), receive_limit);
        EXPECT_FALSE(line_can_receive(line_));
        // Once taken, the next bytes come.
        line_.received_pos = line_.received.size();
        ASSERT_TRUE(receive_available(line_));
        EXPECT_EQ(data().size(), receive_limit);
    }
}

} // namespace
