// The table of the six dialects.
#include "kavo/verify/source_syntax.h"

namespace {

// syntax, name, ignore case, halves tight, leading zeros, column 0, colon, star, zero page, output, origin
const SyntaxRules rules_table[] = {
    {SourceSyntax::kavo, "kavo", false, false, false, true, false, true, ZeroPageRule::ambiguous_forward,
     OutputForm::stream, false},
    {SourceSyntax::ca65, "ca65", false, true, false, false, false, true, ZeroPageRule::known_value,
     OutputForm::stream, false},
    {SourceSyntax::tass64, "64tass", true, false, false, false, false, true, ZeroPageRule::final_value,
     OutputForm::address_image, false},
    {SourceSyntax::acme, "acme", false, false, true, false, true, true, ZeroPageRule::known_value,
     OutputForm::address_image, true},
    {SourceSyntax::dasm, "dasm", false, true, false, true, false, true, ZeroPageRule::final_value,
     OutputForm::address_image, true},
    {SourceSyntax::xa, "xa", false, false, false, false, true, true, ZeroPageRule::known_value,
     OutputForm::stream, false},
};

} // namespace

const SyntaxRules& syntax_rules(SourceSyntax syntax)
{
    // The enumerator's value is the row number, so the rows of rules_table must stand in the order
    // of SourceSyntax: dasm is 4 and takes the fifth row.
    return rules_table[static_cast<int>(syntax)];
}

// Compares the spelling exactly, letter case included: "64tass" gives tass64, while "64TASS" or an
// empty name gives false. On false, *syntax keeps what the caller had in it.
bool find_syntax(const std::string& name, SourceSyntax* syntax)
{
    for (const SyntaxRules& rules : rules_table) {
        // The table's own name column is compared, so a row added there is found here too.
        if (name == rules.name) {
            *syntax = rules.syntax;
            return true;
        }
    }
    return false;
}
