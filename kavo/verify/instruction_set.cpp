// Mnemonic and mode to opcode, built once from the 256 rows of the instruction table.
#include "kavo/verify/instruction_set.h"

#include <cstring>
#include <unordered_map>

#include "kavo/model/opcode_table.h"

namespace {

// The mode of one documented row, from its operand template and length.
AddressMode row_mode(const OpcodeEntry& row)
{
    const char* format = row.operand_format;
    if (row.operand_bytes == 0)
        return std::strcmp(format, "a") == 0 ? AddressMode::accumulator : AddressMode::implied;
    if (std::strcmp(format, "#$%02x") == 0)
        return AddressMode::immediate;
    if (std::strcmp(format, "(%s,x)") == 0)
        return AddressMode::indirect_x;
    if (std::strcmp(format, "(%s),y") == 0)
        return AddressMode::indirect_y;
    if (std::strcmp(format, "(%s)") == 0)
        return AddressMode::indirect;
    bool wide = row.operand_bytes == 2;
    if (std::strcmp(format, "%s,x") == 0)
        return wide ? AddressMode::absolute_x : AddressMode::zero_page_x;
    if (std::strcmp(format, "%s,y") == 0)
        return wide ? AddressMode::absolute_y : AddressMode::zero_page_y;
    if (!wide && is_branch(uint8_t(row.opcode)))
        return AddressMode::relative;
    return wide ? AddressMode::absolute : AddressMode::zero_page;
}

std::unordered_map<std::string, MnemonicModes> build_modes()
{
    std::unordered_map<std::string, MnemonicModes> modes;
    for (const OpcodeEntry& row : opcode_table) {
        if (!row.legal)
            continue;
        auto [place, added] = modes.try_emplace(row.mnemonic);
        if (added) {
            for (int16_t& opcode : place->second.opcode)
                opcode = -1;
        }
        place->second.opcode[static_cast<int>(row_mode(row))] = row.opcode;
    }
    return modes;
}

} // namespace

const MnemonicModes* find_mnemonic(const std::string& lower_name)
{
    static const std::unordered_map<std::string, MnemonicModes> modes = build_modes();
    auto place = modes.find(lower_name);
    return place == modes.end() ? nullptr : &place->second;
}

int mode_operand_bytes(AddressMode mode)
{
    switch (mode) {
    case AddressMode::implied:
    case AddressMode::accumulator:
        return 0;
    case AddressMode::absolute:
    case AddressMode::absolute_x:
    case AddressMode::absolute_y:
    case AddressMode::indirect:
        return 2;
    default:
        return 1;
    }
}
