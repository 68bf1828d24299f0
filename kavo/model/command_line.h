// kavo's entry: the command line read from left to right, the symbol files it
// names, the program loader and the "Program:" line, then the passes.
#pragma once

// Exit code of the usage text.
constexpr int exit_usage = 1;

// Writes the usage text to standard error.
void write_usage();
// True when an argument is an option rather than a program file name.
bool is_option_argument(const char* argument);
// Handles the arguments in order: options, symbol files, program files;
// returns 0 when a program is loaded, else the exit code after its message.
int read_command_line(int argc, char** argv);
// Writes the "Program:" line with base name, load range and start address.
void write_program_line();
// Runs kavo over its arguments and returns the exit code.
int kavo_main(int argc, char** argv);
