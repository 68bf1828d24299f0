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
// The three-letter mnemonics of a table, found by their letters packed into an index.
struct MnemonicLookup {
    const int8_t* slots; // by mnemonic_letters_key: the index into modes, -1 for none
    const MnemonicModes* modes;
    bool has_longer_names; // the table has mnemonics of other lengths (the 65C02's bbr0 ...)
};

// The index of three letters in any case: five bits of each.
inline int mnemonic_letters_key(char first, char second, char third)
{
    return (first & 31) << 10 | (second & 31) << 5 | (third & 31);
}
// The look-up of the three-letter mnemonics of a table (the documented 6502 when nullptr).
MnemonicLookup mnemonic_lookup(const OpcodeEntry* table);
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
