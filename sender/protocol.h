// The batch block-transfer protocol spoken with the receiver ULK: a header
// block 0 with name and size, 1024-byte data blocks checked by CRC-16 or by a
// checksum as the receiver asks, the double EOT of each file, and the empty
// header block that ends the batch.
#pragma once

#include <cstdint>
#include <cstdio>

// Control bytes of the protocol.
constexpr uint8_t soh_byte = 0x01;        // first byte of a header block
constexpr uint8_t stx_byte = 0x02;        // first byte of a data block
constexpr uint8_t eot_byte = 0x04;        // end of a file
constexpr uint8_t ack_byte = 0x06;        // block or EOT accepted
constexpr uint8_t nak_byte = 0x15;        // block rejected; as go-ahead: checksum mode
constexpr uint8_t crc_request_byte = 'C'; // go-ahead asking for CRC mode
constexpr uint8_t pad_byte = 0x1A;        // fills the end of a file's last block

// Sizes of the data fields and of the whole blocks (start byte, number, its
// complement, data, two check bytes).
constexpr uint16_t header_data_size = 128;
constexpr uint16_t data_block_data_size = 1024;
constexpr uint16_t block_frame_bytes = 5;
constexpr uint16_t header_block_size = header_data_size + block_frame_bytes;
constexpr uint16_t data_block_size = data_block_data_size + block_frame_bytes;

// Time-outs and tries.
constexpr int16_t go_ahead_wait_seconds = 20;     // before each header block
constexpr int16_t header_answer_wait_seconds = 3; // for the answer to a header block
constexpr int16_t data_go_ahead_wait_seconds = 3; // one period of the wait before the data
constexpr int16_t data_go_ahead_wait_periods = 3;
constexpr int16_t block_answer_wait_seconds = 6; // for the answer to a data block
constexpr int16_t single_period = 1;
constexpr int max_tries_per_block = 10;
constexpr int32_t byte_wait_ticks = 18; // wait_byte: about one second
// The wait for the answer to each EOT: about two seconds (35 full ticks at
// least). A receiver that takes one second of silence after an EOT as the
// end of the file (lrzsz's rb) must have answered before a second EOT goes
// out, or it takes that EOT for noise and drops the file; on a loaded
// machine its answer was seen to come later than one second and a bit.
constexpr int32_t eot_answer_wait_ticks = 36;

// List index that asks send_file for the end of the batch.
constexpr int32_t end_of_batch_index = -1;
// What wait_response and wait_byte give when nothing acceptable arrived.
constexpr int no_response = -1;
// What wait_any_byte gives when the line has closed and nothing is left to read.
constexpr int line_gone = -2;

// 1: the current file's blocks carry a CRC-16; 0: a 16-bit checksum.
extern int16_t crc_mode;
// CRC-16 with polynomial 0x1021, one entry per value of (crc >> 8) ^ byte.
extern const uint16_t crc_table[256];

// Sends list entry index as one batch entry, or ends the batch for -1:
// 0 when the file went through, -1 when it was skipped and for the end of the
// batch; does not return when the transfer fails.
int send_file(int32_t index);
// The header phase of an entry: go-ahead, mode, header block with its tries;
// the open file, or null for a skipped entry and the end of the batch.
FILE* send_header(int32_t index);
// Waits up to periods x seconds for a byte of the zero-terminated accept set,
// with the CAN and Ctrl-C rules; the byte, or -1.
int wait_response(const uint8_t* accept, int16_t seconds, int16_t periods);
// The first byte received within about a second, whatever it is, or -1.
int wait_byte();
// The first byte received within the given ticks, whatever it is, -1, or
// line_gone at once when the line has closed.
int wait_any_byte(int32_t ticks);
// The check value of the current mode over a block's data.
uint16_t block_check(const uint8_t* data, uint16_t length);
// The CRC after one more byte.
uint16_t crc_update(uint8_t byte, uint16_t crc);
// Prints the name of a response ("ACK ", "NAK ", "TMO ", ...) and returns the code.
int show_response(int code);
// True when name, size and their two zero bytes fit into a header's data field.
bool header_fits(const char* name, uint32_t size);
// Fills a header block for a name and size, or the empty one for a null name,
// with the check bytes of the current mode.
void build_header_block(uint8_t* block, const char* name, uint32_t size);
// Stores the check bytes of the current mode after a block's data field.
void store_check_bytes(uint8_t* block, uint16_t data_length);
// Puts the mode, what the last EOT left for the next header and the progress
// line back to their start values, for a fresh run.
void reset_protocol();
