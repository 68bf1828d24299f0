// The steps that every reader of the verifying assembler shares: messages,
// values of expressions, the placing of bytes and the definition of names.
#include "kavo/verify/assembler_state.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "kavo/verify/dasm_names.h"
#include "kavo/verify/text_scan.h"

namespace verify_detail {

namespace {

constexpr size_t max_errors = 100;
constexpr size_t max_message = 1000; // a message quoting a long line is cut there

// A plain number, $hex, %binary or decimal, standing alone: the value without
// the expression machinery, which most operands and data values are.
bool plain_number(const SyntaxRules& rules, std::string_view text, ExprValue* value)
{
    if (text.empty() || text.size() > 17)
        return false;
    int base = text[0] == '$' ? 16 : text[0] == '%' ? 2 : 10;
    size_t first = base == 10 ? 0 : 1;
    if (first >= text.size())
        return false;
    if (base == 10 && text[0] == '0' && text.size() > 1 && rules.syntax == SourceSyntax::dasm)
        return false; // octal
    uint64_t number = 0; // at most 16 hex digits: it does not overflow
    for (size_t i = first; i < text.size(); ++i) {
        int digit = hex_digit_value(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        number = number * uint64_t(base) + uint64_t(digit);
    }
    size_t digits = text.size() - first;
    *value = ExprValue();
    value->value = int64_t(number);
    value->known = true;
    value->force_absolute =
        rules.leading_zeros_force && ((base == 16 && digits > 2) || (base == 2 && digits > 8));
    return number <= 0xFFFFFFFFull;
}

// Gives a symbol the value that a line of the pass defines.
void give_value(Symbol& symbol, const ExprValue& value, int pass, const SourcePlace& place)
{
    symbol.value = value.value;
    symbol.known = value.known;
    symbol.force_absolute = value.force_absolute;
    symbol.defined_pass = int16_t(pass);
    symbol.place = place;
}

} // namespace

// Chooses the instruction table of the processor.
void set_opcodes(Assembler& as, const OpcodeEntry* table)
{
    as.opcodes = table;
    as.mnemonics = mnemonic_lookup(table);
}

// The text in lower case.
std::string lower(std::string_view view)
{
    std::string text(view);
    for (char& c : text)
        c = ascii_lower(c);
    return text;
}

// True when text equals the lower-case word, ignoring the case of text.
bool same_word(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != word[i])
            return false;
    }
    return true;
}

// Notes a message with the place of the line it is about.
void error(Assembler& as, const SourcePlace& place, const std::string& message)
{
    as.line_clean = false;
    if (as.errors.size() >= max_errors)
        return;
    std::string text = place_text(*as.out, place) + ": " + message;
    if (text.size() > max_message) {
        text.resize(max_message);
        text += "...";
    }
    as.errors.push_back(std::move(text));
}

// error for a fixed message, made into text only while there is room for messages.
void error(Assembler& as, const SourcePlace& place, const char* message)
{
    if (as.errors.size() < max_errors)
        error(as, place, std::string(message));
    else
        as.line_clean = false;
}

// A value of the line under way was not known or did not fit: the line is read
// again in the next pass, and the first pass cannot be the last.
void unsettle(Assembler& as)
{
    as.line_clean = false;
    as.settled = false;
}

// The encoding of kavo's text converted from PETSCII, and of acme's !pet.
void petscii_char_map(CharMap* map)
{
    identity_char_map(map);
    for (int c = 'a'; c <= 'z'; ++c)
        map->code[c] = uint8_t(c - 'a' + 0x41);
    for (int c = 'A'; c <= 'Z'; ++c)
        map->code[c] = uint8_t(c - 'A' + 0xC1);
}

// What the expression reader needs to know of the assembly at the current line.
ExpressionContext expression_context(Assembler& as)
{
    ExpressionContext context;
    context.rules = as.rules;
    context.symbols = &as.symbols;
    context.chars = &as.chars;
    context.pc = as.statement_pc >= 0 ? as.statement_pc : as.pc;
    context.pc_known = as.pc_known;
    context.final_pass = as.final_pass;
    if (as.scopes.used)
        context.scopes = &as.scopes;
    context.subroutine = as.subroutine;
    context.dollar_scope = as.dollar_scope;
    return context;
}

// Reads a whole expression that must fill the text.
bool whole_expression(Assembler& as, std::string_view text, const SourcePlace& place, ExprValue* value,
                      const CharMap* chars)
{
    if (plain_number(*as.rules, text, value))
        return true;
    ExpressionContext context = expression_context(as);
    if (chars)
        context.chars = chars;
    size_t pos = 0;
    bool read = parse_expression(context, text, pos, value);
    if (!value->known || value->forward)
        unsettle(as);
    if (!read) {
        error(as, place, context.error);
        return false;
    }
    skip_blanks(text, pos);
    if (pos < text.size()) {
        error(as, place, "cannot read '" + std::string(text.substr(pos)) + "' after the expression");
        return false;
    }
    return true;
}

// Splits a list at the commas that stand outside quotes and parentheses.
bool split_items(std::string_view text, char escape, std::vector<std::string_view>* items, bool lone_quote)
{
    items->clear();
    size_t start = 0;
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'' && lone_quote) {
            ++i;
        } else if (c == '"' || c == '\'') {
            // A string: on to its closing quote, past the escaped characters.
            quote = c;
            size_t j = i + 1;
            for (;;) {
                while (j < text.size() && text[j] != quote && (escape == 0 || text[j] != escape))
                    ++j;
                if (j >= text.size())
                    break;
                if (escape != 0 && text[j] == escape && j + 1 < text.size()) {
                    j += 2;
                } else if (text[j] == quote) {
                    quote = 0;
                    break;
                } else {
                    ++j;
                }
            }
            i = j;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            items->push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (quote)
        return false;
    items->push_back(trim(text.substr(start)));
    return true;
}

// emit_byte for every case: no origin yet, the end of memory, the output position.
void emit_byte_checked(Assembler& as, int64_t value, const SourcePlace& place)
{
    if (!as.pc_known) {
        error(as, place, "no origin is set before the first byte");
        as.pc_known = true; // one message is enough
        as.pc = 0;
    }
    if (as.pc > 0xFFFF || as.pc < 0) {
        error(as, place, "the address runs past $ffff");
        return;
    }
    uint8_t byte = uint8_t(value & 0xFF);
    as.line_bytes.push_back(byte);
    if (as.final_pass) {
        if (as.rules->output_form == OutputForm::stream) {
            as.out->output.push_back(byte);
            if (as.record_places)
                as.out->output_places.push_back(place);
        } else {
            place_image_byte(as, as.pc + as.position_offset, byte, place);
        }
    }
    ++as.pc;
}

// Writes a byte of an address image at its output position. dasm writes its file as it assembles:
// a position past the last byte written fills the gap with the fill byte of its org, one before
// it is refused, and an uninitialised segment (seg.u) writes nothing.
void place_image_byte(Assembler& as, int64_t position, uint8_t byte, const SourcePlace& place)
{
    if (position < 0 || position > 0xFFFF) {
        error(as, place, "the output position runs past $ffff");
        return;
    }
    if (as.rules->syntax == SourceSyntax::dasm) {
        if (as.dasm_segments[as.dasm_segment].uninitialised)
            return;
        if (position < as.image_next) {
            char text[96];
            std::snprintf(text, sizeof text, "the origin goes back to $%04x, below $%04x already written",
                          unsigned(position), unsigned(as.image_next));
            error(as, place, text);
            return;
        }
        for (int64_t gap = as.image_next; gap >= 0 && gap < position; ++gap)
            place_image_byte(as, gap, as.fill_byte, place);
        as.image_next = position + 1;
    }
    as.position_bytes[size_t(position)] = byte;
    as.position_written[size_t(position)] = 1;
    if (as.record_places)
        as.position_places[size_t(position)] = place;
}

// Appends count bytes to a vector: one by one for the few of an instruction, else in one copy.
void append_bytes(std::vector<uint8_t>& to, const uint8_t* bytes, size_t count)
{
    if (count <= 4) {
        for (size_t i = 0; i < count; ++i)
            to.push_back(bytes[i]);
        return;
    }
    size_t size = to.size();
    to.resize(size + count);
    std::memcpy(to.data() + size, bytes, count);
}

// Places count bytes one after the other, as emit_byte places each.
void emit_bytes(Assembler& as, const uint8_t* bytes, size_t count, const SourcePlace& place)
{
    if (as.pc_known && as.pc >= 0 && as.pc + int64_t(count) <= 0x10000 &&
        (!as.final_pass || as.rules->output_form == OutputForm::stream)) {
        // No byte runs past the end of memory and none goes to an output position of its own.
        append_bytes(as.line_bytes, bytes, count);
        if (as.final_pass) {
            append_bytes(as.out->output, bytes, count);
            if (as.record_places)
                as.out->output_places.insert(as.out->output_places.end(), count, place);
        }
        as.pc += int64_t(count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        emit_byte(as, bytes[i], place);
}

// Moves the address on without writing (64tass .fill without a value).
void skip_bytes(Assembler& as, int64_t count)
{
    unsettle(as);
    as.pc += count;
}

// True when a known value lies from low to high; else the line is unsettled, and in the last pass an error.
bool in_range(Assembler& as, const ExprValue& value, int64_t low, int64_t high, const SourcePlace& place,
              const char* what)
{
    if (!value.known || (value.value >= low && value.value <= high))
        return true;
    unsettle(as);
    if (!as.final_pass)
        return true;
    char text[96];
    std::snprintf(text, sizeof text, "value %lld out of range for %s", static_cast<long long>(value.value),
                  what);
    error(as, place, text);
    return false;
}

// Defines a name that the line gives a value, after checking that it may be one.
void define_symbol(Assembler& as, std::string_view name, const ExprValue& value, const SourcePlace& place,
                   char scope, bool redefinable)
{
    bool dasm = as.rules->syntax == SourceSyntax::dasm;
    bool dollar = dasm && dasm_dollar_name_length(name, 0) == name.size();
    bool readable = !name.empty() && (dollar || is_name_start(*as.rules, name[0]));
    // The dot of a dasm local label (".loop") starts its name only, and the dollar of "loop$" ends it.
    size_t first_checked = dasm ? 1 : 0;
    for (size_t i = first_checked; i < name.size() - (dollar ? 1 : 0); ++i)
        readable = readable && is_name_char(*as.rules, name[i]);
    if (!readable) {
        error(as, place, "cannot read the name '" + std::string(name) + "'");
        return;
    }
    if (as.rules->syntax != SourceSyntax::kavo) {
        if (find_mnemonic(name, as.opcodes)) {
            error(as, place, "the name " + std::string(name) + " is a mnemonic");
            return;
        }
        // xa takes a, x and y for names: its accumulator mode has no operand.
        if (name.size() == 1 && std::strchr("aAxXyY", name[0]) && as.rules->syntax != SourceSyntax::xa) {
            error(as, place, "the name " + std::string(name) + " is a register");
            return;
        }
    }
    if (as.scopes.used) {
        size_t depth = as.scopes.open.size();
        if (scope == '+')
            depth = 0;
        else if (scope == '&' && depth > 0)
            --depth;
        std::string conflict = scope_conflict(as.scopes, as.symbols, name, depth);
        if (!conflict.empty()) {
            error(as, place, conflict);
            return;
        }
        define_entry(as, scoped_entry(as.scopes, as.symbols, name, depth), name, value, place);
        return;
    }
    std::string local_key;
    std::string_view key = dasm ? dasm_key(name, as.subroutine, as.dollar_scope, &local_key) : name;
    uint32_t index = add_symbol(as.symbols, key, as.rules->names_ignore_case);
    Symbol& symbol = as.symbols.entries[index].symbol;
    if (redefinable && symbol.defined_pass != 0) {
        // The value of the last definition holds until the next, in the next pass too: only a
        // name that gains or loses its value changes what the pass before made.
        as.line_clean = false;
        if (symbol.known != value.known)
            as.labels_changed = true;
        give_value(symbol, value, as.symbols.pass, place);
        return;
    }
    define_entry(as, index, name, value, place);
}

// Gives the table entry of a name its value, or says that the name is defined twice.
void define_entry(Assembler& as, uint32_t index, std::string_view name, const ExprValue& value,
                  const SourcePlace& place)
{
    Symbol& symbol = as.symbols.entries[index].symbol;
    if (symbol.defined_pass == as.symbols.pass) {
        // dasm takes a second definition of the same value.
        if (as.rules->syntax == SourceSyntax::dasm && symbol.value == value.value && symbol.known == value.known)
            return;
        error(as, place,
              "name " + std::string(name) + " defined twice, first at " + place_text(*as.out, symbol.place));
        return;
    }
    if (symbol.defined_pass == 0 || symbol.value != value.value || symbol.known != value.known)
        as.labels_changed = true;
    give_value(symbol, value, as.symbols.pass, place);
    as.line_label = index + 1;
}

// Defines a label at the current address.
void define_label(Assembler& as, std::string_view name, const SourcePlace& place, char scope)
{
    if (!as.pc_known) {
        error(as, place, "label " + std::string(name) + " stands before any origin");
        return;
    }
    ExprValue value;
    value.value = as.pc;
    value.known = true;
    define_symbol(as, name, value, place, scope);
    if (as.rules->syntax == SourceSyntax::dasm && dasm_name_kind(name) == DasmName::global) {
        // A dasm label ends the scope of the "name$" names before it.
        ++as.dollar_scope;
        if (as.line_label != 0)
            as.symbols.entries[as.line_label - 1].symbol.opens_scope = true;
    }
}

} // namespace verify_detail
