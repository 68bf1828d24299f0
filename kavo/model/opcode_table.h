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

// Opcodes that the tracer, the scan and the writer treat specially.
constexpr uint8_t op_brk = 0x00;
constexpr uint8_t op_jsr = 0x20;
constexpr uint8_t op_bit_zero_page = 0x24;
constexpr uint8_t op_bit_absolute = 0x2C;
constexpr uint8_t op_rti = 0x40;
constexpr uint8_t op_jmp_absolute = 0x4C;
constexpr uint8_t op_rts = 0x60;
constexpr uint8_t op_jmp_indirect = 0x6C;
constexpr uint8_t op_ldy_immediate = 0xA0;
constexpr uint8_t op_ldx_immediate = 0xA2;
constexpr uint8_t op_lda_immediate = 0xA9;

// True for the eight relative branches.
constexpr bool is_branch(uint8_t op)
{
    return (op & 0x1F) == 0x10;
}
