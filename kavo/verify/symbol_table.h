// The names of one assembly: labels and equates with their values, where they
// were defined, and in which pass.
#pragma once

#include <cstdint>
#include <string>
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

struct SymbolTable {
    std::unordered_map<std::string, Symbol> names;
    int pass = 0; // the pass under way, from 1
};

// The key of a name: itself, or in lower case where the dialect ignores case.
std::string symbol_key(const std::string& name, bool ignore_case);
