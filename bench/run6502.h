// A plain 6502 that runs a built program of the accuracy benchmark and notes
// which of its bytes it executes: the benchmark's own witness of what is code,
// apart from every analysis of kavo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What one run of a program came to.
struct RunResult {
    std::vector<uint8_t> executed; // per byte of the program: 1 when part of an executed instruction
    std::vector<uint8_t> accessed; // per byte of the program: 1 when an instruction read or wrote it
    uint64_t steps = 0;            // instructions executed
    std::string end;               // why the run stopped
    std::string output;            // the characters written through $ffd2
};

// Runs the program bytes loaded at load from start, all memory plain RAM, for
// at most step_limit instructions. A jump or call to an address outside the
// program is taken as a call of the machine's operating system, which returns
// at once with the carry clear (A = 0 for the status read at $ffb7, a screen
// of 40 by 25 for $ffed; what goes to $ffd2 is kept). The
// run ends when the start routine returns, at a BRK or an opcode that is not a
// documented one, or at the limit.
RunResult run_program(const std::vector<uint8_t>& bytes, uint32_t load, uint16_t start, uint64_t step_limit);
