// Which characters start and continue a name in each dialect, as tables that
// the compiler builds.
#pragma once

#include <string_view>

#include "kavo/verify/source_syntax.h"

namespace name_chars_detail {

// Which characters start and continue names, per dialect.
struct NameChars {
    bool start[256];
    bool next[256];
};

constexpr bool is_letter(unsigned u)
{
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

constexpr bool name_start_of(SourceSyntax syntax, unsigned u)
{
    if (is_letter(u) || u == '_')
        return true;
    switch (syntax) {
    case SourceSyntax::kavo:
        for (char c : std::string_view(".@?!&[]{}|~^`")) {
            if (u == static_cast<unsigned char>(c))
                return true;
        }
        return u >= 0x80;
    case SourceSyntax::acme:
        return u == '.' || u == '@' || u >= 0x80;
    case SourceSyntax::dasm:
        return u == '.'; // a local label
    default:
        return false;
    }
}

constexpr bool name_next_of(SourceSyntax syntax, unsigned u)
{
    if (u >= '0' && u <= '9')
        return true;
    if (syntax == SourceSyntax::kavo)
        return name_start_of(syntax, u) || u == '$' || u == '%';
    if (syntax == SourceSyntax::acme)
        return is_letter(u) || u == '_' || u >= 0x80;
    if (syntax == SourceSyntax::dasm)
        return is_letter(u) || u == '_'; // a dot after a name starts a size: "lda.z"
    return name_start_of(syntax, u);
}

constexpr NameChars name_table(SourceSyntax syntax)
{
    NameChars table{};
    for (unsigned c = 1; c < 256; ++c) {
        table.start[c] = name_start_of(syntax, c);
        table.next[c] = name_next_of(syntax, c);
    }
    return table;
}

inline constexpr NameChars name_tables[6] = {name_table(SourceSyntax::kavo),   name_table(SourceSyntax::ca65),
                                             name_table(SourceSyntax::tass64), name_table(SourceSyntax::acme),
                                             name_table(SourceSyntax::dasm),   name_table(SourceSyntax::xa)};

} // namespace name_chars_detail

// True for a character that may start a name in the dialect.
inline bool is_name_start(const SyntaxRules& rules, char c)
{
    return name_chars_detail::name_tables[static_cast<int>(rules.syntax)]
        .start[static_cast<unsigned char>(c)];
}

// True for a character that may continue a name in the dialect.
inline bool is_name_char(const SyntaxRules& rules, char c)
{
    return name_chars_detail::name_tables[static_cast<int>(rules.syntax)].next[static_cast<unsigned char>(c)];
}
