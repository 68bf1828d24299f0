// Network lines behind an emulated UART: a device text tcp:HOST:PORT,
// telnet:HOST:PORT, rfc2217:HOST:PORT or listen:HOST:PORT names a TCP
// connection that stands where a serial device would. The record of an open
// line is shared by the socket side (net_line.cpp) and the telnet side
// (telnet_line.cpp); the program reaches both through HostSerialOps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sender/platform/host_serial_ops.h"

struct telnet_t;

// How a network line speaks.
enum class LineKind { tcp, telnet, rfc2217, listen };

// A device text taken apart.
struct LineAddress {
    LineKind kind = LineKind::tcp;
    std::string host; // without the brackets of an IPv6 literal; empty for any address (listen only)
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

// One open network line.
struct NetLine {
    LineKind kind = LineKind::tcp;
    int fd = -1;
    std::vector<uint8_t> received;   // data bytes not yet taken
    size_t received_pos = 0;         // next byte of received to give out
    std::vector<uint8_t> outgoing;   // bytes for the socket, not yet sent
    int64_t outgoing_since_ns = 0;   // when the oldest of them was queued
    bool peer_closed = false;        // the connection has ended
    int64_t last_sent_ms = 0;        // when bytes last went out
    telnet_t* telnet = nullptr;      // the telnet layer, null for raw TCP
    bool binary_out = false;         // the peer takes our data as binary
    bool binary_in = false;          // the peer sends its data as binary
    bool after_cr = false;           // the last data byte received in NVT mode was CR
    uint32_t options_answered = 0;   // bits of the negotiations the peer has answered
    bool com_port = false;           // the peer speaks the COM-PORT-OPTION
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
// Passes bytes received from the socket through the telnet layer.
void telnet_received(NetLine& line, const uint8_t* bytes, size_t length);
// Queues one data byte through the telnet layer: IAC doubled, CR NUL for a peer not in binary mode.
void telnet_queue_byte(NetLine& line, uint8_t byte);
// Sends the rate and format to an RFC 2217 server's serial port, with no flow control; 0 or -1.
int com_port_configure(NetLine& line, uint32_t bit_rate, int data_bits, char parity, int stop_bits);
// Queues the commands that put the server's serial port back as it was.
void com_port_queue_restore(NetLine& line);
// Ends the telnet layer.
void stop_telnet(NetLine& line);
