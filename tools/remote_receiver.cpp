// The simulated remote's receiver: the typed command, then header blocks,
// data blocks and EOTs answered as the real receiver does, faults on request,
// received files cut to the size their header gives.
#include "tools/remote_receiver.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Bytes of the protocol.
constexpr unsigned char soh = 0x01;
constexpr unsigned char stx = 0x02;
constexpr unsigned char eot = 0x04;
constexpr unsigned char ack = 0x06;
constexpr unsigned char nak = 0x15;
constexpr unsigned char can = 0x18;
constexpr unsigned char crc_go_ahead = 'C';

// The command that the remote's command interpreter answers by starting ULK.
const char start_command[] = "\rulk\r";
constexpr size_t start_command_length = sizeof start_command - 1;

// Results of waiting for the next frame, besides its first byte.
constexpr int frame_closed = -1;
constexpr int frame_cancelled = -2;
constexpr int frame_timeout = -3;

// Noise sent around an ACK by the garbage fault: nothing of it may count as
// an answer, and what follows the ACK must be emptied by the sender.
const unsigned char noise_before_ack[] = {0x00, 'x', 0xFF, 0x7F};
const unsigned char noise_after_ack[] = {nak, 'C', 0x00, 0xFF};

// One run: the line, the settings, and the bytes seen outside any frame.
struct Session {
    RemoteLine* line;
    RemoteSettings* settings;
    std::string loose;         // hex bytes since the last frame start
    int file_number;           // 1 for the first header of the batch
    unsigned char header[128]; // data field of the header last accepted
};

// Writes one event line to the log.
void log_event(Session& session, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vlog_line(session.settings->log, format, arguments);
    va_end(arguments);
}

// Keeps a byte that arrived outside any frame.
void note_loose(Session& session, int byte)
{
    char text[4];
    snprintf(text, sizeof text, "%02x", byte & 0xFF);
    if (!session.loose.empty())
        session.loose += ' ';
    session.loose += text;
}

// Logs the loose bytes gathered so far under a heading and forgets them.
void log_loose(Session& session, const char* heading)
{
    if (session.loose.empty())
        return;
    log_event(session, "%s %s", heading, session.loose.c_str());
    session.loose.clear();
}

} // namespace

uint16_t remote_crc16(const unsigned char* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

bool parse_fault(const char* text, Fault& fault)
{
    static const struct {
        const char* name;
        FaultKind kind;
    } kinds[] = {
        {"nak", FaultKind::nak},
        {"silent", FaultKind::silent},
        {"can-can", FaultKind::cancel_can},
        {"can-quiet", FaultKind::cancel_quiet},
        {"can-byte", FaultKind::cancel_byte},
        {"garbage", FaultKind::garbage},
        {"eot-late", FaultKind::eot_late},
        {"eot-none", FaultKind::eot_none},
    };
    const char* colon = strchr(text, ':');
    if (colon == nullptr)
        return false;
    std::string name(text, colon);
    bool known = false;
    for (const auto& k : kinds) {
        if (name == k.name) {
            fault.kind = k.kind;
            known = true;
        }
    }
    if (!known)
        return false;
    int values[3] = {0, 0, 1};
    int count = 0;
    const char* p = colon + 1;
    while (count < 3) {
        char* end = nullptr;
        errno = 0;
        long value = strtol(p, &end, 10);
        if (end == p || errno != 0 || value < 0 || value > 1000000)
            return false;
        values[count++] = static_cast<int>(value);
        if (*end == '\0')
            break;
        if (*end != ':')
            return false;
        p = end + 1;
    }
    bool eot_fault = fault.kind == FaultKind::eot_late || fault.kind == FaultKind::eot_none;
    if (values[0] < 1 || (count < 2 && !eot_fault))
        return false;
    fault.file = values[0];
    fault.block = eot_fault ? 0 : values[1];
    fault.count = count == 3 ? values[2] : 1;
    return true;
}

namespace {

// Uses up one application of a fault of one of the given kinds at this file
// and block; null when none applies.
Fault* take_fault(Session& session, int block, std::initializer_list<FaultKind> kinds)
{
    RemoteSettings& s = *session.settings;
    for (int i = 0; i < s.fault_count; ++i) {
        Fault& f = s.faults[i];
        if (f.file != session.file_number || f.block != block || f.count <= 0)
            continue;
        for (FaultKind kind : kinds) {
            if (f.kind == kind) {
                --f.count;
                return &f;
            }
        }
    }
    return nullptr;
}

// Sends bytes after the reaction time of the receiver.
void answer(Session& session, const unsigned char* bytes, size_t length, int delay_ms)
{
    sleep_ms(delay_ms);
    line_write(*session.line, bytes, length);
}

// Sends one answer byte after the usual reaction time, or the hostile way.
void answer_byte(Session& session, unsigned char byte, AnswerKind kind)
{
    RemoteSettings& s = *session.settings;
    if (s.hostile.on)
        hostile_answer(s.hostile, *session.line, s.log, byte, kind);
    else
        answer(session, &byte, 1, s.answer_delay_ms);
}

// The kind of the answer to a block: 0 is the header.
AnswerKind block_kind(int block)
{
    return block == 0 ? AnswerKind::header : AnswerKind::block;
}

// Waits for the first byte of a frame (SOH, STX or EOT), sending the go-ahead
// byte now and then at intervals while nothing comes (0: none); a CAN
// followed by a second one means the sender cancelled. max_wait_ms < 0 waits
// as long as the line lasts.
int await_frame(Session& session, int go_ahead, int max_wait_ms)
{
    RemoteSettings& s = *session.settings;
    int64_t start = now_ms();
    int64_t next_go_ahead = start;
    for (;;) {
        int64_t now = now_ms();
        if (go_ahead != 0 && now >= next_go_ahead) {
            if (s.hostile.on)
                hostile_answer(s.hostile, *session.line, s.log, static_cast<unsigned char>(go_ahead),
                               AnswerKind::go_ahead);
            else
                line_write_byte(*session.line, static_cast<unsigned char>(go_ahead));
            next_go_ahead = now_ms() + s.go_ahead_interval_ms;
        }
        int64_t until = go_ahead != 0 ? next_go_ahead : now + 1000;
        if (max_wait_ms >= 0 && start + max_wait_ms < until)
            until = start + max_wait_ms;
        int wait = static_cast<int>(until > now ? until - now : 0);
        int byte = line_read_byte(*session.line, wait);
        if (byte == line_closed)
            return frame_closed;
        if (byte == line_timeout) {
            if (max_wait_ms >= 0 && now_ms() - start >= max_wait_ms)
                return frame_timeout;
            continue;
        }
        if (byte == soh || byte == stx || byte == eot) {
            log_loose(session, "loose");
            if (s.hostile.on && byte != eot)
                hostile_frame_started(s.hostile, *session.line, s.log, byte);
            return byte;
        }
        note_loose(session, byte);
        if (byte == can) {
            int next = line_read_byte(*session.line, s.byte_timeout_ms);
            if (next == can) {
                note_loose(session, next);
                log_event(session, "cancelled by sender");
                return frame_cancelled;
            }
            if (next == line_closed)
                return frame_closed;
            if (next >= 0)
                line_unread(*session.line);
        }
    }
}

// Reads the rest of a frame whose first byte has come; false when a byte
// does not come in time (what did arrive is then thrown away) or the line closed.
bool read_frame(Session& session, int first, unsigned char* frame, int& data_length)
{
    data_length = first == stx ? 1024 : 128;
    frame[0] = static_cast<unsigned char>(first);
    for (int i = 1; i < data_length + 5; ++i) {
        int byte = line_read_byte(*session.line, session.settings->byte_timeout_ms);
        if (byte < 0) {
            line_purge(*session.line);
            return false;
        }
        frame[i] = static_cast<unsigned char>(byte);
    }
    return true;
}

// True when the block number matches its complement and the check bytes of
// the mode match the data.
bool frame_is_sound(const unsigned char* frame, int data_length, bool crc)
{
    if (frame[1] + frame[2] != 255)
        return false;
    const unsigned char* data = frame + 3;
    unsigned first = frame[3 + data_length];
    unsigned second = frame[4 + data_length];
    if (crc)
        return remote_crc16(data, static_cast<size_t>(data_length)) == ((first << 8) | second);
    uint16_t sum = 0;
    for (int i = 0; i < data_length; ++i)
        sum = static_cast<uint16_t>(sum + data[i]);
    return sum == ((second << 8) | first);
}

// The go-ahead letter that the settings give for the current header.
char mode_letter(const Session& session)
{
    const std::string& modes = session.settings->modes;
    if (modes.empty())
        return 'C';
    size_t index = static_cast<size_t>(session.file_number - 1);
    return modes[index < modes.size() ? index : modes.size() - 1];
}

// True for a name that stays inside the output folder.
bool name_is_safe(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20)
            return false;
    return true;
}

// What a header phase ended with.
enum class HeaderOutcome { file, end_of_batch, broken };

// Sends CAN CAN to cancel the transfer from the remote's side.
void cancel_transfer(Session& session)
{
    static const unsigned char cancel[] = {can, can};
    answer(session, cancel, sizeof cancel, session.settings->answer_delay_ms);
}

// Applies an answer fault to an accepted block; false when the fault cancels
// the transfer. sent_answer tells whether the ACK has gone out already.
bool answer_accepted(Session& session, int block, const char* what, bool& answered)
{
    RemoteSettings& s = *session.settings;
    answered = true;
    Fault* fault = take_fault(session, block,
                              {FaultKind::silent, FaultKind::cancel_can, FaultKind::cancel_quiet,
                               FaultKind::cancel_byte, FaultKind::garbage});
    if (fault == nullptr) {
        if (s.hostile.on && hostile_cancels(s.hostile)) {
            cancel_transfer(session);
            log_event(session, "%s cancelled by remote", what);
            return false;
        }
        answer_byte(session, ack, block_kind(block));
        log_event(session, "%s ack", what);
        return true;
    }
    switch (fault->kind) {
    case FaultKind::silent:
        answered = false;
        log_event(session, "%s no answer", what);
        return true;
    case FaultKind::cancel_can:
        cancel_transfer(session);
        log_event(session, "%s cancelled by remote", what);
        return false;
    case FaultKind::cancel_quiet:
        answer_byte(session, can, block_kind(block));
        log_event(session, "%s single CAN", what);
        return false;
    case FaultKind::cancel_byte: {
        static const unsigned char can_then_ack[] = {can, ack};
        answer(session, can_then_ack, sizeof can_then_ack, s.answer_delay_ms);
        log_event(session, "%s CAN then ack", what);
        return true;
    }
    case FaultKind::garbage:
        answer(session, noise_before_ack, sizeof noise_before_ack, s.answer_delay_ms);
        line_write_byte(*session.line, ack);
        line_write(*session.line, noise_after_ack, sizeof noise_after_ack);
        log_event(session, "%s ack in noise", what);
        return true;
    default:
        return true;
    }
}

// Receives the header of the next batch entry.
HeaderOutcome receive_header(Session& session, std::string& name, uint32_t& size)
{
    bool crc = mode_letter(session) != 'N';
    int go_ahead = crc ? crc_go_ahead : nak;
    bool asking = true;
    unsigned char frame[1029];
    for (;;) {
        int first = await_frame(session, asking ? go_ahead : 0, -1);
        if (first < 0)
            return HeaderOutcome::broken;
        asking = false;
        int data_length = 0;
        if (first == eot) {
            log_event(session, "header %d: unexpected EOT", session.file_number);
            answer_byte(session, nak, AnswerKind::header);
            continue;
        }
        if (!read_frame(session, first, frame, data_length)) {
            log_event(session, "header %d: incomplete", session.file_number);
            answer_byte(session, nak, AnswerKind::header);
            continue;
        }
        if (first != soh || frame[1] != 0 || !frame_is_sound(frame, data_length, crc)) {
            log_event(session, "header %d: rejected", session.file_number);
            answer_byte(session, nak, AnswerKind::header);
            continue;
        }
        if (take_fault(session, 0, {FaultKind::nak}) != nullptr ||
            (session.settings->hostile.on && hostile_rejects(session.settings->hostile, false))) {
            log_event(session, "header %d: nak", session.file_number);
            answer_byte(session, nak, AnswerKind::header);
            continue;
        }

        const unsigned char* data = frame + 3;
        memcpy(session.header, data, sizeof session.header);
        if (data[0] == 0) {
            char what[40];
            snprintf(what, sizeof what, "header %d: end of batch", session.file_number);
            bool answered = false;
            if (!answer_accepted(session, 0, what, answered))
                return HeaderOutcome::broken;
            return answered ? HeaderOutcome::end_of_batch : HeaderOutcome::broken;
        }
        size_t name_length = strnlen(reinterpret_cast<const char*>(data), 128);
        name.assign(reinterpret_cast<const char*>(data), name_length);
        std::string digits;
        for (size_t i = name_length + 1; i < 128 && data[i] != 0; ++i)
            digits += static_cast<char>(data[i]);
        bool digits_ok = !digits.empty() && digits.size() <= 10 &&
                         digits.find_first_not_of("0123456789") == std::string::npos &&
                         (digits == "0" || digits[0] != '0') &&
                         strtoull(digits.c_str(), nullptr, 10) <= 0xFFFFFFFFull;
        if (name_length >= 127 || !name_is_safe(name) || !digits_ok) {
            log_event(session, "header %d: bad name or size", session.file_number);
            cancel_transfer(session);
            return HeaderOutcome::broken;
        }
        size = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 10));
        char what[300];
        snprintf(what, sizeof what, "header %d: %s %u %s", session.file_number, name.c_str(),
                 static_cast<unsigned>(size), crc ? "crc" : "checksum");
        bool answered = false;
        if (!answer_accepted(session, 0, what, answered))
            return HeaderOutcome::broken;
        // An unanswered header is fatal for the sender; it will cancel.
        if (!answered)
            continue;
        return HeaderOutcome::file;
    }
}

// Answers one EOT, as a fault on the file asks: at once, late or not at all.
void answer_eot(Session& session, unsigned char byte, const Fault* fault)
{
    if (fault == nullptr)
        answer_byte(session, byte, AnswerKind::eot);
    else if (fault->kind == FaultKind::eot_late)
        answer(session, &byte, 1, session.settings->late_answer_ms);
}

// Receives the data blocks and the EOTs of one file into out_dir; false
// when the transfer broke off (the partial file is then removed).
bool receive_data(Session& session, const std::string& name, uint32_t size)
{
    RemoteSettings& s = *session.settings;
    bool crc = mode_letter(session) != 'N';
    int go_ahead = crc ? crc_go_ahead : nak;
    std::string final_path = s.out_dir + "/" + name;
    std::string part_path = final_path + ".part";
    FILE* out = fopen(part_path.c_str(), "wb");
    if (out == nullptr) {
        log_event(session, "file %d: cannot create %s: %s", session.file_number, part_path.c_str(),
                  strerror(errno));
        cancel_transfer(session);
        return false;
    }

    unsigned char frame[1029];
    unsigned expected = 1; // 8-bit number of the next new block
    int block = 1;         // counts new blocks from 1, on past 255
    uint64_t stored = 0;
    int64_t first_block_ms = -1;
    int64_t last_answer_ms = -1;
    bool asking = true;
    for (;;) {
        int first = await_frame(session, asking ? go_ahead : 0, -1);
        if (first < 0) {
            fclose(out);
            unlink(part_path.c_str());
            log_event(session, "file %d: partial %s removed", session.file_number, name.c_str());
            return false;
        }
        asking = false;
        if (first == eot)
            break;
        if (first_block_ms < 0)
            first_block_ms = now_ms();
        int data_length = 0;
        if (!read_frame(session, first, frame, data_length)) {
            log_event(session, "block %d.%d: incomplete", session.file_number, block);
            answer_byte(session, nak, AnswerKind::block);
            continue;
        }
        if (!frame_is_sound(frame, data_length, crc)) {
            log_event(session, "block %d.%d: rejected", session.file_number, block);
            answer_byte(session, nak, AnswerKind::block);
            continue;
        }
        // The same header again before any data: the sender missed our answer.
        if (first == soh && frame[1] == 0 && block == 1 &&
            memcmp(frame + 3, session.header, sizeof session.header) == 0) {
            char what[40];
            snprintf(what, sizeof what, "header %d: again", session.file_number);
            bool answered = false;
            if (!answer_accepted(session, 0, what, answered)) {
                fclose(out);
                unlink(part_path.c_str());
                log_event(session, "file %d: partial %s removed", session.file_number, name.c_str());
                return false;
            }
            asking = true;
            continue;
        }
        int this_block = 0;
        bool fresh = false;
        if (frame[1] == (expected & 0xFF)) {
            this_block = block;
            fresh = true;
        } else if (block > 1 && frame[1] == ((expected - 1) & 0xFF)) {
            this_block = block - 1;
        } else {
            log_event(session, "block %d.%d: number %u out of sequence", session.file_number, block,
                      frame[1]);
            cancel_transfer(session);
            fclose(out);
            unlink(part_path.c_str());
            return false;
        }
        if (take_fault(session, this_block, {FaultKind::nak}) != nullptr ||
            (s.hostile.on && hostile_rejects(s.hostile, true))) {
            log_event(session, "block %d.%d: nak", session.file_number, this_block);
            answer_byte(session, nak, AnswerKind::block);
            continue;
        }
        if (fresh) {
            fwrite(frame + 3, 1, static_cast<size_t>(data_length), out);
            stored += static_cast<uint64_t>(data_length);
            ++expected;
            ++block;
        }
        char what[80];
        snprintf(what, sizeof what, "block %d.%d: %s%s", session.file_number, this_block,
                 fresh ? "" : "again, ", crc ? "crc" : "checksum");
        bool answered = false;
        if (!answer_accepted(session, this_block, what, answered)) {
            fclose(out);
            unlink(part_path.c_str());
            log_event(session, "file %d: partial %s removed", session.file_number, name.c_str());
            return false;
        }
        if (answered)
            last_answer_ms = now_ms();
    }

    // The first EOT is rejected and the second accepted, so that a lone
    // stray EOT cannot end a file.
    const Fault* eot_fault = take_fault(session, 0, {FaultKind::eot_late, FaultKind::eot_none});
    answer_eot(session, nak, eot_fault);
    log_event(session, "eot %d: first", session.file_number);
    int second = await_frame(session, 0, 3 * s.byte_timeout_ms);
    if (second == eot) {
        answer_eot(session, ack, eot_fault);
        log_event(session, "eot %d: second", session.file_number);
    } else {
        log_event(session, "eot %d: no second EOT", session.file_number);
        if (second >= 0)
            line_unread(*session.line);
    }
    // Without answers, keep quiet long enough that the go-ahead that follows
    // is not taken for one.
    if (eot_fault != nullptr && eot_fault->kind == FaultKind::eot_none)
        sleep_ms(s.late_answer_ms);

    // A hostile remote keeps only what it can vouch for: every byte the
    // header promised and both EOTs; anything else is thrown away and cancelled.
    if (s.hostile.on && (second != eot || stored < size)) {
        fclose(out);
        unlink(part_path.c_str());
        if (second != eot)
            log_event(session, "file %d: %s not accepted: no second EOT", session.file_number, name.c_str());
        else
            log_event(session, "file %d: %s not accepted: short by %llu bytes", session.file_number,
                      name.c_str(), static_cast<unsigned long long>(size - stored));
        if (second != frame_cancelled && second != frame_closed)
            cancel_transfer(session);
        return false;
    }

    fflush(out);
    uint64_t kept = stored < size ? stored : size;
    if (ftruncate(fileno(out), static_cast<off_t>(kept)) != 0)
        log_event(session, "file %d: cannot cut %s: %s", session.file_number, name.c_str(), strerror(errno));
    fclose(out);
    if (rename(part_path.c_str(), final_path.c_str()) != 0)
        log_event(session, "file %d: cannot rename %s: %s", session.file_number, name.c_str(),
                  strerror(errno));
    if (stored < size)
        log_event(session, "file %d: %s short by %llu bytes", session.file_number, name.c_str(),
                  static_cast<unsigned long long>(size - stored));
    double seconds = first_block_ms >= 0 && last_answer_ms >= 0
                         ? static_cast<double>(last_answer_ms - first_block_ms) / 1000.0
                         : 0.0;
    log_event(session, "file %d: %s %u bytes received, data %.3f s", session.file_number, name.c_str(),
              static_cast<unsigned>(kept), seconds);
    if (s.hostile.on)
        log_event(session, "accepted %d: %s %u", session.file_number, name.c_str(),
                  static_cast<unsigned>(kept));
    sleep_ms(s.close_delay_ms);
    return true;
}

// Reads the line until the typed command arrives; false when it closes first.
bool wait_for_command(Session& session)
{
    char window[start_command_length] = {};
    size_t before = 0;
    for (;;) {
        int byte = line_read_byte(*session.line, 1000);
        if (byte == line_closed)
            return false;
        if (byte < 0)
            continue;
        memmove(window, window + 1, start_command_length - 1);
        window[start_command_length - 1] = static_cast<char>(byte);
        ++before;
        if (memcmp(window, start_command, start_command_length) == 0)
            break;
    }
    if (before > start_command_length)
        log_event(session, "command ulk after %zu other bytes", before - start_command_length);
    else
        log_event(session, "command ulk");
    return true;
}

// Reads whatever still comes until the sender closes the line (or, on a
// device, until it has been quiet for a while), and logs it.
void drain(Session& session)
{
    RemoteLine& line = *session.line;
    int quiet_ms = line.is_pty_master ? 30000 : 2000;
    for (;;) {
        int byte = line_read_byte(line, quiet_ms);
        if (byte < 0)
            break;
        note_loose(session, byte);
    }
    log_event(session, "tail %s", session.loose.empty() ? "-" : session.loose.c_str());
    session.loose.clear();
    log_event(session, line.closed ? "line closed" : "line quiet");
}

} // namespace

int run_remote(RemoteLine& line, RemoteSettings& settings)
{
    Session session{&line, &settings, std::string(), 1, {}};
    if (!wait_for_command(session)) {
        log_event(session, "line closed before the command");
        return remote_batch_broken;
    }
    // The sender has the line open now: its settings show, for comparison with the end.
    if (settings.hostile.on) {
        hostile_log_termios(line, settings.log, "with sender");
        hostile_greeting(settings.hostile, line, settings.log);
    }
    sleep_ms(settings.start_delay_ms);
    if (settings.mute) {
        drain(session);
        return remote_batch_broken;
    }
    int result = remote_batch_broken;
    for (;;) {
        std::string name;
        uint32_t size = 0;
        HeaderOutcome outcome = receive_header(session, name, size);
        if (outcome == HeaderOutcome::end_of_batch) {
            result = remote_batch_done;
            break;
        }
        if (outcome == HeaderOutcome::broken)
            break;
        if (!receive_data(session, name, size))
            break;
        ++session.file_number;
    }
    drain(session);
    return result;
}
