// The program file loader: load-address and object files into memory, the
// size checks, and the settings that follow from the file's name.
#pragma once

// Exit codes of the loader.
constexpr int exit_cannot_open = 2;
constexpr int exit_bad_size = 3;

// Largest program kavo takes, in bytes.
constexpr long long program_size_limit = 64998;

// True when the file's own name, from its first "." on, is ".o" or ".obj" (any case).
bool is_object_file_name(const char* path);
// Loads a program file into memory and sets load range, start address and
// names; returns 0, or the exit code after its message.
int load_program(const char* path);
