// Test programs made with cc65 at test time: a C program compiled for one of
// cc65's targets and its bytes taken out of the target's file format as a
// load-address program file.
#pragma once

#include <string>

namespace programs {

// A C program with strings, a table of records with function pointers, a switch and arrays.
extern const char* const c_program;
// The same without stdio, for targets that have no console output (nes).
extern const char* const c_program_without_stdio;

// True when cl65 can be started.
bool have_compiler();
// Compiles source for target in dir and returns the load-address program file
// (two bytes load address, then the bytes); "" with *log set when that fails.
std::string compile(const std::string& dir, const std::string& target, const std::string& source,
                    std::string* log);
// The program of an AppleSingle file: its data fork, loaded at the ProDOS auxiliary type.
std::string from_apple_single(const std::string& bytes);
// The largest segment of an Atari executable.
std::string from_atari_executable(const std::string& bytes);
// The program ROM of an iNES file, loaded so that it ends at $FFFF.
std::string from_ines(const std::string& bytes);
// The program of a sim65 file (its header names the load address).
std::string from_sim65(const std::string& bytes);

// An 8 KiB ROM image for $e000 to $ffff without a load address: reset code
// that sets up the stack, calls a subroutine that prints a message through a
// pointer, the message, padding, and the three vectors at $fffa.
std::string rom_image();

} // namespace programs
