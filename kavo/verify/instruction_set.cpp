// Mnemonic and mode to opcode, built once from the 256 rows of the instruction table.
#include "kavo/verify/instruction_set.h"

#include <unordered_map>

namespace {

std::unordered_map<std::string, MnemonicModes> build_modes(const OpcodeEntry (&table)[256])
{
    std::unordered_map<std::string, MnemonicModes> modes;
    for (const OpcodeEntry& row : table) {
        if (!row.legal || row.mode == AddressMode::illegal)
            continue;
        auto [place, added] = modes.try_emplace(row.mnemonic);
        if (added) {
            for (int16_t& opcode : place->second.opcode)
                opcode = -1;
        }
        place->second.opcode[static_cast<int>(row.mode)] = row.opcode;
    }
    return modes;
}

} // namespace

const MnemonicModes* find_mnemonic(const std::string& lower_name)
{
    static const std::unordered_map<std::string, MnemonicModes> modes = build_modes(opcode_table);
    auto place = modes.find(lower_name);
    return place == modes.end() ? nullptr : &place->second;
}

int mode_operand_bytes(AddressMode mode)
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
