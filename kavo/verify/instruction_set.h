// The opcode of each mnemonic and addressing mode, read back from kavo's
// instruction table so that the assembler and the writer share one set.
#pragma once

#include <cstdint>
#include <string_view>

#include "kavo/model/opcode_table.h"

constexpr int address_mode_count = static_cast<int>(AddressMode::zero_page_relative) + 1;

// The opcode rows of one mnemonic, -1 where the mode does not exist.
struct MnemonicModes {
    int16_t opcode[address_mode_count];
};

// The modes of a mnemonic in the instruction table (the documented 6502 when
// nullptr), in any letter case; nullptr when it is not one.
const MnemonicModes* find_mnemonic(std::string_view name, const OpcodeEntry* table = nullptr);
// The number of operand bytes of a mode.
inline int mode_operand_bytes(AddressMode mode)
{
    switch (mode) {
    case AddressMode::illegal:
    case AddressMode::implied:
    case AddressMode::accumulator:
        return 0;
    case AddressMode::absolute:
    case AddressMode::absolute_x:
    case AddressMode::absolute_y:
    case AddressMode::indirect:
    case AddressMode::absolute_indirect_x:
    case AddressMode::zero_page_relative:
        return 2;
    default:
        return 1;
    }
}
