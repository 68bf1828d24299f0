// The opcode of each mnemonic and addressing mode, read back from kavo's
// instruction table so that the assembler and the writer share one set.
#pragma once

#include <cstdint>
#include <string>

enum class AddressMode {
    implied,
    accumulator,
    immediate,
    zero_page,
    zero_page_x,
    zero_page_y,
    absolute,
    absolute_x,
    absolute_y,
    indirect_x,
    indirect_y,
    indirect,
    relative,
};

constexpr int address_mode_count = 13;

// The opcode rows of one mnemonic, -1 where the mode does not exist.
struct MnemonicModes {
    int16_t opcode[address_mode_count];
};

// The modes of a lower-case mnemonic; nullptr when it is not one.
const MnemonicModes* find_mnemonic(const std::string& lower_name);
// The number of operand bytes of a mode.
int mode_operand_bytes(AddressMode mode);
