// Name keys and look-ups of the symbol table.
#include "kavo/verify/symbol_table.h"

#include <cctype>

std::string symbol_key(std::string_view name, bool ignore_case)
{
    std::string key(name);
    if (ignore_case) {
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

const Symbol* find_symbol(const SymbolTable& table, std::string_view name, bool ignore_case)
{
    auto place = ignore_case ? table.names.find(symbol_key(name, true)) : table.names.find(name);
    return place == table.names.end() ? nullptr : &place->second;
}
