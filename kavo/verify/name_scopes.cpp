// Names local to xa's blocks: each block of a pass has a serial number, and a
// name defined in it is kept under the name and that number, so that the
// same name in two blocks are two entries of one symbol table.
#include "kavo/verify/name_scopes.h"

void start_scopes(NameScopes& scopes)
{
    scopes.open.clear();
    scopes.next_serial = 1;
    scopes.waiting.clear();
}

std::string_view local_key(std::string_view name, uint32_t scope, std::string* buffer)
{
    if (scope == 0)
        return name;
    buffer->assign(name);
    *buffer += scope_mark;
    *buffer += std::to_string(scope);
    return *buffer;
}

std::string_view scoped_key(NameScopes& scopes, std::string_view name, uint32_t serial)
{
    return local_key(name, serial, &scopes.key);
}

std::string_view scoped_name(std::string_view key)
{
    return key.substr(0, key.find(scope_mark));
}

namespace {

// The serial number of the scope at a depth: 0 for the whole source, else its open block.
uint32_t serial_at(const NameScopes& scopes, size_t depth)
{
    return depth == 0 ? 0 : scopes.open[depth - 1];
}

} // namespace

const Symbol* find_scoped(NameScopes& scopes, const SymbolTable& table, std::string_view name)
{
    const Symbol* bound = nullptr;
    bool seen_before = false; // a definition seen earlier in this pass
    for (size_t depth = scopes.open.size() + 1; depth-- > 0;) {
        const Symbol* symbol = find_symbol(table, scoped_key(scopes, name, serial_at(scopes, depth)), false);
        if (!symbol || symbol->defined_pass == 0)
            continue;
        seen_before = seen_before || symbol->defined_pass == table.pass;
        if (!bound)
            bound = symbol;
    }
    if (!seen_before)
        scopes.waiting.emplace(std::string(name), scopes.open.size());
    return bound;
}

uint32_t scoped_entry(NameScopes& scopes, SymbolTable& table, std::string_view name, size_t depth)
{
    scopes.waiting.erase(std::string(name));
    return add_symbol(table, scoped_key(scopes, name, serial_at(scopes, depth)), false);
}

std::string scope_conflict(NameScopes& scopes, const SymbolTable& table, std::string_view name, size_t depth)
{
    for (size_t d = 0; d <= scopes.open.size(); ++d) {
        if (d == depth)
            continue; // a second definition in the same scope is told as such
        const Symbol* symbol = find_symbol(table, scoped_key(scopes, name, serial_at(scopes, d)), false);
        if (symbol && symbol->defined_pass == table.pass)
            return "name " + std::string(name) + " is defined already where this block sees it";
    }
    auto waiting = scopes.waiting.find(std::string(name));
    if (waiting != scopes.waiting.end() && waiting->second < depth)
        return "name " + std::string(name) +
               " is used before outside this block, where xa takes it for a name of the outer scope";
    return "";
}

void close_scope(NameScopes& scopes)
{
    size_t depth = scopes.open.size();
    for (auto& waiting : scopes.waiting) {
        if (waiting.second == depth)
            waiting.second = depth - 1;
    }
    scopes.open.pop_back();
}
