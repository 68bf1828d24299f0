// The 6502 instruction table: legality, mnemonic, operand length and operand
// template of every opcode byte, shared by the tracer, the scan and the writer.
#pragma once

#include <cstdint>

struct OpcodeEntry {
    int16_t legal;              // 1 for the 151 documented opcodes
    int16_t opcode;             // equal to the row index
    const char* mnemonic;       // three lower-case letters, "" when undocumented
    int16_t operand_bytes;      // 0, 1 or 2
    const char* operand_format; // template of the addressing mode
};

extern const OpcodeEntry (&opcode_table)[256];

// True for the eight relative branches.
constexpr bool is_branch(uint8_t op) { return (op & 0x1F) == 0x10; }
