// Names local to nested blocks, as xa's .( and .) make them: a name defined in
// a block is seen only inside it, every name of the blocks around it is seen
// there too, and no block may define a name that it sees already.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavo/verify/symbol_table.h"

// Stands in no name: in a symbol table key it parts a local name from the number of its scope.
constexpr char scope_mark = '\x01';

// The most blocks that xa keeps open at once.
constexpr size_t max_open_blocks = 15;

struct NameScopes {
    bool used = false;          // a block was opened in some pass: names are looked up through the blocks
    std::vector<uint32_t> open; // the serial numbers of the open blocks, the outermost first
    uint32_t next_serial = 1;   // of the next block opened in this pass (0 is the scope of the whole source)
    // The names used where no definition was seen yet, each with the depth of the scope that
    // waits for it (0 the whole source): a block that closes hands its waiting names outwards.
    std::unordered_map<std::string, size_t> waiting;
    std::string key; // the key of the last name looked up
};

// The key in the symbol table of a name local to the scope of the number (0: the whole source, whose
// names are their own keys), made in *buffer.
std::string_view local_key(std::string_view name, uint32_t scope, std::string* buffer);
// Starts a pass: no block open, none waiting.
void start_scopes(NameScopes& scopes);
// The key in the symbol table of a name defined in the block of the serial number (0: no block).
std::string_view scoped_key(NameScopes& scopes, std::string_view name, uint32_t serial);
// The name of a symbol table key, without the block that scoped_key adds.
std::string_view scoped_name(std::string_view key);
// The symbol a name stands for where it is used: the definition in the innermost open block that has
// one, else outside every block; nullptr when none. A use that no definition precedes is noted.
const Symbol* find_scoped(NameScopes& scopes, const SymbolTable& table, std::string_view name);
// Where a name is defined: the scope at the depth, which the caller checks with scope_conflict first.
uint32_t scoped_entry(NameScopes& scopes, SymbolTable& table, std::string_view name, size_t depth);
// Why the name cannot be defined at the depth, empty when it can: a definition that the open blocks see
// already, or a use outside the scope of the definition that came before it.
std::string scope_conflict(NameScopes& scopes, const SymbolTable& table, std::string_view name, size_t depth);
// Closes the innermost block: the names waiting in it wait in the block around it.
void close_scope(NameScopes& scopes);
