// Name keys of the symbol table.
#include "kavo/verify/symbol_table.h"

#include <cctype>

std::string symbol_key(const std::string& name, bool ignore_case)
{
    if (!ignore_case)
        return name;
    std::string key = name;
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}
