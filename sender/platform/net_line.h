// Network lines behind an emulated UART: a device text tcp:HOST:PORT,
// telnet:HOST:PORT, rfc2217:HOST:PORT or listen:HOST:PORT names a TCP
// connection that stands where a serial device would. The record of an open
// line is shared by the socket side (net_line.cpp) and the telnet side
// (telnet_line.cpp), the peers a listen: line accepts are kept in
// peer_rules.cpp; the program reaches them through HostSerialOps.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sender/platform/host_serial_ops.h"
#include "sender/platform/pc_platform.h"

struct telnet_t;

// How a network line speaks.
enum class LineKind { tcp, telnet, rfc2217, listen };

// A device text taken apart.
struct LineAddress {
    LineKind kind = LineKind::tcp;
    std::string host; // without the brackets of an IPv6 literal; empty for the loopback (listen only)
    uint16_t port = 0;
};

// Serial port settings of an RFC 2217 server, as it reported them.
struct ComPortSettings {
    uint32_t baud = 0;
    uint8_t data_size = 0, parity = 0, stop_size = 0, flow_control = 0; // 0: not known
};

// Bytes that put a server's serial port back as it was, kept ready for a signal handler.
struct RestoreBytes {
    uint8_t bytes[96];
    size_t length = 0;
};

// Where the telnet reader stands in the stream from the peer.
enum class TelnetState : uint8_t { data, command, option, sub_option, sub_data, sub_command };

// One side of a telnet option as RFC 1143 keeps it. sender never asks to
// turn an option off, so the states of a pending turn-off never arise.
enum class OptionSide : uint8_t { no, yes, want_yes };

// Stream position that stands for no answer queued.
constexpr uint64_t no_answer = UINT64_MAX;

// One telnet option: both sides, and where in the outgoing stream the last
// negotiation about each side was queued ([0] ours, [1] the peer's).
struct TelnetOption {
    OptionSide us = OptionSide::no;
    OptionSide him = OptionSide::no;
    uint64_t queued_at[2] = {no_answer, no_answer};
};

// Longest subnegotiation kept; a longer one is none that sender speaks and
// is dropped whole (the COM-PORT-OPTION's answers take at most five bytes).
constexpr size_t subnegotiation_limit = 64;

// What the telnet reader holds between two reads of the socket.
struct TelnetReader {
    TelnetState state = TelnetState::data;
    uint8_t command = 0;    // WILL, WONT, DO or DONT waiting for its option
    uint8_t sub_option = 0; // the option of the subnegotiation being read
    uint8_t sub[subnegotiation_limit];
    size_t sub_length = 0;
    bool sub_cut = false; // the subnegotiation ran past the limit
    TelnetOption options[256];
};

// One open network line.
struct NetLine {
    LineKind kind = LineKind::tcp;
    int fd = -1;
    std::vector<uint8_t> received;   // data bytes not yet taken
    size_t received_pos = 0;         // next byte of received to give out
    std::vector<uint8_t> outgoing;   // bytes for the socket, not yet sent
    uint64_t sent_total = 0;         // bytes taken off outgoing since the line opened
    int64_t outgoing_since_ns = 0;   // when the oldest of them was queued
    bool peer_closed = false;        // the connection has ended
    int64_t last_sent_ms = 0;        // when bytes last went out
    telnet_t* telnet = nullptr;      // the telnet encoder, null for raw TCP
    TelnetReader reader;             // the telnet decoder
    bool binary_out = false;         // the peer takes our data as binary
    bool binary_in = false;          // the peer sends its data as binary
    bool after_cr = false;           // the last data byte received in NVT mode was CR
    uint32_t options_answered = 0;   // bits of the negotiations the peer has answered
    bool com_port = false;           // the peer speaks the COM-PORT-OPTION
    bool settings_asked = false;     // the server's settings have been asked for
    uint32_t com_port_answers = 0;   // bits of the settings queries answered
    ComPortSettings saved;           // the server's settings before ours
    bool settings_changed = false;   // ours have been sent
    RestoreBytes restore;            // what puts the saved settings back
    RestoreBytes* capture = nullptr; // while set, telnet output goes here instead of the socket
};

// True when a device text names a network line (by its prefix, in any case).
bool is_network_line(const char* text);
// Takes a device text apart; false with a reason when it is malformed.
bool parse_line_address(const char* text, LineAddress& address, std::string& error);
// The host operations of network lines.
const HostSerialOps* net_serial_ops();

// Data bytes a line holds for the UART at most: the socket keeps the rest
// until these have been taken.
constexpr size_t receive_limit = 4096;

// True when a line has room for more received bytes.
bool line_can_receive(const NetLine& line);
// True when a peer matches a rule of --allow.
bool peer_matches(const PeerRule& rule, const sockaddr_storage& peer);
// True when a peer may connect to a listen: line.
bool peer_allowed(const sockaddr_storage& peer);
// True when no rule limits the peers of a listen: line.
bool any_peer_may_connect();
// True for an address of the loopback: 127.0.0.0/8 or ::1, mapped into IPv6 or not.
bool is_loopback_address(const sockaddr_storage& endpoint);

// Queues bytes for the socket as they are.
void queue_raw(NetLine& line, const uint8_t* bytes, size_t length);
// Sends what is queued as far as the socket takes it now; false when the connection has gone.
bool send_queued(NetLine& line);
// Sends what is queued, waiting up to timeout_ms for the socket; false when it could not.
bool send_all_queued(NetLine& line, int timeout_ms);
// Reads what the socket holds into the line, through the telnet layer if
// there is one; false when the connection has ended or failed.
bool receive_available(NetLine& line);
// Milliseconds of a monotonic clock.
int64_t line_clock_ms();

// Starts the telnet layer on a connected line and negotiates binary
// transmission (and the COM-PORT-OPTION for rfc2217), waiting a short time
// for the answers and for the server's serial settings; false with errno set.
bool start_telnet(NetLine& line);
// Reads bytes received from the socket as telnet: data for the UART,
// negotiations answered by RFC 1143, subnegotiations of the COM-PORT-OPTION.
void telnet_received(NetLine& line, const uint8_t* bytes, size_t length);
// Queues one data byte through the telnet layer: IAC doubled, CR NUL for a peer not in binary mode.
void telnet_queue_byte(NetLine& line, uint8_t byte);
// Sends the rate and format to an RFC 2217 server's serial port, with no flow control; 0 or -1.
int com_port_configure(NetLine& line, uint32_t bit_rate, int data_bits, char parity, int stop_bits);
// Queues the commands that put the server's serial port back as it was.
void com_port_queue_restore(NetLine& line);
// Ends the telnet layer.
void stop_telnet(NetLine& line);
