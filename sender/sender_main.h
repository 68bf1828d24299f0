// sender's main sequence: the file list from the patterns, the port, the
// command that starts the receiver, the batch, and the count of files sent.
#pragma once

#include <cstdint>

// Exit codes of the main sequence (2 and 3 come from the list and the abort path).
constexpr int exit_finished = 0;
constexpr int exit_usage_shown = 1;
constexpr int exit_files_skipped = 4;

// The text typed to the remote's command interpreter to start the receiver.
constexpr const char* start_receiver_command = "\rulk\r";

// Prints the usage text with the program's name, the options and ZAR.
void print_usage(const char* program_name);
// The number of file patterns among the arguments (options and the device
// after a lone "-d" are not patterns).
uint32_t count_patterns(int argc, char** argv);
// Adds every file that each pattern argument matches, patterns in argument
// order and matches in the order the directory search returns them; a
// pattern that matches nothing is reported ("No file matches %s"). Returns
// the number of such patterns.
uint32_t build_file_list(int argc, char** argv);
// Runs sender over its command line and returns the exit code.
int sender_main(int argc, char** argv);
