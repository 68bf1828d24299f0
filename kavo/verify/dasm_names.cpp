// The keys of dasm's local names in the symbol table.
#include "kavo/verify/dasm_names.h"

#include "kavo/verify/name_scopes.h"
#include "kavo/verify/text_scan.h"

std::string_view dasm_key(std::string_view name, uint32_t subroutine, uint32_t dollar_scope, std::string* buffer)
{
    DasmName kind = dasm_name_kind(name);
    // Scope 0: a global name, and the lines before the first SUBROUTINE or label.
    uint32_t scope = kind == DasmName::subroutine ? subroutine : kind == DasmName::dollar ? dollar_scope : 0;
    return local_key(name, scope, buffer);
}

size_t dasm_dollar_name_length(std::string_view text, size_t pos)
{
    size_t end = pos;
    while (end < text.size() && is_word_char(text[end]))
        ++end;
    return end > pos && end < text.size() && text[end] == '$' ? end + 1 - pos : 0;
}
