// Mnemonic and mode to opcode, built once from the 256 rows of the instruction table.
#include "kavo/verify/instruction_set.h"

namespace {

constexpr int letter_keys = 26 * 26 * 26;

// Mnemonics by their three letters: the index into the rows, or -1.
struct MnemonicIndex {
    int16_t by_letters[letter_keys];
    MnemonicModes modes[64];
    int count = 0;
};

// The key of three letters in any case, -1 for anything else.
int letters_key(std::string_view name)
{
    if (name.size() != 3)
        return -1;
    int key = 0;
    for (char c : name) {
        int letter = (c | 0x20) - 'a';
        if (letter < 0 || letter >= 26)
            return -1;
        key = key * 26 + letter;
    }
    return key;
}

MnemonicIndex* build_index(const OpcodeEntry (&table)[256])
{
    static MnemonicIndex index;
    for (int16_t& slot : index.by_letters)
        slot = -1;
    for (const OpcodeEntry& row : table) {
        if (!row.legal || row.mode == AddressMode::illegal)
            continue;
        int key = letters_key(row.mnemonic);
        if (key < 0)
            continue;
        if (index.by_letters[key] < 0) {
            index.by_letters[key] = int16_t(index.count);
            for (int16_t& opcode : index.modes[index.count].opcode)
                opcode = -1;
            ++index.count;
        }
        index.modes[index.by_letters[key]].opcode[static_cast<int>(row.mode)] = row.opcode;
    }
    return &index;
}

} // namespace

const MnemonicModes* find_mnemonic(std::string_view name)
{
    static const MnemonicIndex* index = build_index(opcode_table);
    int key = letters_key(name);
    if (key < 0 || index->by_letters[key] < 0)
        return nullptr;
    return &index->modes[index->by_letters[key]];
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
