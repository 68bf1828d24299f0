// The six source dialects that the verifying assembler reads, and what tells
// them apart: names, number and expression forms, forcing, output file form.
#pragma once

#include <string>

enum class SourceSyntax { kavo, ca65, tass64, acme, dasm, xa };

// How an instruction without a forcing prefix chooses between zero page and absolute.
enum class ZeroPageRule {
    known_value,      // zero page when the value is known where the line stands and fits a byte
    final_value,      // zero page when the value fits a byte after the passes settle
    ambiguous_forward // as known_value, but a forward name whose value fits a byte is an error
};

// How the assembler of a dialect writes its output file.
enum class OutputForm {
    stream,       // the bytes in the order they are assembled, nothing added
    address_image // lowest to highest address written, gaps filled with zero
};

struct SyntaxRules {
    SourceSyntax syntax;
    const char* name;               // as in --syntax
    bool names_ignore_case;         // symbol names compared without regard to letter case
    bool halves_bind_tight;         // < and > take only the next operand, not the rest of the expression
    bool leading_zeros_force;       // $00fb and names defined by it force absolute addressing
    bool labels_need_column_0;      // a label is the word that starts in column 0
    bool statements_split_by_colon; // a colon outside quotes separates statements
    bool has_star;                  // * names the current address
    ZeroPageRule zero_page_rule;
    OutputForm output_form;
    bool origin_required; // the first byte needs an origin line before it
};

// The rules of a dialect.
const SyntaxRules& syntax_rules(SourceSyntax syntax);
// The dialect of a --syntax name; false when the name is none of kavo, ca65, 64tass, acme, dasm, xa.
bool find_syntax(const std::string& name, SourceSyntax* syntax);
