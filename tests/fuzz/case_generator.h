// Seeded generation of 6502 programs, control files and symbol files for the
// property checks: code with calls, inline parameters and address halves,
// text, tables and noise, and control files in every form the reader accepts.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

// One stretch of a generated program and the keyword that suits it.
struct GeneratedPiece {
    uint32_t start; // address of its first byte
    uint32_t length;
    std::string keyword; // the range keyword that describes it
};

// A generated program with what the generator knows of it.
struct GeneratedProgram {
    uint16_t load = 0;
    std::vector<uint8_t> bytes;         // the program bytes, without the load address
    std::vector<GeneratedPiece> pieces; // in address order, covering every byte
    std::string options;                // control options for the calls it contains
};

// A program of about length bytes at load, of code, text, tables and noise;
// load + length stays within the 64 KiB image.
GeneratedProgram generate_program(std::mt19937& random, uint16_t load, uint32_t length);
// Random bytes of any kind: legal and illegal opcodes, text, zeros.
std::vector<uint8_t> generate_noise(std::mt19937& random, uint32_t length);
// A control file for the program: ranges along its pieces, sometimes split or
// retyped, in varied notation (hexadecimal and decimal, letter case, several
// entries a line, comments, CR LF), its options, and an end entry. No "skip".
std::string generate_control_file(std::mt19937& random, const GeneratedProgram& program);
// A symbol file naming some addresses inside and outside the program.
std::string generate_symbol_file(std::mt19937& random, const GeneratedProgram& program);
// The load-address file of a program.
std::vector<uint8_t> load_address_file(const GeneratedProgram& program);
// A random number from low to high inclusive.
uint32_t pick(std::mt19937& random, uint32_t low, uint32_t high);
