// The names of one assembly: labels and equates with their values, where they
// were defined, and in which pass.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// Where a line stands: the index of its file in the assembly's file list and its number from 1.
struct SourcePlace {
    int file = -1;
    uint32_t line = 0;
};

struct Symbol {
    int64_t value = 0;
    bool known = false;          // the value could be computed when the name was defined
    bool force_absolute = false; // defined by a number with leading zeros (acme)
    int defined_pass = 0;        // the last pass that reached the definition
    SourcePlace place;
};

// Hashes names given as strings or as views alike.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
};

struct SymbolTable {
    std::unordered_map<std::string, Symbol, NameHash, std::equal_to<>> names;
    int pass = 0; // the pass under way, from 1
};

// The key of a name: itself, or in lower case where the dialect ignores case.
std::string symbol_key(std::string_view name, bool ignore_case);
// The symbol of a name, nullptr when the table has none.
const Symbol* find_symbol(const SymbolTable& table, std::string_view name, bool ignore_case);
