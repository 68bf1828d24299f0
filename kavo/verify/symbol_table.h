// The names of one assembly: labels and equates with their values, where they
// were defined, and in which pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a line stands: the index of its file in the assembly's file list and its number from 1.
struct SourcePlace {
    int file = -1;
    uint32_t line = 0;
};

struct Symbol {
    int64_t value = 0;
    SourcePlace place;
    int16_t defined_pass = 0;    // the last pass that reached the definition
    bool known = false;          // the value could be computed when the name was defined
    bool force_absolute = false; // defined by a number with leading zeros (acme)
    bool opens_scope = false;    // a dasm label: the "name$" names after it are local to it
};

// One name of the table, found again by its index while others are added.
struct SymbolEntry {
    char short_key[8];      // the name when it is no longer, else empty
    uint32_t key_start = 0; // the name in SymbolTable::keys, in lower case where the dialect ignores case
    uint32_t key_length : 31 = 0;
    uint32_t present : 1 = 0; // 0 once removed; a later definition takes the entry again
    Symbol symbol;
};

// Open addressing over the entries: each slot holds the hash of its name in the
// high half and the entry's index plus one in the low half, 0 when free.
struct SymbolTable {
    std::vector<SymbolEntry> entries;
    std::string keys; // the names of all entries one after the other
    std::vector<uint64_t> slots;
    int pass = 0; // the pass under way, from 1
};

// Empties the table and makes room for about count names.
void reset_symbols(SymbolTable& table, size_t count);
// The symbol of a name, nullptr when the table has none; it stays valid until a name is added.
const Symbol* find_symbol(const SymbolTable& table, std::string_view name, bool ignore_case);
// The index of a name's entry, the entry added fresh when the table has none.
uint32_t add_symbol(SymbolTable& table, std::string_view name, bool ignore_case);
// The hash by which the table keeps a key (a name as the table keys it, in lower case where case is ignored).
uint32_t symbol_key_hash(std::string_view key);
// symbol_key_hash made a character at a time, for a reader that scans the key anyway: the start,
// each character in turn, then the end.
constexpr uint32_t symbol_hash_start = 2166136261u;
inline uint32_t symbol_hash_step(uint32_t hash, char c)
{
    return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}
inline uint32_t symbol_hash_end(uint32_t hash)
{
    // Names often differ in their last character only: mix it into the low bits that pick the slot.
    hash ^= hash >> 15;
    hash *= 0x2c1b3c6du;
    hash ^= hash >> 12;
    return hash;
}
// find_symbol for a key and its hash.
const Symbol* find_symbol_key(const SymbolTable& table, std::string_view key, uint32_t hash);
// add_symbol for a key and its hash.
uint32_t add_symbol_key(SymbolTable& table, std::string_view key, uint32_t hash);
// The index of a key's entry; an entry added for it, not yet present, when the table has none.
uint32_t reserve_symbol_key(SymbolTable& table, std::string_view key, uint32_t hash);
// The name of an entry as the table keys it (in lower case where the dialect ignores case).
std::string_view symbol_name(const SymbolTable& table, const SymbolEntry& entry);
// Takes a name out of the table.
void remove_symbol(SymbolTable& table, std::string_view name, bool ignore_case);
