// Expressions of the four dialects: numbers, characters, names, the current
// address, + - * / with parentheses and the < > halves, each with the
// precedence and the size rules of its assembler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kavo/verify/name_chars.h"
#include "kavo/verify/name_scopes.h"
#include "kavo/verify/source_syntax.h"
#include "kavo/verify/symbol_table.h"

// How character constants and strings become bytes.
struct CharMap {
    uint8_t code[256];
    bool defined[256];
};

struct ExprValue {
    int64_t value = 0;
    bool known = false;          // every name in it has a value
    bool forward = false;        // a name in it is defined later than this line
    bool byte_sized = false;     // the result of a < or > half
    bool force_absolute = false; // a number with leading zeros, or a name defined by one (acme)
    std::string_view first_name; // the first name it uses, for messages; points into the text
};

struct ExpressionContext {
    const SyntaxRules* rules = nullptr;
    const SymbolTable* symbols = nullptr;
    NameScopes* scopes = nullptr; // names looked up through xa's open blocks; nullptr: the table alone
    const CharMap* chars = nullptr;
    int64_t pc = 0;
    bool pc_known = false;
    bool final_pass = false; // undefined names are errors only then
    uint32_t subroutine = 0;   // dasm: the scope of the ".name" local names
    uint32_t dollar_scope = 0; // dasm: the scope of the "name$" local names
    std::string key;           // dasm: the key of the last local name looked up
    std::string error;       // the first problem found
    int depth = 0;           // of the parentheses, signs and halves under way
};

// Reads an expression from text at pos, leaving pos at the first character that
// cannot continue it; false with context.error set when it cannot be read.
bool parse_expression(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result);
// Fills map so that every character stands for itself.
void identity_char_map(CharMap* map);
