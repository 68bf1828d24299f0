// The progress line of the file being sent: name, bytes sent of the total,
// percent, rate and time left, kept up to date in place on standard error
// when that is a terminal and never written otherwise. When standard output
// is the same terminal, the line stands to the right of the console text and
// is wiped before more console text follows.
#pragma once

#include <cstdint>

// Starts the line for a file of a given size; nothing is shown unless
// standard error is a terminal.
void progress_begin(const char* name, uint32_t total);
// A data block starts going out (again): its bytes count from zero.
void progress_block_start();
// One more byte of the current block went out; redraws now and then.
void progress_byte_out();
// The block was acknowledged: its data bytes count as sent.
void progress_block_done(uint32_t data_bytes);
// Wipes the line before console text goes to standard output.
void progress_hide();
// Ends the line of the file: its last state stays on a terminal of its own.
void progress_end();
// The text of the line for a state: name, bytes sent, total and seconds
// since the file began.
void format_progress(char* text, unsigned long size, const char* name, uint32_t sent, uint32_t total,
                     double seconds);
// Forgets any file in progress, for a fresh run.
void reset_progress();
