// One verification as kavo's --verify and --check run it: the source on disk
// assembled in its dialect and compared with the program file on disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kavo/verify/assembler.h"

// Exit code of a run whose source does not rebuild the program.
constexpr int exit_not_rebuilt = 5;

// Assembles the source of request and compares it with the program file, whose
// addresses flagged in skipped (a bit each, as in ProgramBytes) are counted apart; the messages go
// to out. True when the source rebuilds the program. The assembly goes to kept when one is given.
bool verify_rebuild(const AssemblyRequest& request, const char* program_path, std::vector<uint64_t> skipped,
                    FILE* out, Assembly* kept = nullptr);
// As verify_rebuild, with the program file's bytes given instead of read from
// disk (a program taken out of a container).
bool verify_rebuild_bytes(const AssemblyRequest& request, std::vector<uint8_t> program_file,
                          std::vector<uint64_t> skipped, FILE* out, Assembly* kept = nullptr);
