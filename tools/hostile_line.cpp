// The simulated remote's hostile mode: every answer of the receiver passes
// through here and may come late, twice, not at all, replaced by a random
// byte, or wrapped in garbage and stray CAN bytes, all drawn from one seed.
#include "tools/hostile_line.h"

#include <cstdarg>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <vector>

namespace {

// Bytes the sender reads as answers or as a cancel.
constexpr unsigned char ack = 0x06;
constexpr unsigned char nak = 0x15;
constexpr unsigned char can = 0x18;
constexpr unsigned char crc_go_ahead = 'C';

// Chances, per thousand, of each hostile act on one answer.
constexpr int lost_go_ahead_per_mille = 100;     // repeated by the receiver anyway
constexpr int lost_header_answer_per_mille = 15; // the sender gives up after 3 s
constexpr int lost_block_answer_per_mille = 20;  // the sender waits 6 s and sends again
constexpr int lost_eot_answer_per_mille = 60;    // the sender waits about a second
constexpr int lone_can_per_mille = 3;            // a CAN and then silence: the sender cancels
constexpr int replaced_per_mille = 20;           // the answer becomes a random byte
constexpr int noise_before_per_mille = 120;
constexpr int noise_after_per_mille = 120;
constexpr int stray_can_per_mille = 60; // a CAN just before the answer or a noise byte
constexpr int doubled_per_mille = 80;
constexpr int rejected_block_per_mille = 60;
constexpr int rejected_header_per_mille = 40;
constexpr int cancel_per_mille = 8;
constexpr int block_noise_per_mille = 150;  // noise while a data block comes in
constexpr int header_noise_per_mille = 100; // harmless noise while a header comes in
constexpr int every_block_rejected_per_mille = 20;
constexpr int every_header_rejected_per_mille = 10;
constexpr int greeting_noise_per_mille = 300; // the machine chatters as the receiver starts

// Longest garbage burst around an answer, and inside a data block.
constexpr uint32_t max_answer_noise_bytes = 40;
constexpr uint32_t max_block_noise_bytes = 200;
// Noise into a data block goes out only while this much or less of it has come.
constexpr int block_noise_before_bytes = 64;

// One step of splitmix64.
uint64_t next_random(HostileLine& hostile)
{
    uint64_t z = (hostile.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A reaction time: mostly a few milliseconds, sometimes tens, rarely hundreds.
int random_delay_ms(HostileLine& hostile)
{
    uint32_t kind = hostile_below(hostile, 100);
    if (kind < 75)
        return static_cast<int>(hostile_below(hostile, 4));
    if (kind < 95)
        return 4 + static_cast<int>(hostile_below(hostile, 40));
    return 40 + static_cast<int>(hostile_below(hostile, 360));
}

// A garbage byte that the sender never takes for an answer or a cancel.
unsigned char noise_byte(HostileLine& hostile)
{
    for (;;) {
        auto byte = static_cast<unsigned char>(hostile_below(hostile, 256));
        if (byte != ack && byte != nak && byte != crc_go_ahead && byte != can)
            return byte;
    }
}

// Appends a burst of garbage bytes.
void add_noise(HostileLine& hostile, std::vector<unsigned char>& out, uint32_t most)
{
    uint32_t count = 1 + hostile_below(hostile, most);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(noise_byte(hostile));
}

// Name of an answer kind for the log.
const char* kind_name(AnswerKind kind)
{
    switch (kind) {
    case AnswerKind::go_ahead:
        return "go-ahead";
    case AnswerKind::header:
        return "header answer";
    case AnswerKind::block:
        return "block answer";
    case AnswerKind::eot:
        return "eot answer";
    }
    return "answer";
}

int lost_per_mille(AnswerKind kind)
{
    switch (kind) {
    case AnswerKind::go_ahead:
        return lost_go_ahead_per_mille;
    case AnswerKind::header:
        return lost_header_answer_per_mille;
    case AnswerKind::block:
        return lost_block_answer_per_mille;
    case AnswerKind::eot:
        return lost_eot_answer_per_mille;
    }
    return 0;
}

// Bytes the sender has written that the remote has not read yet.
int unread_bytes(const RemoteLine& line)
{
    int queued = 0;
    if (ioctl(line.fd, FIONREAD, &queued) != 0)
        queued = 0;
    return queued + static_cast<int>(line.buffer_len - line.buffer_pos);
}

} // namespace

void hostile_start(HostileLine& hostile, uint64_t seed)
{
    hostile.on = true;
    hostile.seed = seed;
    hostile.state = seed;
    hostile.rejects_every_block = hostile_chance(hostile, every_block_rejected_per_mille);
    hostile.rejects_every_header = hostile_chance(hostile, every_header_rejected_per_mille);
}

uint32_t hostile_below(HostileLine& hostile, uint32_t limit)
{
    return static_cast<uint32_t>(next_random(hostile) % limit);
}

bool hostile_chance(HostileLine& hostile, int per_mille)
{
    return static_cast<int>(hostile_below(hostile, 1000)) < per_mille;
}

void hostile_answer(HostileLine& hostile, RemoteLine& line, FILE* log, unsigned char byte, AnswerKind kind)
{
    if (hostile_chance(hostile, lost_per_mille(kind))) {
        log_line(log, "hostile: %s %02x lost", kind_name(kind), byte);
        return;
    }
    sleep_ms(random_delay_ms(hostile));
    if (hostile_chance(hostile, lone_can_per_mille)) {
        log_line(log, "hostile: %s %02x becomes a lone CAN", kind_name(kind), byte);
        line_write_byte(line, can);
        return;
    }
    std::vector<unsigned char> out;
    if (hostile_chance(hostile, noise_before_per_mille))
        add_noise(hostile, out, max_answer_noise_bytes);
    if (hostile_chance(hostile, stray_can_per_mille)) {
        // A CAN followed at once by another byte is no cancel.
        out.push_back(can);
        if (hostile_chance(hostile, 500))
            out.push_back(noise_byte(hostile));
    }
    unsigned char sent = byte;
    if (hostile_chance(hostile, replaced_per_mille)) {
        do {
            sent = static_cast<unsigned char>(hostile_below(hostile, 256));
        } while (sent == can);
        log_line(log, "hostile: %s %02x replaced by %02x", kind_name(kind), byte, sent);
    }
    out.push_back(sent);
    if (hostile_chance(hostile, noise_after_per_mille))
        add_noise(hostile, out, max_answer_noise_bytes);
    line_write(line, out.data(), out.size());
    if (out.size() > 1)
        log_line(log, "hostile: %s %02x in %zu bytes", kind_name(kind), sent, out.size());
    if (hostile_chance(hostile, doubled_per_mille)) {
        int gap_ms = hostile_chance(hostile, 900) ? static_cast<int>(hostile_below(hostile, 20))
                                                  : static_cast<int>(hostile_below(hostile, 300));
        sleep_ms(gap_ms);
        line_write_byte(line, sent);
        log_line(log, "hostile: %s %02x doubled after %d ms", kind_name(kind), sent, gap_ms);
    }
}

bool hostile_rejects(HostileLine& hostile, bool data_block)
{
    if (data_block)
        return hostile.rejects_every_block || hostile_chance(hostile, rejected_block_per_mille);
    return hostile.rejects_every_header || hostile_chance(hostile, rejected_header_per_mille);
}

bool hostile_cancels(HostileLine& hostile)
{
    return hostile_chance(hostile, cancel_per_mille);
}

void hostile_frame_started(HostileLine& hostile, RemoteLine& line, FILE* log, int first)
{
    constexpr int stx = 0x02;
    constexpr int soh = 0x01;
    std::vector<unsigned char> out;
    if (first == stx && hostile_chance(hostile, block_noise_per_mille)) {
        // Any byte at all, answers and CAN CAN included: the sender must empty
        // its receive ring before it waits for the block's answer. Sent only
        // while most of the block is still to come, so it lands before that.
        if (unread_bytes(line) > block_noise_before_bytes)
            return;
        uint32_t count = 1 + hostile_below(hostile, max_block_noise_bytes);
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(static_cast<unsigned char>(hostile_below(hostile, 256)));
    } else if (first == soh && hostile_chance(hostile, header_noise_per_mille)) {
        add_noise(hostile, out, max_answer_noise_bytes);
    }
    if (out.empty())
        return;
    line_write(line, out.data(), out.size());
    log_line(log, "hostile: %zu bytes into a %s", out.size(), first == stx ? "data block" : "header");
}

void hostile_greeting(HostileLine& hostile, RemoteLine& line, FILE* log)
{
    if (!hostile_chance(hostile, greeting_noise_per_mille))
        return;
    std::vector<unsigned char> out;
    add_noise(hostile, out, max_answer_noise_bytes);
    out.push_back(can);
    out.push_back(noise_byte(hostile));
    add_noise(hostile, out, max_answer_noise_bytes);
    line_write(line, out.data(), out.size());
    log_line(log, "hostile: %zu bytes of chatter after the command", out.size());
}

void hostile_log_termios(const RemoteLine& line, FILE* log, const char* when)
{
    termios settings{};
    if (tcgetattr(line.fd, &settings) != 0) {
        log_line(log, "termios %s: unknown", when);
        return;
    }
    char cc[NCCS * 2 + 1];
    for (int i = 0; i < NCCS; ++i)
        snprintf(cc + 2 * i, 3, "%02x", settings.c_cc[i]);
    log_line(log, "termios %s: %08x %08x %08x %08x %u %u %s", when, settings.c_iflag, settings.c_oflag,
             settings.c_cflag, settings.c_lflag, static_cast<unsigned>(cfgetispeed(&settings)),
             static_cast<unsigned>(cfgetospeed(&settings)), cc);
}

void hostile_log_last_bytes(const RemoteLine& line, FILE* log)
{
    uint64_t count = line.recent_count < line_recent_size ? line.recent_count : line_recent_size;
    std::string text;
    for (uint64_t i = line.recent_count - count; i < line.recent_count; ++i) {
        char hex[4];
        snprintf(hex, sizeof hex, "%s%02x", text.empty() ? "" : " ", line.recent[i % line_recent_size]);
        text += hex;
    }
    log_line(log, "last bytes: %s", text.empty() ? "-" : text.c_str());
}
