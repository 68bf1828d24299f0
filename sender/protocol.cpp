// The batch block-transfer protocol: header and data blocks with their
// check bytes, tries and time-outs, the waits for the receiver's answers and
// the progress shown on the console.
#include "sender/protocol.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "sender/file_list.h"
#include "sender/platform/pc_platform.h"
#include "sender/progress.h"

int16_t crc_mode = 1;

namespace {

// What the end of the last file left for the next header phase: a go-ahead
// 'C' that answered an EOT (-1 when none), and whether the ring holds only
// what the receiver sent after acknowledging the first EOT, so that it is
// kept rather than emptied.
int kept_go_ahead = no_response;
bool keep_ring_for_header = false;

} // namespace

const uint16_t crc_table[256] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7, // 00
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF, // 08
    0x1231, 0x0210, 0x3273, 0x2252, 0x52B5, 0x4294, 0x72F7, 0x62D6, // 10
    0x9339, 0x8318, 0xB37B, 0xA35A, 0xD3BD, 0xC39C, 0xF3FF, 0xE3DE, // 18
    0x2462, 0x3443, 0x0420, 0x1401, 0x64E6, 0x74C7, 0x44A4, 0x5485, // 20
    0xA56A, 0xB54B, 0x8528, 0x9509, 0xE5EE, 0xF5CF, 0xC5AC, 0xD58D, // 28
    0x3653, 0x2672, 0x1611, 0x0630, 0x76D7, 0x66F6, 0x5695, 0x46B4, // 30
    0xB75B, 0xA77A, 0x9719, 0x8738, 0xF7DF, 0xE7FE, 0xD79D, 0xC7BC, // 38
    0x48C4, 0x58E5, 0x6886, 0x78A7, 0x0840, 0x1861, 0x2802, 0x3823, // 40
    0xC9CC, 0xD9ED, 0xE98E, 0xF9AF, 0x8948, 0x9969, 0xA90A, 0xB92B, // 48
    0x5AF5, 0x4AD4, 0x7AB7, 0x6A96, 0x1A71, 0x0A50, 0x3A33, 0x2A12, // 50
    0xDBFD, 0xCBDC, 0xFBBF, 0xEB9E, 0x9B79, 0x8B58, 0xBB3B, 0xAB1A, // 58
    0x6CA6, 0x7C87, 0x4CE4, 0x5CC5, 0x2C22, 0x3C03, 0x0C60, 0x1C41, // 60
    0xEDAE, 0xFD8F, 0xCDEC, 0xDDCD, 0xAD2A, 0xBD0B, 0x8D68, 0x9D49, // 68
    0x7E97, 0x6EB6, 0x5ED5, 0x4EF4, 0x3E13, 0x2E32, 0x1E51, 0x0E70, // 70
    0xFF9F, 0xEFBE, 0xDFDD, 0xCFFC, 0xBF1B, 0xAF3A, 0x9F59, 0x8F78, // 78
    0x9188, 0x81A9, 0xB1CA, 0xA1EB, 0xD10C, 0xC12D, 0xF14E, 0xE16F, // 80
    0x1080, 0x00A1, 0x30C2, 0x20E3, 0x5004, 0x4025, 0x7046, 0x6067, // 88
    0x83B9, 0x9398, 0xA3FB, 0xB3DA, 0xC33D, 0xD31C, 0xE37F, 0xF35E, // 90
    0x02B1, 0x1290, 0x22F3, 0x32D2, 0x4235, 0x5214, 0x6277, 0x7256, // 98
    0xB5EA, 0xA5CB, 0x95A8, 0x8589, 0xF56E, 0xE54F, 0xD52C, 0xC50D, // A0
    0x34E2, 0x24C3, 0x14A0, 0x0481, 0x7466, 0x6447, 0x5424, 0x4405, // A8
    0xA7DB, 0xB7FA, 0x8799, 0x97B8, 0xE75F, 0xF77E, 0xC71D, 0xD73C, // B0
    0x26D3, 0x36F2, 0x0691, 0x16B0, 0x6657, 0x7676, 0x4615, 0x5634, // B8
    0xD94C, 0xC96D, 0xF90E, 0xE92F, 0x99C8, 0x89E9, 0xB98A, 0xA9AB, // C0
    0x5844, 0x4865, 0x7806, 0x6827, 0x18C0, 0x08E1, 0x3882, 0x28A3, // C8
    0xCB7D, 0xDB5C, 0xEB3F, 0xFB1E, 0x8BF9, 0x9BD8, 0xABBB, 0xBB9A, // D0
    0x4A75, 0x5A54, 0x6A37, 0x7A16, 0x0AF1, 0x1AD0, 0x2AB3, 0x3A92, // D8
    0xFD2E, 0xED0F, 0xDD6C, 0xCD4D, 0xBDAA, 0xAD8B, 0x9DE8, 0x8DC9, // E0
    0x7C26, 0x6C07, 0x5C64, 0x4C45, 0x3CA2, 0x2C83, 0x1CE0, 0x0CC1, // E8
    0xEF1F, 0xFF3E, 0xCF5D, 0xDF7C, 0xAF9B, 0xBFBA, 0x8FD9, 0x9FF8, // F0
    0x6E17, 0x7E36, 0x4E55, 0x5E74, 0x2E93, 0x3EB2, 0x0ED1, 0x1EF0, // F8
};

static_assert(sizeof crc_table / sizeof crc_table[0] == 256);

namespace {

// Longest sleep of a wait while nothing arrives: keys and signals are acted
// on within it.
constexpr int32_t idle_wait_ms = 50;

// Go-ahead before a header block or the data, and the answer to a block.
const uint8_t go_ahead_set[] = {crc_request_byte, nak_byte, 0};
const uint8_t answer_set[] = {ack_byte, nak_byte, 0};

// Prints progress and shows it at once, also when standard output is no terminal.
void show(const char* format, ...)
{
    progress_hide();
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    fflush(stdout);
}

// Prints the reason of a failure, closes the open file and aborts.
[[noreturn]] void fail(FILE* file, const char* message)
{
    progress_end();
    show("%s", message);
    if (file != nullptr)
        fclose(file);
    abort_transfer();
}

} // namespace

uint16_t crc_update(uint8_t byte, uint16_t crc)
{
    uint8_t index = static_cast<uint8_t>((crc >> 8) ^ byte);
    return static_cast<uint16_t>((crc << 8) ^ crc_table[index]);
}

uint16_t block_check(const uint8_t* data, uint16_t length)
{
    uint16_t check = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (crc_mode)
            check = crc_update(data[i], check);
        else
            check = static_cast<uint16_t>(check + data[i]);
    }
    return check;
}

void store_check_bytes(uint8_t* block, uint16_t data_length)
{
    uint16_t check = block_check(block + 3, data_length);
    uint8_t high = static_cast<uint8_t>(check >> 8);
    uint8_t low = static_cast<uint8_t>(check & 0xFF);
    // The CRC goes high byte first, the checksum low byte first.
    block[3 + data_length] = crc_mode ? high : low;
    block[4 + data_length] = crc_mode ? low : high;
}

namespace {

// Decimal digits of a size, without sign or leading zeros.
std::string size_digits(uint32_t size)
{
    return std::to_string(size);
}

} // namespace

bool header_fits(const char* name, uint32_t size)
{
    return strlen(name) + 1 + size_digits(size).size() + 1 <= header_data_size;
}

void build_header_block(uint8_t* block, const char* name, uint32_t size)
{
    block[0] = soh_byte;
    block[1] = 0x00;
    block[2] = 0xFF;
    memset(block + 3, 0, header_data_size);
    if (name != nullptr) {
        size_t name_length = strlen(name);
        std::string digits = size_digits(size);
        memcpy(block + 3, name, name_length);
        memcpy(block + 3 + name_length + 1, digits.data(), digits.size());
    }
    store_check_bytes(block, header_data_size);
}

namespace {

// True when a received byte is in a zero-terminated set.
bool in_set(const uint8_t* set, int byte)
{
    for (; *set != 0; ++set)
        if (*set == byte)
            return true;
    return false;
}

} // namespace

int wait_any_byte(int32_t ticks)
{
    uint32_t start = read_ticks();
    for (;;) {
        int byte = get_comm();
        if (byte >= 0)
            return byte;
        if (comm_line_closed())
            return line_gone;
        poll_break();
        if (elapsed_ticks(start, read_ticks()) >= ticks)
            return no_response;
        wait_comm(idle_wait_ms);
    }
}

int wait_byte()
{
    return wait_any_byte(byte_wait_ticks);
}

int wait_response(const uint8_t* accept, int16_t seconds, int16_t periods)
{
    const int32_t limit_ticks = static_cast<int16_t>(seconds * ticks_per_second);
    for (int16_t period = 0; period < periods; ++period) {
        uint32_t start = read_ticks();
        do {
            int byte = get_comm();
            if (byte < 0 && comm_line_closed()) {
                show("Line closed. Aborting.\n");
                abort_transfer();
            }
            if (byte == can_byte) {
                // A single CAN is noise unless a second one, silence or the
                // end of the line follows.
                int next = wait_byte();
                if (next == no_response || next == line_gone || next == can_byte) {
                    show("CAN\nRemote Cancelled.\n");
                    abort_transfer();
                }
                byte = next;
            }
            if (byte >= 0 && in_set(accept, byte))
                return byte;
            poll_break();
            if (byte < 0)
                wait_comm(idle_wait_ms);
        } while (elapsed_ticks(start, read_ticks()) < limit_ticks);
    }
    return no_response;
}

int show_response(int code)
{
    switch (code) {
    case ack_byte:
        show("ACK ");
        break;
    case nak_byte:
        show("NAK ");
        break;
    case 'C':
    case 'c':
        show("'%c' ", code);
        break;
    case eot_byte:
        show("EOT ");
        break;
    case no_response:
        show("TMO ");
        break;
    default:
        show("%03x ", static_cast<unsigned>(code) & 0xFFFFu);
        break;
    }
    return code;
}

FILE* send_header(int32_t index)
{
    FILE* file = nullptr;
    const char* name = nullptr;
    uint32_t size = 0;
    if (index < 0) {
        show("\nEnd of Batch.\n");
    } else {
        const FileEntry& entry = file_list[index];
        std::string path = std::string(entry.dir) + entry.name;
        show("Sending: %s  ", path.c_str());
        if (!header_fits(entry.name, entry.size)) {
            show("<-- Error. Name too long\n");
            return nullptr;
        }
        file = fopen(host_path(path).c_str(), "rb");
        if (file == nullptr) {
            show("<-- Error. Open failed\n");
            return nullptr;
        }
        name = entry.name;
        size = entry.size;
    }

    // A go-ahead that answered the last EOT is this header's; after an
    // acknowledged first EOT the ring holds only what came after the ACK.
    int go_ahead = kept_go_ahead;
    if (go_ahead == no_response) {
        if (!keep_ring_for_header)
            flush_comm();
        go_ahead = wait_response(go_ahead_set, go_ahead_wait_seconds, single_period);
    }
    kept_go_ahead = no_response;
    keep_ring_for_header = false;
    if (go_ahead == no_response)
        fail(file, "No response from remote. Transfer aborted.\n");
    crc_mode = go_ahead == crc_request_byte ? 1 : 0;
    if (file != nullptr)
        show(crc_mode ? "CRC mode" : "Checksum mode");

    uint8_t block[header_block_size];
    build_header_block(block, name, size);

    // Only a NAK is retried: a header that gets no answer at all is fatal.
    int answer = no_response;
    for (int tries = 0; tries < max_tries_per_block; ++tries) {
        flush_comm();
        send_block(block, header_block_size);
        answer = wait_response(answer_set, header_answer_wait_seconds, single_period);
        if (answer != nak_byte)
            break;
    }
    if (answer == nak_byte)
        fail(file, "\nToo many errors. Aborting.\n");
    if (answer == no_response)
        fail(file, "\nTime-Out. Aborting.\n");
    return file;
}

namespace {

// Sends one EOT and shows it and the byte that answers it within about two
// seconds; the answer, or -1. A byte that cannot answer an EOT (line noise)
// is shown and waited past, so that it does not stand for the real answer,
// which would then pass for the next header's go-ahead. A line that closes
// meanwhile ends the transfer.
int send_eot()
{
    show_response(eot_byte);
    send_byte(eot_byte);
    uint32_t start = read_ticks();
    for (;;) {
        int32_t left = eot_answer_wait_ticks - int32_t(elapsed_ticks(start, read_ticks()));
        int answer = wait_any_byte(left > 0 ? left : 0);
        if (answer == line_gone)
            fail(nullptr, "Line closed. Aborting.\n");
        show_response(answer);
        if (answer == no_response || answer == ack_byte || answer == nak_byte || answer == crc_request_byte)
            return answer;
    }
}

} // namespace

int send_file(int32_t index)
{
    FILE* file = send_header(index);
    if (file == nullptr)
        return -1;

    if (wait_response(go_ahead_set, data_go_ahead_wait_seconds, data_go_ahead_wait_periods) == no_response)
        fail(file, "No response from Remote. Aborting.\n");

    // Exactly the size the header announced is sent: a file that has grown
    // since it was listed is cut there, one that has shrunk ends the transfer.
    const uint32_t announced = file_list[index].size;
    uint32_t sent_bytes = 0;
    progress_begin(file_list[index].name, announced);
    uint8_t block[data_block_size];
    uint8_t number = 0;
    uint32_t shown_number = 0;
    for (;;) {
        block[0] = stx_byte;
        ++number;
        ++shown_number;
        show("\nBlock %04u  ", static_cast<unsigned>(shown_number));
        block[1] = number;
        block[2] = static_cast<uint8_t>(255 - number);

        uint32_t left = announced - sent_bytes;
        size_t wanted = left < data_block_data_size ? left : data_block_data_size;
        size_t got = wanted == 0 ? 0 : fread(block + 3, 1, wanted, file);
        // A file that cannot be read to its end must not look complete to the receiver.
        if (ferror(file))
            fail(file, "\nRead error. Aborting.\n");
        if (got < wanted)
            fail(file, "\nFile changed while it was sent. Aborting.\n");
        if (got == 0)
            break;
        sent_bytes += uint32_t(got);
        if (got < data_block_data_size)
            memset(block + 3 + got, pad_byte, data_block_data_size - got);
        store_check_bytes(block, data_block_data_size);

        // send_block empties the receive ring just before the block's last byte,
        // so only answers to this block are seen.
        int answer = no_response;
        for (int tries = 0; tries < max_tries_per_block; ++tries) {
            progress_block_start();
            send_block(block, data_block_size);
            answer = show_response(wait_response(answer_set, block_answer_wait_seconds, single_period));
            if (answer == ack_byte)
                break;
        }
        if (answer == nak_byte)
            fail(file, "\nToo many errors. Aborting.\n");
        if (answer == no_response)
            fail(file, "\n-> Time-Out. Aborting.\n");
        progress_block_done(uint32_t(got));

        if (got < data_block_data_size)
            break;
    }
    progress_end();
    show("\n");
    fclose(file);

    // Whatever came in after the last block's ACK is no answer to the EOT: a
    // correct receiver has nothing to say until it sees it.
    flush_comm();
    // The answers to the EOTs are shown; nothing is resent. A receiver that
    // acknowledges the first EOT has the file complete: a second EOT would
    // reach it while it asks for the next header. The ULK way, NAK then ACK,
    // takes both.
    int answer = send_eot();
    if (answer == ack_byte) {
        keep_ring_for_header = true;
    } else {
        answer = send_eot();
        if (answer == crc_request_byte)
            kept_go_ahead = answer;
    }
    show("\n");
    return 0;
}

void reset_protocol()
{
    crc_mode = 1;
    kept_go_ahead = no_response;
    keep_ring_for_header = false;
    reset_progress();
}
