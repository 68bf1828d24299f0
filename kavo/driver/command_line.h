// kavo's entry: the command line read from left to right, the symbol files it
// names, the program loader and the "Program:" line, then the passes.
#pragma once

#include <cstdint>
#include <cstdio>

// Exit code of the usage text.
constexpr int exit_usage = 1;

// What a long option's handler returns to go on with the next argument.
constexpr int option_taken = 0;
// What a long option's handler returns when it has done the whole run (a text
// such as the help): the command line stops and kavo ends with exit code 0.
constexpr int command_line_finished = -1;

// Writes the usage text to standard error, or to out.
void write_usage(FILE* out = stderr);
// Reads the value of --load: hexadecimal digits, "$" before them allowed, at
// most four, nothing after them; false for anything else.
bool parse_load_address(const char* value, uint16_t& address);
// Takes the last valid --load=ADDRESS of the arguments into the settings, so
// that it holds for every program file, whether it stands before or after it.
void take_load_address(int argc, char** argv);
// Writes the message, format with the argument at its "%s", and the usage text
// to standard error; returns exit_usage.
int refuse_argument(const char* format, const char* argument);
// True when an argument is an option rather than a program file name.
bool is_option_argument(const char* argument);
// Handles the arguments in order: options, long options, symbol files, program
// files; returns 0 when a program is loaded, command_line_finished when a long
// option has done the whole run, else the exit code after its message.
int read_command_line(int argc, char** argv);
// Writes the "Program:" line with base name, load range and start address.
void write_program_line();
// Runs kavo over its arguments and returns the exit code.
int kavo_main(int argc, char** argv);
