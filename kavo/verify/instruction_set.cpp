// Mnemonic and mode to opcode, built once from the 256 rows of the instruction table.
#include "kavo/verify/instruction_set.h"

#include <cctype>
#include <string>
#include <unordered_map>

#include "kavo/verify/fresh_pages.h"

namespace {

constexpr int letter_keys = 32 * 32 * 32; // five bits a letter

// Mnemonics of one table: three-letter names by their letters, the others
// (the 65C02's bbr0 and the like) by name; each gives an index into modes.
struct MnemonicIndex {
    // The fields that are set when an index is made stand together: an index
    // never built touches a page of its own and no more.
    const OpcodeEntry* table = nullptr;
    int count = 0;
    std::unordered_map<std::string, int16_t> by_name;
    int8_t by_letters[letter_keys];
    MnemonicModes modes[128];
};

// The key of three letters in any case, -1 for anything else.
int letters_key(std::string_view name)
{
    if (name.size() != 3)
        return -1;
    for (char c : name) {
        if (unsigned((static_cast<unsigned char>(c) | 0x20u) - 'a') >= 26)
            return -1;
    }
    return mnemonic_letters_key(name[0], name[1], name[2]);
}

std::string lower_name(std::string_view name)
{
    std::string text(name);
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void build_index(MnemonicIndex& index, const OpcodeEntry* table)
{
    index.table = table;
    prepare_pages(index.by_letters, sizeof index.by_letters);
    for (int8_t& slot : index.by_letters)
        slot = -1;
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry& row = table[op];
        // An alternative opcode is written as bytes: assemblers give its instruction another one.
        if (!row.legal || row.mode == AddressMode::illegal || row.note == OpcodeNote::alternative ||
            index.count >= 128)
            continue;
        int key = letters_key(row.mnemonic);
        int16_t spare = -1;
        int16_t* slot = &spare;
        if (key < 0) {
            auto [place, added] = index.by_name.try_emplace(std::string(row.mnemonic), int16_t(-1));
            slot = &place->second;
        } else if (index.by_letters[key] >= 0) {
            spare = index.by_letters[key];
        }
        if (*slot < 0) {
            *slot = int16_t(index.count);
            if (key >= 0)
                index.by_letters[key] = int8_t(index.count);
            for (int16_t& opcode : index.modes[index.count].opcode)
                opcode = -1;
            ++index.count;
        }
        int16_t& opcode = index.modes[*slot].opcode[static_cast<int>(row.mode)];
        if (opcode < 0)
            opcode = row.opcode; // the first of several rows of one mode
    }
}

// The index of table among indexes, built on first use.
const MnemonicIndex& index_for(MnemonicIndex (&indexes)[4], const OpcodeEntry* table)
{
    for (MnemonicIndex& index : indexes) {
        if (index.table == table)
            return index;
        if (!index.table) {
            build_index(index, table);
            return index;
        }
    }
    static MnemonicIndex spare;
    build_index(spare, table);
    return spare;
}

// The index of a table, the one asked for last found first.
const MnemonicIndex& index_of(const OpcodeEntry* table)
{
    static MnemonicIndex indexes[4];
    static const MnemonicIndex* last = nullptr;
    if (last && last->table == table)
        return *last;
    last = &index_for(indexes, table);
    return *last;
}

} // namespace

const MnemonicModes* find_mnemonic(std::string_view name, const OpcodeEntry* table)
{
    int key = letters_key(name);
    if (key < 0 && (name.size() < 2 || name.size() > 5))
        return nullptr;
    const MnemonicIndex& index = index_of(table ? table : opcode_table);
    int16_t slot = -1;
    if (key >= 0) {
        slot = index.by_letters[key];
    } else if (name.size() >= 2 && name.size() <= 5 && !index.by_name.empty()) {
        auto place = index.by_name.find(lower_name(name));
        if (place != index.by_name.end())
            slot = place->second;
    }
    return slot < 0 ? nullptr : &index.modes[slot];
}

MnemonicLookup mnemonic_lookup(const OpcodeEntry* table)
{
    const MnemonicIndex& index = index_of(table ? table : opcode_table);
    return MnemonicLookup{index.by_letters, index.modes, !index.by_name.empty()};
}
