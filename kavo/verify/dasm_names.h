// dasm's local names: ".name" belongs to the subroutine under way (each
// SUBROUTINE opens a new one), "name$" to the lines since the last label. The
// symbol table keeps a local name under the name, a mark that no name holds
// and the number of its scope, so that the same name in two scopes is two
// entries, and a name used outside its scope is not found (scoped_name gives
// the name of such a key). Every reader that
// looks a dasm name up or defines one must go through dasm_key (the short
// route leaves lines with such names to the general reader), and every dasm
// label through define_label, which counts it for the "name$" scopes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The kinds of name in a dasm source.
enum class DasmName {
    global,     // seen everywhere
    subroutine, // ".name": local to the subroutine
    dollar      // "name$" or "1$": local to the lines since the last label
};

// What kind of name a dasm name is.
inline DasmName dasm_name_kind(std::string_view name)
{
    if (name.size() > 1 && name[0] == '.')
        return DasmName::subroutine;
    if (name.size() > 1 && name.back() == '$')
        return DasmName::dollar;
    return DasmName::global;
}

// The key of a dasm name in the symbol table, in *buffer when it is local; a global name is its own key.
std::string_view dasm_key(std::string_view name, uint32_t subroutine, uint32_t dollar_scope,
                          std::string* buffer);
// The length of a name ending in '$' at pos ("1$", "loop$"), 0 when there is none.
size_t dasm_dollar_name_length(std::string_view text, size_t pos);
