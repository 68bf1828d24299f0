// Name look-ups of the symbol table: one hash of the name, then the slots in turn.
#include "kavo/verify/symbol_table.h"

#include <cstring>

#include "kavo/verify/fresh_pages.h"

namespace {

// A name as the table keys it: in lower case where the dialect ignores case.
struct Key {
    // Points into buffer, into spill or at the caller's own characters, so it is good only while
    // those stay where they are; a copied Key would still point into the first one.
    std::string_view text;
    std::string spill; // for a long name in lower case
    char buffer[64];
};

void make_key(std::string_view name, bool ignore_case, Key* key)
{
    if (!ignore_case) {
        key->text = name;
        return;
    }
    char* out = key->buffer;
    // A name of exactly 64 characters still fits the buffer, since no terminator is stored.
    if (name.size() > sizeof key->buffer) {
        key->spill.assign(name);
        out = key->spill.data();
    }
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        out[i] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    key->text = std::string_view(out, name.size());
}

} // namespace

// Takes the same steps as a reader that hashes while it scans. Both must give equal results,
// because slots are matched by the stored hash before any name is compared.
uint32_t symbol_key_hash(std::string_view text)
{
    uint32_t hash = symbol_hash_start;
    for (char c : text)
        hash = symbol_hash_step(hash, c);
    return symbol_hash_end(hash);
}

namespace {

uint32_t hash_of(std::string_view text)
{
    return symbol_key_hash(text);
}

// True when the entry's name is key.
bool has_key(const SymbolTable& table, const SymbolEntry& entry, std::string_view key)
{
    // Equal lengths also mean that both names are kept in the same way, up to 8 characters in the
    // entry and longer ones in keys.
    if (entry.key_length != key.size())
        return false;
    const char* text =
        key.size() <= sizeof entry.short_key ? entry.short_key : table.keys.data() + entry.key_start;
    return std::memcmp(text, key.data(), key.size()) == 0;
}

// The slot of key: the one that holds it, or the free one where it would go.
size_t slot_of(const SymbolTable& table, std::string_view key, uint32_t hash)
{
    // The slot count is a power of two, so the mask wraps the index round. The table must have
    // slots, and a free one among them, or the search for an absent key would not end.
    size_t mask = table.slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        uint64_t slot = table.slots[i];
        if (slot == 0)
            return i;
        if (uint32_t(slot >> 32) == hash && has_key(table, table.entries[uint32_t(slot) - 1], key))
            return i;
    }
}

void grow(SymbolTable& table)
{
    std::vector<uint64_t> slots(table.slots.size() * 2, 0);
    size_t mask = slots.size() - 1;
    for (uint64_t slot : table.slots) {
        if (slot == 0)
            continue;
        // The slot carries its full hash, so no name is read again. Entries keep their indexes;
        // only the slots move.
        size_t i = size_t(slot >> 32) & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
    table.slots.swap(slots);
}

// The entry of a key, nullptr when the table has none.
const SymbolEntry* find_entry(const SymbolTable& table, std::string_view key)
{
    if (table.slots.empty())
        return nullptr;
    uint64_t slot = table.slots[slot_of(table, key, hash_of(key))];
    return slot == 0 ? nullptr : &table.entries[uint32_t(slot) - 1];
}

} // namespace

void reset_symbols(SymbolTable& table, size_t count)
{
    // The smallest power of two from 64 up that holds twice count: 100 names ask for 200 and get
    // 256 slots.
    size_t size = 64;
    while (size < count * 2)
        size *= 2;
    table.entries.clear();
    table.keys.clear();
    table.entries.reserve(count * 2); // room for the names of included files too
    // The entries the estimate asks for and an eighth more, for the names of the included files.
    prepare_pages(table.entries.data(), (count + count / 8) * sizeof(SymbolEntry));
    table.slots.clear();
    // With the capacity reserved first, the assign below fills this same block instead of moving
    // to another.
    table.slots.reserve(size);
    prepare_pages(table.slots.data(), size * sizeof(uint64_t));
    table.slots.assign(size, 0);
    table.pass = 0;
}

const Symbol* find_symbol(const SymbolTable& table, std::string_view name, bool ignore_case)
{
    const SymbolEntry* entry;
    if (ignore_case) {
        Key key;
        make_key(name, true, &key);
        entry = find_entry(table, key.text);
    } else {
        entry = find_entry(table, name);
    }
    // An entry that was removed, or only reserved, counts as no symbol.
    return entry && entry->present ? &entry->symbol : nullptr;
}

// The hash must be symbol_key_hash of this very key, already in lower case where case is ignored;
// neither is checked here.
const Symbol* find_symbol_key(const SymbolTable& table, std::string_view key, uint32_t hash)
{
    if (table.slots.empty())
        return nullptr;
    uint64_t slot = table.slots[slot_of(table, key, hash)];
    if (slot == 0)
        return nullptr;
    const SymbolEntry& entry = table.entries[uint32_t(slot) - 1];
    return entry.present ? &entry.symbol : nullptr;
}

uint32_t add_symbol(SymbolTable& table, std::string_view name, bool ignore_case)
{
    Key key;
    make_key(name, ignore_case, &key);
    return add_symbol_key(table, key.text, hash_of(key.text));
}

uint32_t add_symbol_key(SymbolTable& table, std::string_view key, uint32_t hash)
{
    // Keeps the slots at most half full: 64 slots take 32 names, and the 33rd doubles them. This
    // comes before slot_of because growing changes the slot positions.
    if (table.slots.empty() || (table.entries.size() + 1) * 2 > table.slots.size()) {
        if (table.slots.empty())
            table.slots.assign(64, 0);
        else
            grow(table);
    }
    size_t i = slot_of(table, key, hash);
    if (table.slots[i] == 0) {
        SymbolEntry& entry = table.entries.emplace_back();
        entry.key_length = uint32_t(key.size());
        if (key.size() <= sizeof entry.short_key) {
            std::memcpy(entry.short_key, key.data(), key.size());
        } else {
            // An offset rather than a pointer, as keys may move when it grows.
            entry.key_start = uint32_t(table.keys.size());
            table.keys.append(key);
        }
        // The size after adding is the index plus one, so the first entry stores 1 and a used slot
        // is never 0.
        table.slots[i] = uint64_t(hash) << 32 | uint32_t(table.entries.size());
    }
    uint32_t index = uint32_t(table.slots[i]) - 1;
    SymbolEntry& entry = table.entries[index];
    // A name already present keeps its symbol, so the caller can still see the earlier definition;
    // a removed or reserved one starts from defaults.
    if (!entry.present) {
        entry.present = true;
        entry.symbol = Symbol();
    }
    return index;
}

uint32_t reserve_symbol_key(SymbolTable& table, std::string_view key, uint32_t hash)
{
    if (!table.slots.empty()) {
        uint64_t slot = table.slots[slot_of(table, key, hash)];
        if (slot != 0)
            return uint32_t(slot) - 1;
    }
    uint32_t index = add_symbol_key(table, key, hash);
    // add_symbol_key marks the entry present, which is undone here so that look-ups find nothing
    // until the name is really added.
    table.entries[index].present = false;
    return index;
}

void remove_symbol(SymbolTable& table, std::string_view name, bool ignore_case)
{
    if (table.slots.empty())
        return;
    Key key;
    make_key(name, ignore_case, &key);
    uint64_t slot = table.slots[slot_of(table, key.text, hash_of(key.text))];
    // The slot stays filled: freeing it would cut off names that were placed further along past
    // it. The index stays valid too.
    if (slot != 0)
        table.entries[uint32_t(slot) - 1].present = false;
}

// The view points into the entry or into keys, so adding a name can leave it dangling.
std::string_view symbol_name(const SymbolTable& table, const SymbolEntry& entry)
{
    const char* text =
        entry.key_length <= sizeof entry.short_key ? entry.short_key : table.keys.data() + entry.key_start;
    return std::string_view(text, entry.key_length);
}
