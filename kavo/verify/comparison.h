// The rebuilt file against the program file, compared as a user compares the
// real assembler's output: the load address or byte count first, then address
// by address, skipped ranges counted apart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "kavo/verify/assembler.h"

struct ProgramBytes {
    std::vector<uint8_t> file; // the program file as it lies on disk
    bool object_form = false;  // a byte count, and the bytes belong at $0000
    int raw_address = -1;      // the file is the bytes alone, for this address on (--load); -1: not
    // Addresses that the source is not meant to hold: bit a % 64 of word a / 64; empty when none.
    std::vector<uint64_t> skipped;
};

struct Comparison {
    bool header_differs = false;
    int source_header = -1; // the load address or count that the source gives, -1 for none
    int program_header = 0;
    uint32_t identical = 0; // program bytes that came back
    uint32_t differing = 0; // program bytes that did not, bytes missing and bytes beyond included
    uint32_t skipped = 0;   // program bytes in skipped ranges, not compared
    bool found_difference = false;
    uint32_t first_address = 0; // of the first difference
    SourcePlace first_place;    // the line that made the byte there, file -1 for none
    int source_byte = -1;       // -1 when the source has no byte there
    int program_byte = -1;      // -1 when the program has no byte there
};

// Compares the assembly of a source in syntax with the program.
Comparison compare_with_program(const Assembly& assembly, SourceSyntax syntax, const ProgramBytes& program);
// Writes the outcome to out: the errors, or the verdict; true when the source rebuilds the program.
bool report_comparison(FILE* out, const Assembly& assembly, const Comparison& comparison);
