// Recursive descent over one expression; the halves bind tightly in ca65 and
// take the whole rest of the expression in the other dialects; xa has its
// shifts, comparisons and logical operators too.
#include "kavo/verify/expression.h"

#include "kavo/verify/dasm_names.h"
#include "kavo/verify/text_scan.h"

#include <cctype>
#include <cstring>

namespace {

// Parentheses, signs and halves nested deeper than this are refused, before the descent runs out of stack.
constexpr int max_depth = 200;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The arithmetic of values: 64 bits that wrap, as they do in two's complement.
int64_t wrapped_sum(int64_t a, int64_t b)
{
    // Signed overflow is undefined in C++, while unsigned arithmetic wraps, so the work is done in
    // uint64_t and the bits are turned back into a signed number.
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t wrapped_difference(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) - uint64_t(b));
}
int64_t wrapped_product(int64_t a, int64_t b)
{
    return int64_t(uint64_t(a) * uint64_t(b));
}
// Truncates toward zero, so -7 / 2 gives -3. The divisor must not be zero; both callers test for
// that first.
int64_t wrapped_quotient(int64_t a, int64_t b)
{
    // The smallest int64_t divided by -1 has no signed 64-bit result and may trap, so division by
    // -1 becomes a wrapping negation.
    return b == -1 ? wrapped_difference(0, a) : a / b;
}

// Counts one level of nesting while it lives.
struct Nesting {
    // The depth is raised before the caller compares it with max_depth, and the destructor lowers
    // it again on every return path, including the early ones after an error.
    explicit Nesting(ExpressionContext& context) : context(context) { ++context.depth; }
    ~Nesting() { --context.depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ExpressionContext& context;
};

// Records an error and returns false, so a caller can report and give up in one statement. For
// "1/0" with pos on the slash the text is "division by zero at '/0'".
bool fail(ExpressionContext& context, std::string_view text, size_t pos, const char* what)
{
    // The first error wins: a later one, met while the descent unwinds, must not hide the place
    // where reading really stopped.
    if (context.error.empty()) {
        std::string rest = pos < text.size() ? std::string(text.substr(pos)) : "";
        context.error = rest.empty() ? std::string(what) + " at the end of the line"
                                     : std::string(what) + " at '" + rest + "'";
    }
    return false;
}

// Joins the flags of two operands of a binary operator.
ExprValue combine(const ExprValue& left, const ExprValue& right, int64_t value)
{
    // byte_sized is not taken from either operand: the sum of two byte halves may exceed a byte,
    // as in $FF + $FF = $1FE.
    ExprValue result;
    result.value = value;
    result.known = left.known && right.known;
    result.forward = left.forward || right.forward;
    result.force_absolute = left.force_absolute || right.force_absolute;
    // The leftmost name of the expression survives, since operands are joined from left to right.
    result.first_name = left.first_name.empty() ? right.first_name : left.first_name;
    return result;
}

// Takes the low byte for '<' and the next byte for any other half: $1234 gives $34 and $12, and -2
// gives $FE and $FF. The known and forward flags and the first name come along from the operand.
ExprValue half_of(const ExprValue& operand, char half)
{
    ExprValue result = operand;
    result.value = half == '<' ? (operand.value & 0xFF) : ((operand.value >> 8) & 0xFF);
    result.byte_sized = true;
    // A half fits in one byte, so a wide spelling of the operand, such as $0012, no longer
    // matters.
    result.force_absolute = false;
    return result;
}

// Declared early because parentheses and pseudo functions lead from the bottom of the descent back
// to its top.
bool parse_loose(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result);

// Expects pos on a digit or a base prefix, as parse_unary has checked. On success pos stands just
// after the last digit.
bool parse_number(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    char c = text[pos];
    int base = 10;
    size_t first = pos;
    if (c == '$') {
        base = 16;
        first = ++pos;
    } else if (c == '%') {
        base = 2;
        first = ++pos;
    } else if (c == '&') {
        base = 8; // xa's octal
        first = ++pos;
    } else if (c == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
               (context.rules->syntax == SourceSyntax::acme || context.rules->syntax == SourceSyntax::dasm)) {
        base = 16;
        pos += 2;
        first = pos;
    } else if (c == '0' && context.rules->syntax == SourceSyntax::dasm) {
        // Here first stays on the leading zero, which counts as a digit, so a plain "0" is still a
        // valid number.
        base = 8; // dasm reads a number with a leading zero as octal
    }
    int64_t value = 0;
    while (pos < text.size()) {
        char d = text[pos];
        bool digit = base == 16  ? hex_digit_value(d) >= 0
                     : base == 2 ? (d == '0' || d == '1')
                     : base == 8 ? (d >= '0' && d <= '7')
                                 : is_digit(d);
        if (!digit)
            break;
        value = value * base + (base == 16 ? hex_digit_value(d) : d - '0');
        // Tested after each digit, so value is at most $FFFFFFFF before the next multiplication
        // and a long row of digits cannot overflow 64 bits.
        if (value > 0xFFFFFFFFll)
            return fail(context, text, first, "number too large");
        ++pos;
    }
    if (pos == first)
        return fail(context, text, first, "digits expected");
    // A number that runs straight into a name character is refused as a whole, instead of ending
    // early and leaving the rest to the caller.
    if (pos < text.size() && is_name_char(*context.rules, text[pos]))
        return fail(context, text, first, "cannot read the number");
    result->value = value;
    result->known = true;
    // Leading zeros are part of the count: $0012 has four digits and forces absolute, although its
    // value equals that of $12, which has two and does not.
    size_t digits = pos - first;
    result->force_absolute =
        context.rules->leading_zeros_force && ((base == 16 && digits > 2) || (base == 2 && digits > 8));
    return true;
}

bool parse_character(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    char quote = text[pos];
    bool lone = quote == '\'' && context.rules->syntax == SourceSyntax::dasm; // dasm's 'c has no closing quote
    // The length is checked before the character is read: the lone form needs one character after
    // the quote, the other form needs a second one that equals the opening quote.
    if (pos + 1 >= text.size() || (!lone && (pos + 2 >= text.size() || text[pos + 2] != quote)))
        return fail(context, text, pos, "cannot read the character constant");
    // Plain char may be signed, and a character from $80 up would then index the two tables of the
    // map with a negative number.
    unsigned char c = static_cast<unsigned char>(text[pos + 1]);
    if (!context.chars->defined[c])
        return fail(context, text, pos, "character not in the encoding");
    result->value = context.chars->code[c];
    result->known = true;
    pos += lone ? 2 : 3;
    return true;
}

bool parse_name(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    size_t first = pos;
    // The first character is taken untested because the caller has already accepted it; in dasm it
    // may be a digit, as in "1$".
    ++pos;
    while (pos < text.size() && is_name_char(*context.rules, text[pos]))
        ++pos;
    std::string_view key = text.substr(first, pos - first);
    if (context.rules->syntax == SourceSyntax::dasm) {
        if (key == ".") {
            // dasm's other name of the current address
            if (!context.pc_known)
                return fail(context, text, first, "the current address is not set");
            result->value = context.pc;
            result->known = true;
            return true;
        }
        if (pos < text.size() && text[pos] == '$')
            ++pos; // a local name "name$"
        key = dasm_key(text.substr(first, pos - first), context.subroutine, context.dollar_scope, &context.key);
    }
    std::string_view name = text.substr(first, pos - first);
    // Set before the lookup, so a name that is still undefined is reported in the result too.
    result->first_name = name;
    // With scopes the lookup gets the name as written; without them it gets the key, which differs
    // from the name in dasm.
    const Symbol* found = context.scopes ? find_scoped(*context.scopes, *context.symbols, name)
                                         : find_symbol(*context.symbols, key, context.rules->names_ignore_case);
    // A symbol whose defined_pass is 0 counts as undefined. Before the final pass that is no
    // error: the parse succeeds with an unknown forward value, so that the rest of the expression
    // can still be read.
    if (!found || found->defined_pass == 0) {
        if (context.final_pass) {
            if (context.error.empty())
                context.error = "undefined name " + std::string(name);
            return false;
        }
        result->known = false;
        result->forward = true;
        return true;
    }
    const Symbol& symbol = *found;
    result->value = symbol.value;
    result->known = symbol.known;
    // A value left from an earlier pass still counts as forward: in pass 2 a symbol with
    // defined_pass 1 is one whose definition has not been reached again yet.
    result->forward = symbol.defined_pass < context.symbols->pass || !symbol.known;
    result->force_absolute = symbol.force_absolute;
    if (context.final_pass && !symbol.known) {
        if (context.error.empty())
            context.error = "the value of " + std::string(name) + " cannot be computed";
        return false;
    }
    return true;
}

// ca65's .lobyte(expression) and .hibyte(expression).
bool parse_pseudo_function(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    size_t first = pos;
    ++pos;
    while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos])))
        ++pos;
    std::string name(text.substr(first, pos - first));
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // The name was lowered first, so .LOBYTE($1234) works as well and gives $34; zero marks a
    // function that is not one of the two.
    char half = name == ".lobyte" ? '<' : name == ".hibyte" ? '>' : 0;
    if (!half)
        return fail(context, text, first, "unknown function");
    skip_blanks(text, pos);
    if (pos >= text.size() || text[pos] != '(')
        return fail(context, text, pos, "( expected");
    ++pos;
    ExprValue inner;
    if (!parse_loose(context, text, pos, &inner))
        return false;
    skip_blanks(text, pos);
    if (pos >= text.size() || text[pos] != ')')
        return fail(context, text, pos, ") expected");
    ++pos;
    *result = half_of(inner, half);
    return true;
}

// Reads one operand with its prefixes, the tightest level of the grammar. The order of the tests
// matters, because several characters mean different things in different dialects and positions.
bool parse_unary(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    Nesting nesting(context);
    if (context.depth > max_depth)
        return fail(context, text, pos, "the expression nests too deep");
    skip_blanks(text, pos);
    if (pos >= text.size())
        return fail(context, text, pos, "value expected");
    char c = text[pos];
    bool xa = context.rules->syntax == SourceSyntax::xa;
    if (c == '-' || (c == '+' && !xa)) { // xa has no plus sign
        ++pos;
        // The sign applies to the next operand alone, so -2*3 is (-2)*3, and signs may be stacked.
        if (!parse_unary(context, text, pos, result))
            return false;
        if (c == '-')
            result->value = wrapped_difference(0, result->value);
        // The negative of a byte half is no longer a byte: -<$1234 is -$34.
        result->byte_sized = false;
        return true;
    }
    if ((c == '<' || c == '>') && context.rules->halves_bind_tight) {
        ++pos;
        ExprValue operand;
        // Just one operand is taken: <$12FF+1 is $FF+1 = $100 here, while the loose reading in
        // parse_loose gives the low byte of $1300, which is 0.
        if (!parse_unary(context, text, pos, &operand))
            return false;
        *result = half_of(operand, c);
        return true;
    }
    bool dasm = context.rules->syntax == SourceSyntax::dasm;
    if (c == '(' || (c == '[' && dasm)) {
        // dasm also groups with [ ], which cannot be read as an indirect operand.
        char close = c == '(' ? ')' : ']';
        ++pos;
        // Parentheses restart the whole grammar, so the loose dialects can end a half early:
        // (<$12FF)+1 is $100. The flags of the inner value pass through unchanged.
        if (!parse_loose(context, text, pos, result))
            return false;
        skip_blanks(text, pos);
        if (pos >= text.size() || text[pos] != close)
            return fail(context, text, pos, close == ')' ? ") expected" : "] expected");
        ++pos;
        return true;
    }
    if ((c == '~' || c == '!') && dasm) {
        ++pos;
        if (!parse_unary(context, text, pos, result))
            return false;
        // The complement covers all 64 bits, so ~5 is -6 and not a masked byte or word; '!' gives
        // 1 for zero and 0 for other values.
        result->value = c == '~' ? ~result->value : result->value == 0;
        result->byte_sized = false;
        return true;
    }
    // Must come before the test for numbers, which would read the 1 and leave the '$' behind.
    if (dasm && is_digit(c) && dasm_dollar_name_length(text, pos) > 0)
        return parse_name(context, text, pos, result); // dasm's "1$"
    // A '%' where an operand is due starts a binary number; dasm's remainder is met in
    // parse_operators, after a left operand. So %101 % %10 is 5 % 2 = 1.
    if (c == '$' || c == '%' || is_digit(c) || (c == '&' && xa))
        return parse_number(context, text, pos, result);
    if (c == '\'' || (c == '"' && (context.rules->syntax == SourceSyntax::tass64 || xa || dasm)))
        return parse_character(context, text, pos, result);
    // Likewise a '*' is the current address here and a product after an operand: "**2" is twice
    // the address.
    if (c == '*' && context.rules->has_star) {
        ++pos;
        if (!context.pc_known)
            return fail(context, text, pos - 1, "the current address is not set");
        result->value = context.pc;
        result->known = true;
        return true;
    }
    // Stands before the test for names, so that in ca65 a leading dot is read as a function.
    if (c == '.' && context.rules->syntax == SourceSyntax::ca65)
        return parse_pseudo_function(context, text, pos, result);
    if (is_name_start(*context.rules, c))
        return parse_name(context, text, pos, result);
    return fail(context, text, pos, "cannot read the expression");
}

bool parse_product(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    if (!parse_unary(context, text, pos, result))
        return false;
    for (;;) {
        // A copy of pos looks past the blanks, so when no operator follows, pos still stands right
        // after the last operand.
        size_t at = pos;
        skip_blanks(text, at);
        if (at >= text.size() || (text[at] != '*' && text[at] != '/'))
            return true;
        char op = text[at];
        pos = at + 1;
        ExprValue right;
        if (!parse_unary(context, text, pos, &right))
            return false;
        int64_t value = 0;
        if (op == '*') {
            value = wrapped_product(result->value, right.value);
        } else if (right.value != 0) {
            // A zero divisor is an error just when it is known. An unknown one may merely lack its
            // value in this pass, so the quotient stays 0 and combine marks it unknown.
            value = wrapped_quotient(result->value, right.value);
        } else if (right.known) {
            return fail(context, text, at, "division by zero");
        }
        *result = combine(*result, right, value);
    }
}

bool parse_sum(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    // Products are read as whole operands, so 2+3*4 is 14, and the loop joins them from the left,
    // so 10-4-3 is 3.
    if (!parse_product(context, text, pos, result))
        return false;
    for (;;) {
        size_t at = pos;
        skip_blanks(text, at);
        if (at >= text.size() || (text[at] != '+' && text[at] != '-'))
            return true;
        char op = text[at];
        pos = at + 1;
        ExprValue right;
        if (!parse_product(context, text, pos, &right))
            return false;
        *result = combine(*result, right,
                          op == '+' ? wrapped_sum(result->value, right.value)
                                    : wrapped_difference(result->value, right.value));
    }
}

// A binary operator of xa or dasm and its level, from 1 the loosest to 10; in a table, a longer
// operator stands before a shorter one that starts it, and an empty one ends the table.
struct BinaryOperator {
    std::string_view text;
    int level;
};

constexpr BinaryOperator xa_operators[] = {
    {"||", 1}, {"&&", 2}, {"<<", 8}, {">>", 8}, {">=", 7}, {"=>", 7}, {"<=", 7},
    {"=<", 7}, {"<>", 6}, {"><", 6}, {"*", 10}, {"/", 10}, {"+", 9},  {"-", 9},
    {"<", 7},  {">", 7},  {"=", 6},  {"&", 5},  {"^", 4},  {"|", 3},  {"", 0},
};

constexpr BinaryOperator dasm_operators[] = {
    {"||", 1}, {"&&", 2}, {"<<", 8}, {">>", 8}, {">=", 7}, {"<=", 7}, {"==", 6},
    {"!=", 6}, {"*", 10}, {"/", 10}, {"%", 10}, {"+", 9},  {"-", 9},  {"<", 7},
    {">", 7},  {"=", 6},  {"&", 5},  {"^", 4},  {"|", 3},  {"", 0},
};

// The table of binary operators of a dialect that has levels of them; nullptr for the others.
const BinaryOperator* binary_operators(const SyntaxRules& rules)
{
    return rules.syntax == SourceSyntax::xa     ? xa_operators
           : rules.syntax == SourceSyntax::dasm ? dasm_operators
                                                : nullptr;
}

// True when a value is a 32-bit signed number.
bool fits_int32(int64_t value)
{
    // Narrower than what parse_number accepts: $FFFFFFFF is a readable number but does not fit, so
    // $FFFFFFFF & 1 is refused while $FFFFFFFF - 1 is computed.
    return value >= INT32_MIN && value <= INT32_MAX;
}

// The operator of the table at pos, nullptr when there is none.
const BinaryOperator* operator_at(const BinaryOperator* table, std::string_view text, size_t pos)
{
    // The first match wins, hence the order of the table. The caller must keep pos within the
    // text, as substr throws beyond its end.
    for (const BinaryOperator* op = table; !op->text.empty(); ++op) {
        if (text.substr(pos, op->text.size()) == op->text)
            return op;
    }
    return nullptr;
}

// The operators of the table from level on (a left operand and what binds tighter than level on its
// right), each level left to right.
bool parse_operators(ExpressionContext& context, const BinaryOperator* table, std::string_view text,
                     size_t& pos, ExprValue* result, int level)
{
    // Past the tightest level there are no operators left, just an operand.
    if (level > 10)
        return parse_unary(context, text, pos, result);
    if (!parse_operators(context, table, text, pos, result, level + 1))
        return false;
    for (;;) {
        size_t at = pos;
        skip_blanks(text, at);
        const BinaryOperator* op = at < text.size() ? operator_at(table, text, at) : nullptr;
        // An operator of another level is left unread for the caller that handles it. In 2*3+4
        // level 10 stops at the '+', and level 9 takes it with 6 on its left.
        if (!op || op->level != level)
            return true;
        pos = at + op->text.size();
        ExprValue right;
        // Reading the right side one level tighter makes equal operators group from the left: in
        // 10-4-3 the right side of the first '-' is 4, not 4-3.
        if (!parse_operators(context, table, text, pos, &right, level + 1))
            return false;
        int64_t a = result->value, b = right.value;
        std::string_view name = op->text;
        int64_t value = 0;
        // xa and dasm work in 32-bit numbers: beyond them their shifts, comparisons and bit
        // operators give other values than the 64 bits here, which are refused instead.
        bool arithmetic = name == "*" || name == "/" || name == "+" || name == "-";
        if (!arithmetic && !(fits_int32(a) && fits_int32(b)))
            return fail(context, text, at, "value beyond 32 bits");
        if (name == "*") {
            value = wrapped_product(a, b);
        } else if (name == "/" || name == "%") {
            if (b != 0)
                value = name == "/" ? wrapped_quotient(a, b) : b == -1 ? 0 : a % b;
            else if (right.known)
                return fail(context, text, at, "division by zero");
        } else if (name == "+" || name == "-") {
            value = name == "+" ? wrapped_sum(a, b) : wrapped_difference(a, b);
        } else if (name == "<<" || name == ">>") {
            if (right.known && (b < 0 || b > 31))
                return fail(context, text, at, "shift out of range");
            // The count is at most 31 and the left side fits 32 bits, so no bit is lost before the
            // check below: 1 << 31 is seen as 2147483648 and refused, -1 << 31 is accepted. An
            // unknown count is not used at all, since shifting by a negative or huge number is
            // undefined.
            if (right.known)
                value = name == "<<" ? int64_t(uint64_t(a) << b) : a >> b;
            if (!fits_int32(value))
                return fail(context, text, at, "value beyond 32 bits");
        } else if (name == "&" || name == "^" || name == "|") {
            value = name == "&" ? (a & b) : name == "^" ? (a ^ b) : (a | b);
        } else if (name == "&&" || name == "||") {
            // Both sides have been parsed by now, so an undefined name on the right fails the
            // final pass even when the left side alone would decide.
            value = name == "&&" ? (a != 0 && b != 0) : (a != 0 || b != 0);
        } else if (name == "=" || name == "==" || name == "<>" || name == "><" || name == "!=") {
            // Equality is compared with what the operator asks for: 3 <> 3 is true == false, which
            // gives 0.
            value = (a == b) == (name == "=" || name == "==");
        } else {
            // What remains is the orderings, told apart by their spelling: a '<' means less, and
            // two characters mean that equality counts too, so "=<" and "<=" need no cases of
            // their own.
            bool less = name.find('<') != std::string_view::npos;
            bool equal = name.size() == 2;
            value = less ? (a < b || (equal && a == b)) : (a > b || (equal && a == b));
        }
        *result = combine(*result, right, value);
    }
}

// A whole expression: in the loose dialects a leading half takes everything after it.
bool parse_loose(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    // Both this function and parse_unary count, so a pair of parentheses uses two levels of the
    // limit. With an operator table each round also passes through eleven calls of
    // parse_operators, which is why the limit is far below what the counter could hold.
    Nesting nesting(context);
    if (context.depth > max_depth)
        return fail(context, text, pos, "the expression nests too deep");
    skip_blanks(text, pos);
    if (!context.rules->halves_bind_tight && pos < text.size() && (text[pos] == '<' || text[pos] == '>')) {
        char half = text[pos++];
        ExprValue operand;
        if (!parse_loose(context, text, pos, &operand))
            return false;
        *result = half_of(operand, half);
        return true;
    }
    // Level 1 is the loosest, so the descent starts there. Dialects without a table have just the
    // four operators of parse_sum and parse_product.
    if (const BinaryOperator* table = binary_operators(*context.rules))
        return parse_operators(context, table, text, pos, result, 1);
    return parse_sum(context, text, pos, result);
}

} // namespace

// Reads one expression from pos and leaves pos after it; what follows, such as a comma or a
// bracket, is not judged here. The result is reset first, so nothing from an earlier operand leaks
// in.
bool parse_expression(ExpressionContext& context, std::string_view text, size_t& pos, ExprValue* result)
{
    *result = ExprValue();
    // A name with no operator after it, the most common operand, read straight away:
    // the descent would reach the same name and stop after it.
    const SyntaxRules& rules = *context.rules;
    // Blanks are not skipped here: with a leading one the shortcut is missed and the descent does
    // the work. A ca65 dot is excluded because parse_unary would read it as a function.
    if (pos < text.size() && is_name_start(rules, text[pos]) &&
        !(text[pos] == '.' && rules.syntax == SourceSyntax::ca65)) {
        size_t end = pos + 1;
        while (end < text.size() && is_name_char(rules, text[end]))
            ++end;
        if (end < text.size() && text[end] == '$' && rules.syntax == SourceSyntax::dasm)
            ++end; // a local name "name$"
        size_t after = end;
        skip_blanks(text, after);
        const BinaryOperator* table = binary_operators(rules);
        // The four common operators are tested for every dialect, the rest by the table. Without
        // the table, "name & 1" in xa would return after the name and leave the "& 1" unread.
        if (after >= text.size() || (text[after] != '+' && text[after] != '-' && text[after] != '*' &&
                                     text[after] != '/' && !(table && operator_at(table, text, after))))
            return parse_name(context, text, pos, result);
    }
    size_t first = pos;
    if (!parse_loose(context, text, pos, result))
        return false;
    // Values stay within 32 bits and their negatives, so that sums of them and addresses cannot overflow.
    if (result->value > 0xFFFFFFFFll || result->value < -0xFFFFFFFFll)
        return fail(context, text, first, "value beyond 32 bits");
    return true;
}

void identity_char_map(CharMap* map)
{
    // The counter is an int because a uint8_t would wrap to 0 after 255 and never end the loop.
    for (int i = 0; i < 256; ++i) {
        map->code[i] = uint8_t(i);
        map->defined[i] = true;
    }
}
