// The instruction tables of the three processors kavo decodes: legality,
// mnemonic, operand length, operand template and addressing mode of every
// opcode byte, shared by the tracer, the scan and the writer.
#pragma once

#include <cstdint>

// How an instruction finds its operand; illegal for the rows a processor does not decode.
enum class AddressMode : int16_t {
    illegal,
    implied,
    accumulator,
    immediate,
    zero_page,
    zero_page_x,
    zero_page_y,
    indirect_x,         // (zp,x)
    indirect_y,         // (zp),y
    zero_page_indirect, // (zp), 65C02
    relative,
    absolute,
    absolute_x,
    absolute_y,
    indirect,            // (abs)
    absolute_indirect_x, // (abs,x), 65C02
    zero_page_relative,  // zp,target of the 65C02 bit branches
};

// What the source writer must know of a decoded opcode beyond its instruction.
enum class OpcodeNote : int16_t {
    plain,
    unstable,    // its result depends on the chip: listed with a warning
    alternative, // assemblers give its instruction another opcode: written as bytes
};

struct OpcodeEntry {
    int16_t legal;              // 1 for every opcode that the processor decodes
    int16_t opcode;             // equal to the row index
    const char* mnemonic;       // lower case, "" when not decoded
    int16_t operand_bytes;      // 0, 1 or 2
    const char* operand_format; // template of the addressing mode
    AddressMode mode;
    int16_t flow_end; // 1 when execution never goes on after the instruction
    OpcodeNote note;
};

// The documented NMOS 6502: 151 opcodes.
extern const OpcodeEntry (&opcode_table)[256];
// The NMOS 6502 with its undocumented opcodes; the twelve that halt the chip stay illegal.
extern const OpcodeEntry (&opcode_table_6502x)[256];
// The WDC 65C02 with the bit instructions, WAI and STP; its reserved opcodes are illegal.
extern const OpcodeEntry (&opcode_table_65c02)[256];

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

// True for the eight conditional relative branches that every processor shares.
constexpr bool is_branch(uint8_t op)
{
    return (op & 0x1F) == 0x10;
}

// 1 when execution can never fall through the instruction op at address, given
// the previous opcode (an always-taken branch after a flag or load, RTS, RTI, JMP).
int ends_flow(uint16_t op, uint16_t prev, uint16_t address);

// The number of rows with legal set, for the tables' own checks.
constexpr int count_legal(const OpcodeEntry (&rows)[256])
{
    int n = 0;
    for (const OpcodeEntry& row : rows)
        n += row.legal;
    return n;
}

// True when every row holds its own opcode and every illegal row is a one-byte data byte.
constexpr bool rows_consistent(const OpcodeEntry (&rows)[256])
{
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry& row = rows[op];
        if (row.opcode != op || (row.legal == 0) != (row.mode == AddressMode::illegal))
            return false;
        if (row.legal == 0 && (row.operand_bytes != 0 || row.mnemonic[0] != '\0'))
            return false;
    }
    return true;
}
