// The telnet side of network lines: binary transmission asked for in both
// directions, IAC bytes doubled and undoubled, CR NUL for a peer that stays
// in NVT mode, every option not needed refused; for rfc2217 the
// COM-PORT-OPTION, which sets the rate and format of the server's serial port
// and puts its own settings back at close. Debian's libtelnet frames what goes
// out. What comes in is read here, byte by byte, with every buffer bounded
// whatever the peer sends: libtelnet's own reader would start to inflate the
// stream on a compression marker that was never negotiated, and pass the rest
// of a subnegotiation longer than its buffer on as data. Negotiation follows
// RFC 1143: no answer to a request that changes nothing, and at most one
// answer about each side of an option waits unsent, so a peer that floods
// requests and reads nothing cannot make the queue grow.
#include <cstddef> // libtelnet.h uses size_t without including its header

#include <libtelnet.h>
#include <poll.h>

#include <cerrno>

#include "sender/platform/net_line.h"
#include "sender/platform/platform_internal.h"

namespace {

// The option of RFC 2217 and its commands (the server answers each with the
// command plus 100); a value 0 asks for the current setting.
constexpr unsigned char telopt_com_port = 44;
constexpr uint8_t set_baudrate = 1, set_datasize = 2, set_parity = 3, set_stopsize = 4, set_control = 5;
constexpr uint8_t server_answer_offset = 100;
constexpr uint8_t control_no_flow = 1;
// Parity codes of SET-PARITY.
constexpr uint8_t parity_none = 1, parity_odd = 2, parity_even = 3, parity_mark = 4, parity_space = 5;

// Bytes of the telnet protocol (RFC 854).
constexpr uint8_t iac = TELNET_IAC;
constexpr uint8_t will = TELNET_WILL, wont = TELNET_WONT, do_ = TELNET_DO, dont = TELNET_DONT;
constexpr uint8_t sb = TELNET_SB, se = TELNET_SE;

// What the peer has answered, as bits of NetLine::options_answered.
constexpr uint32_t answered_binary_in = 1, answered_binary_out = 2, answered_com_port = 4;
// The settings queries, as bits of NetLine::com_port_answers (bit = command).
constexpr uint32_t all_settings_answered =
    1u << set_baudrate | 1u << set_datasize | 1u << set_parity | 1u << set_stopsize | 1u << set_control;

// Longest wait at the start for the peer's answers to our negotiation and
// for the server's serial settings; a peer that stays silent gets NVT mode.
constexpr int negotiation_wait_ms = 2000;

// True for the options sender takes part in, on our side (us) or the
// peer's: binary transmission and suppressed go-ahead both ways, and for
// rfc2217 the COM-PORT-OPTION on ours. Every other is refused.
bool accepts(const NetLine& line, uint8_t option, bool us)
{
    if (option == TELNET_TELOPT_BINARY || option == TELNET_TELOPT_SGA)
        return true;
    return option == telopt_com_port && us && line.kind == LineKind::rfc2217;
}

// Data as the peer sent it; in NVT mode a CR travels as CR NUL, and the NUL goes.
void take_data(NetLine& line, const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        uint8_t byte = bytes[i];
        if (!line.binary_in) {
            bool was_cr = line.after_cr;
            line.after_cr = byte == '\r';
            if (was_cr && byte == 0)
                continue;
        }
        line.received.push_back(byte);
    }
}

// Bytes libtelnet wants sent: queued for the socket, or kept as restore bytes.
void take_output(NetLine& line, const char* bytes, size_t length)
{
    if (line.capture == nullptr) {
        queue_raw(line, reinterpret_cast<const uint8_t*>(bytes), length);
        return;
    }
    RestoreBytes& restore = *line.capture;
    for (size_t i = 0; i < length && restore.length < sizeof restore.bytes; i++)
        restore.bytes[restore.length++] = uint8_t(bytes[i]);
}

// Sends one COM-PORT-OPTION command with its value.
void send_com_port(NetLine& line, uint8_t command, const uint8_t* value, size_t length)
{
    char buffer[5] = {char(command)};
    for (size_t i = 0; i < length && i < 4; i++)
        buffer[i + 1] = char(value[i]);
    telnet_subnegotiation(line.telnet, telopt_com_port, buffer, length + 1);
}

void send_com_port_byte(NetLine& line, uint8_t command, uint8_t value)
{
    send_com_port(line, command, &value, 1);
}

void send_com_port_baud(NetLine& line, uint32_t baud)
{
    uint8_t value[4] = {uint8_t(baud >> 24), uint8_t(baud >> 16), uint8_t(baud >> 8), uint8_t(baud)};
    send_com_port(line, set_baudrate, value, 4);
}

// Asks the server for each of its serial settings.
void query_settings(NetLine& line)
{
    send_com_port_baud(line, 0);
    send_com_port_byte(line, set_datasize, 0);
    send_com_port_byte(line, set_parity, 0);
    send_com_port_byte(line, set_stopsize, 0);
    send_com_port_byte(line, set_control, 0);
}

// Prepares the commands that give the server back the settings it reported.
void build_restore(NetLine& line)
{
    line.restore.length = 0;
    line.capture = &line.restore;
    const ComPortSettings& saved = line.saved;
    if (saved.baud != 0)
        send_com_port_baud(line, saved.baud);
    if (saved.data_size != 0)
        send_com_port_byte(line, set_datasize, saved.data_size);
    if (saved.parity != 0)
        send_com_port_byte(line, set_parity, saved.parity);
    if (saved.stop_size != 0)
        send_com_port_byte(line, set_stopsize, saved.stop_size);
    if (saved.flow_control != 0)
        send_com_port_byte(line, set_control, saved.flow_control);
    line.capture = nullptr;
}

// Keeps the first answer to each settings query: the server's own settings.
void take_com_port_answer(NetLine& line, const uint8_t* data, size_t length)
{
    if (length < 2 || data[0] <= server_answer_offset)
        return;
    uint8_t command = uint8_t(data[0] - server_answer_offset);
    if (command > set_control || (line.com_port_answers & (1u << command)))
        return;
    if (command == set_baudrate) {
        if (length < 5)
            return;
        line.saved.baud =
            uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
    } else if (command == set_datasize) {
        line.saved.data_size = data[1];
    } else if (command == set_parity) {
        line.saved.parity = data[1];
    } else if (command == set_stopsize) {
        line.saved.stop_size = data[1];
    } else if (data[1] <= 3) {
        line.saved.flow_control = data[1]; // only the flow-control answers, not BREAK, DTR or RTS
    } else {
        return;
    }
    line.com_port_answers |= 1u << command;
}

// Notes a change of an option's state: the peer's side (him) or ours.
void option_changed(NetLine& line, uint8_t option, bool him, bool on)
{
    if (option == TELNET_TELOPT_BINARY && him) {
        line.binary_in = on;
        line.options_answered |= answered_binary_in;
    } else if (option == TELNET_TELOPT_BINARY) {
        line.binary_out = on;
        line.options_answered |= answered_binary_out;
    } else if (option == telopt_com_port && !him) {
        line.com_port = on;
        line.options_answered |= answered_com_port;
        // Asked once: a peer that turns the option off and on again gets no more questions.
        if (on && !line.settings_asked) {
            line.settings_asked = true;
            query_settings(line);
        }
    }
}

// Queues WILL, WONT, DO or DONT about an option. While the last one queued
// about the same side has not begun to go out, the new word takes its place:
// the peer then hears only the state the option ended in.
void queue_negotiation(NetLine& line, uint8_t command, uint8_t option)
{
    bool about_him = command == do_ || command == dont;
    uint64_t& at = line.reader.options[option].queued_at[about_him];
    uint64_t queue_end = line.sent_total + line.outgoing.size();
    if (at != no_answer && at >= line.sent_total && at + 3 <= queue_end) {
        line.outgoing[size_t(at - line.sent_total) + 1] = command;
        return;
    }
    at = queue_end;
    telnet_negotiate(line.telnet, command, option);
}

// Asks the peer to turn an option on, on our side (us) or its own.
void request_option(NetLine& line, uint8_t option, bool us)
{
    TelnetOption& state = line.reader.options[option];
    (us ? state.us : state.him) = OptionSide::want_yes;
    queue_negotiation(line, us ? will : do_, option);
}

// Takes WILL, WONT, DO or DONT from the peer by RFC 1143: a request that
// changes nothing gets no answer, one that we refuse gets the refusal.
void take_negotiation(NetLine& line, uint8_t command, uint8_t option)
{
    bool him = command == will || command == wont; // about the peer's side
    bool on = command == will || command == do_;
    TelnetOption& state = line.reader.options[option];
    OptionSide& side = him ? state.him : state.us;
    switch (side) {
    case OptionSide::yes:
        if (on)
            return;
        side = OptionSide::no;
        queue_negotiation(line, him ? dont : wont, option);
        break;
    case OptionSide::want_yes:
        side = on ? OptionSide::yes : OptionSide::no; // the answer to our request
        break;
    case OptionSide::no:
        if (!on)
            return;
        if (!accepts(line, option, !him)) {
            queue_negotiation(line, him ? dont : wont, option);
            return;
        }
        side = OptionSide::yes;
        queue_negotiation(line, him ? do_ : will, option);
        break;
    }
    option_changed(line, option, him, on);
}

// Keeps a byte of a subnegotiation, or notes that it ran past the limit.
void keep_sub_byte(TelnetReader& reader, uint8_t byte)
{
    if (reader.sub_length < sizeof reader.sub)
        reader.sub[reader.sub_length++] = byte;
    else
        reader.sub_cut = true;
}

// A subnegotiation has ended: the COM-PORT-OPTION's answers are taken.
void end_subnegotiation(NetLine& line)
{
    const TelnetReader& reader = line.reader;
    if (reader.sub_option == telopt_com_port && line.com_port && !reader.sub_cut)
        take_com_port_answer(line, reader.sub, reader.sub_length);
}

// The byte after an IAC, outside a subnegotiation or ending one.
void take_command(NetLine& line, uint8_t byte)
{
    TelnetReader& reader = line.reader;
    reader.state = TelnetState::data;
    if (byte == iac) {
        take_data(line, &byte, 1);
    } else if (byte == will || byte == wont || byte == do_ || byte == dont) {
        reader.command = byte;
        reader.state = TelnetState::option;
    } else if (byte == sb) {
        reader.state = TelnetState::sub_option;
    }
    // Any other command (NOP, go-ahead, break, a stray SE) carries nothing for the line.
}

// Reads one byte of the stream from the peer.
void read_telnet_byte(NetLine& line, uint8_t byte)
{
    TelnetReader& reader = line.reader;
    switch (reader.state) {
    case TelnetState::data:
        if (byte == iac)
            reader.state = TelnetState::command;
        else
            take_data(line, &byte, 1);
        break;
    case TelnetState::command:
        take_command(line, byte);
        break;
    case TelnetState::option:
        reader.state = TelnetState::data;
        take_negotiation(line, reader.command, byte);
        break;
    case TelnetState::sub_option:
        reader.sub_option = byte;
        reader.sub_length = 0;
        reader.sub_cut = false;
        reader.state = TelnetState::sub_data;
        break;
    case TelnetState::sub_data:
        if (byte == iac)
            reader.state = TelnetState::sub_command;
        else
            keep_sub_byte(reader, byte);
        break;
    case TelnetState::sub_command:
        if (byte == iac) {
            keep_sub_byte(reader, byte);
            reader.state = TelnetState::sub_data;
            break;
        }
        // IAC SE ends it; any other command ends it too and is then taken as itself.
        end_subnegotiation(line);
        if (byte == se)
            reader.state = TelnetState::data;
        else
            take_command(line, byte);
        break;
    }
}

// Bytes libtelnet frames for the peer.
void on_telnet_event(telnet_t*, telnet_event_t* event, void* user_data)
{
    NetLine& line = *static_cast<NetLine*>(user_data);
    if (event->type == TELNET_EV_SEND)
        take_output(line, event->data.buffer, event->data.size);
    else if (event->type == TELNET_EV_ERROR)
        line.peer_closed = true; // the stream cannot be written any further
}

// True when everything the start waits for has been answered.
bool start_answered(const NetLine& line)
{
    uint32_t wanted = answered_binary_in | answered_binary_out;
    if (line.kind != LineKind::rfc2217)
        return (line.options_answered & wanted) == wanted;
    wanted |= answered_com_port;
    if ((line.options_answered & wanted) != wanted)
        return false;
    return !line.com_port || line.com_port_answers == all_settings_answered;
}

uint8_t parity_code(char parity)
{
    switch (parity) {
    case 'O':
        return parity_odd;
    case 'E':
        return parity_even;
    case 'M':
        return parity_mark;
    case 'S':
        return parity_space;
    default:
        return parity_none;
    }
}

} // namespace

bool start_telnet(NetLine& line)
{
    // As a proxy, libtelnet only frames what it is given; the state of each option is kept here.
    line.telnet = telnet_init(nullptr, on_telnet_event, TELNET_FLAG_PROXY, &line);
    if (line.telnet == nullptr) {
        errno = ENOMEM;
        return false;
    }
    request_option(line, TELNET_TELOPT_BINARY, true);
    request_option(line, TELNET_TELOPT_BINARY, false);
    request_option(line, TELNET_TELOPT_SGA, true);
    request_option(line, TELNET_TELOPT_SGA, false);
    if (line.kind == LineKind::rfc2217)
        request_option(line, telopt_com_port, true);

    int64_t deadline = line_clock_ms() + negotiation_wait_ms;
    // A peer that sends more data than the line holds before it has answered is past its start.
    while (!start_answered(line) && !line.peer_closed && line_can_receive(line)) {
        send_queued(line);
        int64_t left = deadline - line_clock_ms();
        if (left <= 0)
            break;
        pollfd ready{line.fd, POLLIN, 0};
        if (poll(&ready, 1, int(left)) > 0)
            receive_available(line);
    }
    send_queued(line);
    if (line.peer_closed) {
        errno = ECONNRESET;
        return false;
    }
    if (line.kind == LineKind::rfc2217 && !line.com_port) {
        set_open_error_text("the server does not take serial port settings (RFC 2217)");
        errno = EPROTONOSUPPORT;
        return false;
    }
    if (line.kind == LineKind::rfc2217)
        build_restore(line);
    return true;
}

void telnet_received(NetLine& line, const uint8_t* bytes, size_t length)
{
    for (size_t i = 0; i < length; i++)
        read_telnet_byte(line, bytes[i]);
}

void telnet_queue_byte(NetLine& line, uint8_t byte)
{
    static constexpr char cr_nul[] = {'\r', '\0'};
    char data = char(byte);
    if (byte == '\r' && !line.binary_out)
        telnet_send(line.telnet, cr_nul, sizeof cr_nul);
    else
        telnet_send(line.telnet, &data, 1);
}

int com_port_configure(NetLine& line, uint32_t bit_rate, int data_bits, char parity, int stop_bits)
{
    if (!line.com_port) {
        errno = EOPNOTSUPP;
        return -1;
    }
    send_com_port_baud(line, bit_rate);
    send_com_port_byte(line, set_datasize, uint8_t(data_bits));
    send_com_port_byte(line, set_parity, parity_code(parity));
    send_com_port_byte(line, set_stopsize, uint8_t(stop_bits == 2 ? 2 : 1));
    send_com_port_byte(line, set_control, control_no_flow);
    line.settings_changed = true;
    if (!send_queued(line)) {
        errno = ECONNRESET;
        return -1;
    }
    return 0;
}

void com_port_queue_restore(NetLine& line)
{
    if (line.restore.length > 0)
        queue_raw(line, line.restore.bytes, line.restore.length);
}

void stop_telnet(NetLine& line)
{
    if (line.telnet != nullptr)
        telnet_free(line.telnet);
    line.telnet = nullptr;
}
