// The short route: the lines that make up nearly all of what kavo writes in
// each dialect, read in one scan. A line it does not know in every detail is
// left as it was found, untouched, for the general readers; once it has taken a
// line, what it cannot place itself it hands to the general steps for that
// statement, so that the bytes and the messages are theirs.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/text_scan.h"

namespace verify_detail {

namespace {

// The characters of the lines that assemble_short_line takes: letters, digits,
// blanks and what plain operands are made of; ca65 and 64tass labels may end in a colon.
struct CommonChars {
    bool plain[256];
    bool word[256]; // letters, digits and the underline, which every dialect takes in a name
};

constexpr CommonChars common_chars_of(SourceSyntax syntax)
{
    CommonChars table{};
    for (unsigned c = 0; c < 256; ++c) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        table.word[c] = word;
        table.plain[c] = word;
    }
    for (char c : std::string_view(" \t$%,()#<>+-"))
        table.plain[static_cast<unsigned char>(c)] = true;
    if (syntax == SourceSyntax::ca65 || syntax == SourceSyntax::tass64)
        table.plain[static_cast<unsigned char>(':')] = true;
    return table;
}

constexpr CommonChars common_chars[6] = {
    common_chars_of(SourceSyntax::kavo),   common_chars_of(SourceSyntax::ca65),
    common_chars_of(SourceSyntax::tass64), common_chars_of(SourceSyntax::acme),
    common_chars_of(SourceSyntax::dasm),   common_chars_of(SourceSyntax::xa)};

// True for a blank or a tab.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// True for a character that starts a name the short route reads: a name of
// the dialect, but no dasm local name (".loop"), whose meaning depends on the scope.
inline bool is_short_name_start(const SyntaxRules& rules, char c)
{
    return is_name_start(rules, c) && !(c == '.' && rules.syntax == SourceSyntax::dasm);
}

// A name read by the short route, and how the symbol table finds it.
struct ShortName {
    std::string_view text;
    uint32_t hash = 0;
    bool keyed = false; // text is the table's key: no capital letter where the dialect ignores case
};

inline bool is_ascii_letter(char c)
{
    return unsigned((static_cast<unsigned char>(c) | 0x20u) - 'a') < 26;
}

// Gives a name read from the text its hash, when the text is its key: in a
// dialect that ignores case, a name with a capital letter is not.
void key_short_name(const SyntaxRules& rules, ShortName* name)
{
    name->keyed = true;
    if (rules.names_ignore_case) {
        for (char c : name->text)
            name->keyed = name->keyed && !(c >= 'A' && c <= 'Z');
    }
    if (name->keyed)
        name->hash = symbol_key_hash(name->text);
}

// The name at pos, which starts a name in the dialect; pos ends after it.
ShortName read_short_name(const SyntaxRules& rules, const char* text, size_t size, size_t& pos)
{
    const bool* next = name_chars_detail::name_tables[static_cast<int>(rules.syntax)].next;
    size_t first = pos;
    ShortName name;
    if (rules.names_ignore_case) {
        for (++pos; pos < size && next[static_cast<unsigned char>(text[pos])];)
            ++pos;
        name.text = std::string_view(text + first, pos - first);
        key_short_name(rules, &name);
        return name;
    }
    // Case counts: the name is its key, hashed as it is scanned.
    uint32_t hash = symbol_hash_step(symbol_hash_start, text[pos]);
    for (++pos; pos < size && next[static_cast<unsigned char>(text[pos])]; ++pos)
        hash = symbol_hash_step(hash, text[pos]);
    name.text = std::string_view(text + first, pos - first);
    name.hash = symbol_hash_end(hash);
    name.keyed = true;
    return name;
}

// The value of a name as the expression reader gives it; false where that
// reader would refuse it (an undefined name or one without a value in the last pass).
bool short_name_value(const Assembler& as, const ShortName& name, ExprValue* value)
{
    const Symbol* found = name.keyed ? find_symbol_key(as.symbols, name.text, name.hash)
                                     : find_symbol(as.symbols, name.text, as.rules->names_ignore_case);
    *value = ExprValue();
    value->first_name = name.text;
    if (!found || found->defined_pass == 0) {
        value->forward = true;
        return !as.final_pass;
    }
    value->value = found->value;
    value->known = found->known;
    value->forward = found->defined_pass < as.symbols.pass || !found->known;
    value->force_absolute = found->force_absolute;
    return found->known || !as.final_pass;
}

// $ and one to max_digits hex digits at pos, nothing of a name after them.
bool read_short_hex(const SyntaxRules& rules, const char* text, size_t size, size_t& pos, size_t max_digits,
                    ExprValue* value)
{
    if (pos >= size || text[pos] != '$')
        return false;
    size_t first = ++pos;
    uint64_t number = 0; // wraps past 16 digits, which are refused below
    for (int digit; pos < size && (digit = hex_digit_value(text[pos])) >= 0; ++pos)
        number = number * 16 + uint64_t(digit);
    size_t digits = pos - first;
    if (digits == 0 || digits > max_digits || (pos < size && is_name_char(rules, text[pos])))
        return false;
    *value = ExprValue();
    value->value = int64_t(number);
    value->known = true;
    value->force_absolute = rules.leading_zeros_force && digits > 2;
    return true;
}

// True when decimal digits start at pos, as the short route reads them: not
// dasm's octal, whose leading zero the general reader takes for base 8.
bool short_decimal_at(const SyntaxRules& rules, const char* text, size_t size, size_t pos)
{
    auto digit = [&](size_t at) { return at < size && text[at] >= '0' && text[at] <= '9'; };
    return digit(pos) && !(text[pos] == '0' && rules.syntax == SourceSyntax::dasm && digit(pos + 1));
}

// A name not yet defined, as short_value found it.
struct LaterName {
    ShortName name; // empty when the value is not that of such a name
    int64_t offset = 0;
};

// An operand in a form kavo writes, as the short route reads it before any name in it is looked up.
struct ShortOperand {
    AddressMode mode = AddressMode::illegal; // implied: none; accumulator: "a" alone; immediate; zero_page:
        // without parentheses; indirect_x, indirect_y, indirect as written
    char index = 0;              // without parentheses: 0, 'x' or 'y'
    char half = 0;               // immediate: 0, '<' or '>'
    bool named = false;          // the value is a name, not a number
    bool force_absolute = false; // a number whose leading zeros force absolute addressing
    int force = 0;               // xa's forcing in front of the operand: 1 zero page (`), 2 absolute (!)
    ShortName name;
    int64_t number = 0; // the number, or the +n or -n after the name
};

// The value of an operand at pos: $ and one to four hex digits, or a name
// with a decimal +n or -n after it (where offset_allowed); false for anything else.
bool lex_short_value(const SyntaxRules& rules, const char* text, size_t size, size_t& pos, ShortOperand* op,
                     bool offset_allowed)
{
    if (pos >= size)
        return false;
    if (text[pos] == '$') {
        ExprValue value;
        if (!read_short_hex(rules, text, size, pos, 4, &value))
            return false;
        op->number = value.value;
        op->force_absolute = value.force_absolute;
        return true;
    }
    if (!is_short_name_start(rules, text[pos]))
        return false;
    op->named = true;
    op->name = read_short_name(rules, text, size, pos);
    if (offset_allowed && pos < size && (text[pos] == '+' || text[pos] == '-')) {
        char sign = text[pos];
        size_t first = ++pos;
        if (!short_decimal_at(rules, text, size, pos))
            return false;
        uint64_t number = 0; // wraps past 5 digits, which are refused below
        for (; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos)
            number = number * 10 + uint64_t(text[pos] - '0');
        if (pos == first || pos - first > 5 || (pos < size && is_name_char(rules, text[pos])))
            return false;
        op->number = sign == '+' ? int64_t(number) : -int64_t(number);
    }
    return true;
}

// Reads an operand of the forms kavo writes: none, a alone (but in xa), #value, #<name,
// #>name, value, value,x, value,y, (value,x), (value),y and (value), in xa
// with a forcing mark before it; false for any other.
bool lex_short_operand(const SyntaxRules& rules, std::string_view operand, ShortOperand* op)
{
    if (rules.syntax == SourceSyntax::xa && !operand.empty() && (operand[0] == '!' || operand[0] == '`')) {
        op->force = operand[0] == '!' ? 2 : 1;
        operand = trim(operand.substr(1));
    }
    const char* text = operand.data();
    size_t size = operand.size();
    size_t pos = 0;
    if (size == 0) {
        op->mode = AddressMode::implied;
        return true;
    }
    if (size == 1 && (text[0] | 0x20) == 'a' && rules.syntax != SourceSyntax::xa) { // xa's a is a name
        op->mode = AddressMode::accumulator;
        return true;
    }
    if (text[0] == '#') {
        // After a half only a name or a number: ca65's halves take less of what follows than the others'.
        op->half = size > 1 && (text[1] == '<' || text[1] == '>') ? text[1] : 0;
        pos = op->half ? 2 : 1;
        op->mode = AddressMode::immediate;
        return lex_short_value(rules, text, size, pos, op, !op->half) && pos == size;
    }
    if (text[0] == '(') {
        pos = 1;
        if (!lex_short_value(rules, text, size, pos, op, true))
            return false;
        if (pos + 3 == size && text[pos] == ',' && (text[pos + 1] | 0x20) == 'x' && text[pos + 2] == ')')
            op->mode = AddressMode::indirect_x;
        else if (pos + 3 == size && text[pos] == ')' && text[pos + 1] == ',' && (text[pos + 2] | 0x20) == 'y')
            op->mode = AddressMode::indirect_y;
        else if (pos + 1 == size && text[pos] == ')')
            op->mode = AddressMode::indirect;
        return op->mode != AddressMode::illegal;
    }
    if (!lex_short_value(rules, text, size, pos, op, true))
        return false;
    op->mode = AddressMode::zero_page;
    if (pos == size)
        return true;
    if (pos + 2 == size && text[pos] == ',' &&
        ((text[pos + 1] | 0x20) == 'x' || (text[pos + 1] | 0x20) == 'y')) {
        op->index = char(text[pos + 1] | 0x20);
        return true;
    }
    return false;
}

// The value of a read operand as the expression reader gives it; false where
// that reader would refuse it (an undefined name in the last pass, or one without a value).
bool short_value(const Assembler& as, const ShortOperand& op, ExprValue* value, LaterName* later)
{
    if (!op.named) {
        *value = ExprValue();
        value->value = op.number;
        value->known = true;
        value->force_absolute = op.force_absolute;
        return true;
    }
    if (!short_name_value(as, op.name, value))
        return false;
    value->value += op.number;
    if (value->forward && !value->known && op.name.keyed) {
        later->name = op.name;
        later->offset = op.number;
    }
    return true;
}

// The value of the line under way is not known yet: in the first pass, when
// the name it waits for is one the short route read, a fixup; else the line is
// read again and the first pass cannot be the last.
void note_unknown(Assembler& as, const LaterName& later, const MnemonicModes& modes, AddressMode mode,
                  char index, char half, int force)
{
    as.line_clean = false;
    if (as.symbols.pass != 1 || !as.settled || later.name.text.empty() || later.offset < -32768 ||
        later.offset > 32767 || as.pc < 0 || as.pc > 0xFFFF || !as.pc_known || as.position_offset != 0) {
        as.settled = false;
        return;
    }
    Fixup fixup;
    fixup.entry = reserve_symbol_key(as.symbols, later.name.text, later.name.hash);
    fixup.first_byte = uint32_t(as.line_bytes.size());
    fixup.sequence = uint32_t(as.line_sequence);
    fixup.pc = uint16_t(as.pc);
    fixup.offset = int16_t(later.offset);
    fixup.slot = int8_t(&modes - as.mnemonics.modes);
    fixup.mode = mode;
    fixup.index = index;
    fixup.half = half;
    fixup.force = int8_t(force);
    fixup.count = 0; // known once the bytes are placed
    as.fixups.push_back(fixup);
}

// Notes the bytes that the instruction of a fixup placed; a fixup whose
// instruction placed none, or more than one instruction can, is given up.
void count_fixup(Assembler& as, size_t fixups)
{
    if (as.fixups.size() == fixups)
        return;
    Fixup& fixup = as.fixups.back();
    size_t count = as.line_bytes.size() - fixup.first_byte;
    if (count == 0 || count > 3) {
        as.fixups.pop_back();
        as.settled = false;
        return;
    }
    fixup.count = uint8_t(count);
}

// An instruction whose operand lex_short_operand has read, placed, with the
// forcing of its mnemonic (dasm's .z and .w: 1 zero page, 2 absolute, 0 none)
// unless its operand has one; what the short route cannot place the general
// instruction reader takes, with its messages.
void assemble_short_instruction(Assembler& as, const MnemonicModes& modes, std::string_view name,
                                int name_force, std::string_view operand, const ShortOperand& op,
                                const SourcePlace& place)
{
    int force = op.force ? op.force : name_force;
    auto has = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)] >= 0; };
    auto opcode = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)]; };
    ExprValue value;
    LaterName later;
    size_t fixups = as.fixups.size();
    if (op.mode == AddressMode::implied) {
        if (has(AddressMode::implied))
            return emit_instruction(as, opcode(AddressMode::implied), AddressMode::implied, value, place);
    } else if (op.mode == AddressMode::accumulator && has(AddressMode::accumulator)) {
        return emit_instruction(as, opcode(AddressMode::accumulator), AddressMode::accumulator, value, place);
    } else if (has(AddressMode::zero_page_relative)) {
        // bbr and bbs: the general reader.
    } else if (op.mode == AddressMode::immediate) {
        if (has(AddressMode::immediate) && short_value(as, op, &value, &later)) {
            if (op.half) {
                value.value = op.half == '<' ? (value.value & 0xFF) : ((value.value >> 8) & 0xFF);
                value.byte_sized = true;
                value.force_absolute = false;
            }
            if (!value.known || (value.value >= 0 && value.value <= 0xFF)) {
                if (!value.known || value.forward)
                    note_unknown(as, later, modes, AddressMode::immediate, 0, op.half, 0);
                emit_instruction(as, opcode(AddressMode::immediate), AddressMode::immediate, value, place);
                return count_fixup(as, fixups);
            }
        }
    } else if (op.mode == AddressMode::zero_page) {
        if (short_value(as, op, &value, &later)) {
            if (!value.known || value.forward)
                note_unknown(as, later, modes, AddressMode::zero_page, op.index, 0, force);
            place_direct(as, modes, name, force, value, op.index, place);
            return count_fixup(as, fixups);
        }
    } else if (op.mode != AddressMode::accumulator && short_value(as, op, &value, &later)) {
        AddressMode mode = op.mode;
        if (mode == AddressMode::indirect_x && !has(AddressMode::indirect_x))
            mode = AddressMode::absolute_indirect_x;
        else if (mode == AddressMode::indirect && !has(AddressMode::indirect))
            mode = AddressMode::zero_page_indirect;
        if (!value.known || value.forward)
            note_unknown(as, later, modes, mode, 0, 0, force);
        place_indirect(as, modes, name, force, mode, value, place);
        return count_fixup(as, fixups);
    }
    assemble_instruction(as, modes, name, name_force, operand, place);
}

// define_label for a label the short route has read: letters, digits and
// underlines from a letter or underline, and no operation of the dialect.
void define_short_label(Assembler& as, const ShortName& label, const SourcePlace& place)
{
    // A dasm label also ends the scope of the "name$" names: define_label counts it.
    if (!as.pc_known || !label.keyed || (as.rules->syntax != SourceSyntax::kavo && label.text.size() == 1) ||
        as.rules->syntax == SourceSyntax::dasm) {
        define_label(as, label.text, place);
        return;
    }
    ExprValue value;
    value.value = as.pc;
    value.known = true;
    define_entry(as, add_symbol_key(as.symbols, label.text, label.hash), label.text, value, place);
}

// The data directives of the short route; Directive::none for every other word.
Directive short_data_directive(const SyntaxRules& rules, std::string_view word)
{
    Directive directive = find_directive(rules, word);
    return is_data_directive(directive) ? directive : Directive::none;
}

// One item of a data list as the short route reads it.
struct ShortItem {
    uint32_t start;  // in the operand
    uint32_t length; // a string's characters between the quotes, a number's value, a name's length
    uint8_t kind;    // 0 a string, 1 a number, 2 a name
};

// Splits a data list into strings in double quotes, $ hex numbers and (for
// words) names, in the line as the statement splitter and the list splitter
// read it; false for any other list.
bool split_short_items(const SyntaxRules& rules, std::string_view operand, bool words, ShortItem* items,
                       size_t capacity, size_t* count)
{
    const char* text = operand.data();
    size_t size = operand.size();
    size_t pos = 0, n = 0;
    bool acme = rules.syntax == SourceSyntax::acme;
    while (n < capacity) {
        ShortItem& item = items[n++];
        item.start = uint32_t(pos);
        char c = pos < size ? text[pos] : 0;
        if (c == '"' && !words) {
            const void* close = std::memchr(text + pos + 1, '"', size - pos - 1);
            if (!close)
                return false;
            size_t end = size_t(static_cast<const char*>(close) - text);
            if (end == pos + 1 || (acme && std::memchr(text + pos + 1, '\\', end - pos - 1)) ||
                (rules.syntax == SourceSyntax::tass64 && end + 1 < size && text[end + 1] == '"'))
                return false;
            item.kind = 0;
            item.start = uint32_t(pos + 1);
            item.length = uint32_t(end - pos - 1);
            pos = end + 1;
        } else if (c == '$') {
            ExprValue value;
            if (!read_short_hex(rules, text, size, pos, words ? 4 : 2, &value))
                return false;
            item.kind = 1;
            item.length = uint32_t(value.value);
        } else if (short_decimal_at(rules, text, size, pos)) {
            // Decimal, up to 255.
            uint32_t number = 0;
            size_t first = pos;
            for (; pos < size && text[pos] >= '0' && text[pos] <= '9' && pos - first < 3; ++pos)
                number = number * 10 + uint32_t(text[pos] - '0');
            if (number > 255 || (pos < size && is_name_char(rules, text[pos])))
                return false;
            item.kind = 1;
            item.length = number;
        } else if (words && is_short_name_start(rules, c)) {
            const bool* next = name_chars_detail::name_tables[static_cast<int>(rules.syntax)].next;
            for (++pos; pos < size && next[static_cast<unsigned char>(text[pos])];)
                ++pos;
            item.kind = 2;
            item.length = uint32_t(pos - item.start);
        } else {
            return false;
        }
        skip_blanks(operand, pos);
        if (pos >= size) {
            *count = n;
            return true;
        }
        if (text[pos] != ',')
            return false;
        ++pos;
        skip_blanks(operand, pos);
    }
    return false;
}

// The values of a data list split by split_short_items, placed; a list the
// short route cannot place (a character outside the encoding, an undefined
// name, a word out of range) goes to the general data reader.
void assemble_short_data(Assembler& as, Directive directive, std::string_view operand, const ShortItem* items,
                         size_t count, const SourcePlace& place)
{
    const CharMap& map = directive == Directive::text_pet   ? as.pet_chars
                         : directive == Directive::text_raw ? as.raw_chars
                                                            : as.chars;
    std::vector<uint8_t>& bytes = as.string_buffer;
    bytes.clear();
    bool clean = true;
    // Words that name what is defined later: in the first pass, fixups.
    uint32_t later_entries[64];
    uint32_t later_offsets[64];
    size_t later_count = 0;
    for (size_t i = 0; i < count; ++i) {
        const ShortItem& item = items[i];
        if (item.kind == 0) {
            size_t first = bytes.size();
            bytes.resize(first + item.length);
            uint8_t* out = bytes.data() + first;
            const unsigned char* in = reinterpret_cast<const unsigned char*>(operand.data()) + item.start;
            bool defined = true;
            for (uint32_t k = 0; k < item.length; ++k) {
                out[k] = map.code[in[k]];
                defined = defined && map.defined[in[k]];
            }
            if (!defined)
                return assemble_data(as, directive, operand, place);
            continue;
        }
        int64_t value = item.length;
        if (item.kind == 2) {
            ShortName name;
            name.text = operand.substr(item.start, item.length);
            key_short_name(*as.rules, &name);
            ExprValue named;
            if (!short_name_value(as, name, &named) ||
                (named.known && (named.value < 0 || named.value > 0xFFFF)))
                return assemble_data(as, directive, operand, place);
            if (!named.known && named.forward && name.keyed && as.symbols.pass == 1 && as.settled &&
                later_count < std::size(later_entries)) {
                later_entries[later_count] = reserve_symbol_key(as.symbols, name.text, name.hash);
                later_offsets[later_count++] = uint32_t(bytes.size());
            } else if (!named.known || named.forward) {
                clean = false;
            }
            value = named.value;
        }
        bytes.push_back(uint8_t(value & 0xFF));
        if (directive == Directive::words)
            bytes.push_back(uint8_t((value >> 8) & 0xFF));
    }
    if (!clean)
        unsettle(as);
    if (later_count)
        as.line_clean = false;
    size_t first_byte = as.line_bytes.size();
    emit_bytes(as, bytes.data(), bytes.size(), place);
    for (size_t i = 0; i < later_count && as.settled; ++i) {
        Fixup fixup{};
        fixup.entry = later_entries[i];
        fixup.first_byte = uint32_t(first_byte + later_offsets[i]);
        fixup.slot = -1; // a word of data
        fixup.count = 2;
        as.fixups.push_back(fixup);
    }
}

// "[label] data directive list" as the short route reads it, placed; false,
// with nothing done, for a word that is no data directive or a list of another form.
bool assemble_short_data_line(Assembler& as, const ShortName& label, std::string_view word,
                              std::string_view operand, const SourcePlace& place)
{
    const SyntaxRules& rules = *as.rules;
    Directive directive = short_data_directive(rules, word);
    if (directive == Directive::none)
        return false;
    ShortItem items[64];
    size_t count = 0;
    if (!split_short_items(rules, operand, directive == Directive::words, items, std::size(items), &count))
        return false;
    if (!label.text.empty())
        define_short_label(as, label, place);
    assemble_short_data(as, directive, operand, items, count, place);
    return true;
}

} // namespace

// A line of one of the forms kavo writes, read and placed: a blank line, a
// label alone, "name = $hex", "[label] mnemonic [operand]" and "[label] data
// directive list". False, with nothing done, for any other line: such a line
// holds no comment and no second statement, and its label and its operation
// are what the statement reader would find. Kept out of the line loop, as it
// was when both stood in one file: inlined there, the loop runs slower.
[[gnu::noinline]] bool assemble_short_line(Assembler& as, std::string_view line, const SourcePlace& place)
{
    // Once xa's blocks scope the names, in any pass, every line goes to the general reader, which
    // looks each name up through the open blocks and notes its use.
    if (as.scopes.used)
        return false;
    const SyntaxRules& rules = *as.rules;
    const CommonChars& chars = common_chars[static_cast<int>(rules.syntax)];
    const char* text = line.data();
    size_t size = line.size();
    bool kavo = rules.syntax == SourceSyntax::kavo;
    bool dasm = rules.syntax == SourceSyntax::dasm;
    size_t pos = 0;
    ShortName label;
    if (size > 0 && !is_blank(text[0])) {
        if (text[0] == ';')
            return true; // a comment line
        if (!is_ascii_letter(text[0]) && text[0] != '_')
            return false;
        while (pos < size && chars.word[static_cast<unsigned char>(text[pos])])
            ++pos;
        label.text = std::string_view(text, pos);
        bool colon = false;
        if (pos < size && text[pos] == ':' &&
            (rules.syntax == SourceSyntax::ca65 || rules.syntax == SourceSyntax::tass64)) {
            colon = true;
            ++pos;
        }
        if (pos < size && !is_blank(text[pos]))
            return false;
        skip_blanks(line, pos);
        size_t length = label.text.size();
        // dasm's directives have no dot: dc, ds, org and the others may stand where a label does.
        bool may_be_operation =
            !kavo && (length == 1 || length == 3 || (length <= 5 && as.mnemonics.has_longer_names) ||
                      (dasm && find_directive(rules, label.text) != Directive::none));
        if (pos < size && text[pos] == '=') {
            // name = $hex
            size_t at = pos + 1;
            skip_blanks(line, at);
            ExprValue value;
            if (colon || !read_short_hex(rules, text, size, at, 4, &value))
                return false;
            skip_blanks(line, at);
            if (at < size)
                return false;
            key_short_name(rules, &label);
            if (may_be_operation || !label.keyed)
                define_symbol(as, label.text, value, place);
            else
                define_entry(as, add_symbol_key(as.symbols, label.text, label.hash), label.text, value,
                             place);
            return true;
        }
        if (!kavo && ((may_be_operation && is_operation(as, label.text)) ||
                      (rules.syntax == SourceSyntax::ca65 && !colon && !as.labels_without_colons)))
            return false;
        key_short_name(rules, &label);
    } else {
        skip_blanks(line, pos);
        if (pos < size && text[pos] == ';')
            return true; // a comment line
    }
    if (pos >= size) {
        if (!label.text.empty())
            define_short_label(as, label, place);
        return true;
    }
    size_t word_start = pos;
    if (pos + 3 <= size && is_ascii_letter(text[pos]) && is_ascii_letter(text[pos + 1]) &&
        is_ascii_letter(text[pos + 2]) && (pos + 3 == size || is_blank(text[pos + 3]))) {
        pos += 3; // three letters, as every mnemonic but the 65C02's bbr0 and the like
    } else {
        if (text[pos] == '.' || text[pos] == '!')
            ++pos;
        while (pos < size && chars.word[static_cast<unsigned char>(text[pos])])
            ++pos;
        // dasm's size after a mnemonic or a data directive: "lda.w", "dc.b".
        if (dasm && pos + 1 < size && text[pos] == '.' && std::strchr("zZwWbB", text[pos + 1]))
            pos += 2;
        if (pos < size && !is_blank(text[pos]))
            return false;
    }
    size_t word_length = pos - word_start;
    std::string_view word(text + word_start, word_length);
    int name_force = 0; // dasm's .z (or .b) and .w after a mnemonic
    if (dasm && word_length == 5 && word[3] == '.' && is_ascii_letter(word[0]) &&
        find_directive(rules, word) == Directive::none) {
        char mark = ascii_lower(word[4]);
        name_force = mark == 'w' ? 2 : 1;
        word_length = 3;
        word = word.substr(0, 3);
    }
    while (pos < size && is_blank(text[pos]))
        ++pos;
    size_t end = size;
    while (end > pos && is_blank(text[end - 1]))
        --end;
    std::string_view operand(text + pos, end - pos);
    if (word_length == 3 && is_ascii_letter(text[word_start])) {
        int key = mnemonic_letters_key(word[0], word[1], word[2]);
        int slot = as.mnemonics.slots[key];
        if (slot < 0 || !is_ascii_letter(word[1]) || !is_ascii_letter(word[2]))
            return false;
        // xa's 65C02 has no wai and no stp: the general reader says so.
        if (rules.syntax == SourceSyntax::xa &&
            (key == mnemonic_letters_key('w', 'a', 'i') || key == mnemonic_letters_key('s', 't', 'p')))
            return false;
        // An operand of another form is one statement without a comment when it
        // holds only the characters of plain operands.
        ShortOperand op;
        if (!lex_short_operand(rules, operand, &op)) {
            for (char c : operand) {
                if (!chars.plain[static_cast<unsigned char>(c)])
                    return false;
            }
            op.mode = AddressMode::illegal;
        }
        if (!label.text.empty())
            define_short_label(as, label, place);
        if (op.mode == AddressMode::illegal)
            assemble_instruction(as, as.mnemonics.modes[slot], word, name_force, operand, place);
        else
            assemble_short_instruction(as, as.mnemonics.modes[slot], word, name_force, operand, op, place);
        return true;
    }
    return assemble_short_data_line(as, label, word, operand, place);
}

} // namespace verify_detail
