// Passes over the source until the labels settle; each pass reads every line
// of the source and of its included files and places its bytes. Nothing is
// passed over: a line that cannot be read is an error with its place.
#include "kavo/verify/assembler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/fresh_pages.h"
#include "kavo/verify/source_limits.h"
#include "kavo/verify/text_scan.h"

namespace verify_detail {

namespace {

constexpr int max_passes = 20;

std::string first_word(std::string_view line, std::string_view* rest);

// xa's + or & before a label at pos, moved past; 0 when there is none.
char label_scope(const Assembler& as, std::string_view text, size_t& pos)
{
    if ((text[pos] == '+' || text[pos] == '&') && pos + 1 < text.size() &&
        is_name_start(*as.rules, text[pos + 1]))
        return text[pos++];
    return 0;
}

// dasm's "name equ value", "name set value" (which a later set may change) and "name eqm value"
// with the label read and pos after it; false when the line is none of them.
bool assemble_dasm_equate(Assembler& as, std::string_view label, std::string_view text, size_t pos,
                          const SourcePlace& place)
{
    std::string_view word = read_word(as, text, pos, false);
    bool set = same_word(word, "set");
    if (!(set || same_word(word, "equ") || same_word(word, "eqm")) ||
        (pos < text.size() && text[pos] != ' ' && text[pos] != '\t'))
        return false;
    if (same_word(word, "eqm")) {
        error(as, place, "eqm cannot be verified: dasm works its value out anew wherever the name is used");
        return true;
    }
    ExprValue value;
    if (!whole_expression(as, trim(text.substr(pos)), place, &value) && as.final_pass)
        return true;
    define_symbol(as, label, value, place, 0, set);
    return true;
}

// When dasm defines the label of a line: at the address where the line starts, at the one after the
// directive (org, rorg and align move the address first), or not at all (echo, processor, include,
// seg and end, after which dasm does not know the label).
enum class DasmLabel { before, after, none };

// The timing of a dasm label before the word at pos.
DasmLabel dasm_label_timing(const Assembler& as, std::string_view text, size_t pos)
{
    std::string_view word = read_word(as, text, pos, false);
    if (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')
        return DasmLabel::before; // the statement reader finds what is wrong with it
    switch (find_directive(*as.rules, word)) {
    case Directive::origin:
    case Directive::relocation:
    case Directive::align:
        return DasmLabel::after;
    case Directive::no_bytes:
    case Directive::cpu:
    case Directive::include:
    case Directive::dasm_seg:
    case Directive::dasm_seg_u:
    case Directive::end:
        return same_word(word, "list") ? DasmLabel::before : DasmLabel::none;
    default:
        return DasmLabel::before;
    }
}

// Reads one statement: a label, an equate, an origin, an instruction or a directive, and places it.
void assemble_statement(Assembler& as, std::string_view text, bool column_0, const SourcePlace& place)
{
    size_t pos = 0;
    skip_blanks(text, pos);
    if (pos >= text.size())
        return;
    bool starts_line = column_0 && pos == 0;
    if (as.rules->syntax == SourceSyntax::acme && text[pos] == '}') {
        as.line_clean = false;
        as.settled = false;
        if (trim(text.substr(pos + 1)).empty() && !as.pseudo_pc_stack.empty()) {
            as.pc = as.pc + as.position_offset - as.pseudo_pc_stack.back();
            as.position_offset = as.pseudo_pc_stack.back();
            as.pseudo_pc_stack.pop_back();
        } else {
            error(as, place, "cannot read '" + std::string(text.substr(pos)) + "'");
        }
        return;
    }
    if (as.rules->syntax == SourceSyntax::xa && text[pos] == '#') {
        // xa's preprocessor line: only the include is read.
        std::string_view rest;
        if (!starts_line || first_word(text, &rest) != "#include") {
            error(as, place, "cannot read '" + std::string(text.substr(pos)) + "'");
            return;
        }
        assemble_directive(as, Directive::include, rest, place);
        return;
    }
    if (text[pos] == '*' &&
        (as.rules->syntax == SourceSyntax::tass64 || as.rules->syntax == SourceSyntax::acme ||
         as.rules->syntax == SourceSyntax::xa)) {
        size_t at = pos + 1;
        skip_blanks(text, at);
        if (at < text.size() && text[at] == '=') {
            as.line_clean = false;
            ExprValue value;
            if (!whole_expression(as, trim(text.substr(at + 1)), place, &value))
                return;
            if (!value.known || value.value < 0 || value.value > 0xFFFF) {
                error(as, place, "the origin must be a known address");
                return;
            }
            if (!as.pseudo_pc_stack.empty()) {
                error(as, place, "an origin inside a pseudo-address block cannot be verified");
                return;
            }
            if (as.rules->output_form == OutputForm::address_image && !as.line_bytes.empty())
                as.settled = false; // the bytes of an address image no longer follow each other
            as.pc = value.value;
            as.pc_known = true;
            as.position_offset = 0;
            return;
        }
    }
    bool xa = as.rules->syntax == SourceSyntax::xa;
    if (xa && text[pos] == '-' && pos + 1 < text.size() && is_name_start(*as.rules, text[pos + 1])) {
        error(as, place, "xa's labels that may be defined again (-name) cannot be verified");
        return;
    }
    // xa's + and & before a label define it outside every block or in the block around this one.
    char scope = xa ? label_scope(as, text, pos) : 0;
    size_t word_start = pos;
    std::string_view word = read_word(as, text, pos, starts_line);
    if (word.empty()) {
        error(as, place, "cannot read '" + std::string(text.substr(word_start)) + "'");
        return;
    }
    std::string_view label;
    bool colon = false;
    if (as.rules->syntax != SourceSyntax::kavo && pos < text.size() && text[pos] == ':' &&
        !is_operation(as, word) && as.rules->syntax != SourceSyntax::acme) {
        colon = true;
        ++pos;
    }
    size_t after = pos;
    skip_blanks(text, after);
    bool equate =
        after < text.size() && text[after] == '=' && (after + 1 >= text.size() || text[after + 1] != '=');
    bool assign = after + 1 < text.size() && text[after] == ':' && text[after + 1] == '=' &&
                  as.rules->syntax != SourceSyntax::kavo && as.rules->syntax != SourceSyntax::acme;
    if (as.rules->syntax == SourceSyntax::kavo) {
        if (starts_line)
            label = word;
    } else if (colon || equate || assign) {
        label = word;
    } else if (!is_operation(as, word)) {
        if (as.rules->syntax == SourceSyntax::ca65 && !(starts_line && as.labels_without_colons)) {
            error(as, place, "unknown instruction or directive " + std::string(word));
            return;
        }
        if (as.rules->syntax == SourceSyntax::tass64 || as.rules->syntax == SourceSyntax::acme ||
            as.rules->syntax == SourceSyntax::xa || starts_line)
            label = word;
    }
    if (!label.empty()) {
        pos = after;
        if (equate || assign) {
            ExprValue value;
            pos += equate ? 1 : 2;
            std::string_view expression = trim(text.substr(pos));
            if (!whole_expression(as, expression, place, &value) && as.final_pass)
                return;
            define_symbol(as, label, value, place, scope);
            return;
        }
        if (as.rules->syntax == SourceSyntax::dasm && assemble_dasm_equate(as, label, text, pos, place))
            return;
        DasmLabel timing =
            as.rules->syntax == SourceSyntax::dasm ? dasm_label_timing(as, text, pos) : DasmLabel::before;
        if (timing == DasmLabel::none) {
            error(as, place, "dasm defines no label " + std::string(label) + " on this line");
            return;
        }
        if (timing == DasmLabel::after) {
            word = read_word(as, text, pos, false);
            assemble_operation(as, word, trim(text.substr(pos)), place);
            define_label(as, label, place);
            return;
        }
        define_label(as, label, place, scope);
        for (;;) {
            if (pos >= text.size())
                return;
            scope = xa ? label_scope(as, text, pos) : 0;
            word_start = pos;
            word = read_word(as, text, pos, false);
            if (word.empty()) {
                error(as, place, "cannot read '" + std::string(text.substr(word_start)) + "'");
                return;
            }
            if (!xa || is_operation(as, word))
                break;
            // xa takes every word before the operation for a label, or the last of them for an equate.
            if (pos < text.size() && text[pos] == ':')
                ++pos;
            after = pos;
            skip_blanks(text, after);
            if (after < text.size() && text[after] == '=') {
                ExprValue value;
                if (!whole_expression(as, trim(text.substr(after + 1)), place, &value) && as.final_pass)
                    return;
                define_symbol(as, word, value, place, scope);
                return;
            }
            if (after == pos && pos < text.size())
                break; // no label: what follows it cannot be read
            define_label(as, word, place, scope);
            pos = after;
        }
    }
    // xa takes an operand straight after the operation: "lda#1".
    bool operand_next = xa && !scope && is_operation(as, word);
    if ((pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && !operand_next) || scope) {
        error(as, place, "cannot read '" + std::string(text.substr(word_start - (scope ? 1 : 0))) + "'");
        return;
    }
    assemble_operation(as, word, trim(text.substr(pos)), place);
}

// The characters at which the statement splitter of a dialect must look.
struct SpecialChars {
    bool special[256];
};

const SpecialChars& special_chars(const SyntaxRules& rules)
{
    static SpecialChars tables[6];
    static bool built = false;
    if (!built) {
        for (int syntax = 0; syntax < 6; ++syntax) {
            SpecialChars& table = tables[syntax];
            for (bool& flag : table.special)
                flag = false;
            for (unsigned char c : std::string_view(";\"'"))
                table.special[c] = true;
            if (syntax == static_cast<int>(SourceSyntax::acme)) {
                for (unsigned char c : std::string_view("/:{"))
                    table.special[c] = true;
            }
            if (syntax == static_cast<int>(SourceSyntax::xa)) {
                for (unsigned char c : std::string_view("/:"))
                    table.special[c] = true;
            }
        }
        built = true;
    }
    return tables[static_cast<int>(rules.syntax)];
}

// True when one of the eight bytes of word is c.
constexpr bool has_byte(uint64_t word, char c)
{
    uint64_t x = word ^ (0x0101010101010101ull * static_cast<unsigned char>(c));
    return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// Moves i on by eight bytes at a time while none of them is one the statement splitter looks at.
void skip_plain(std::string_view line, size_t& i, bool acme)
{
    while (i + 8 <= line.size()) {
        uint64_t word;
        std::memcpy(&word, line.data() + i, 8);
        if (has_byte(word, ';') || has_byte(word, '"') || has_byte(word, '\''))
            return;
        if (acme && (has_byte(word, '/') || has_byte(word, ':') || has_byte(word, '{')))
            return;
        i += 8;
    }
}

// Cuts the comment off a line and splits it into statements; false when a quote is left open.
bool split_line(const SyntaxRules& rules, std::string_view line, std::vector<std::string_view>* statements)
{
    statements->clear();
    const bool* special = special_chars(rules).special;
    bool acme = rules.syntax == SourceSyntax::acme;
    bool colons = acme || rules.syntax == SourceSyntax::xa; // ':' and '/' are looked at
    size_t start = 0;
    size_t i = 0;
    size_t size = line.size();
    for (; i < size; ++i) {
        skip_plain(line, i, colons);
        while (i < size && !special[static_cast<unsigned char>(line[i])])
            ++i;
        if (i >= size)
            break;
        char c = line[i];
        // xa's // comments are taken out before, where quotes in apostrophes do not hide them.
        if (c == ';' || (c == '/' && acme && i + 1 < size && line[i + 1] == '/'))
            break;
        if (c == '"' ||
            (c == '\'' && (rules.syntax == SourceSyntax::tass64 || rules.syntax == SourceSyntax::xa))) {
            // A string: up to its closing quote, past acme's backslash escapes.
            if (acme) {
                for (++i; i < size && line[i] != c; ++i) {
                    if (line[i] == '\\')
                        ++i;
                }
            } else {
                const void* close =
                    i + 1 < size ? std::memchr(line.data() + i + 1, c, size - i - 1) : nullptr;
                i = close ? size_t(static_cast<const char*>(close) - line.data()) : size;
            }
            if (i >= size)
                return false;
        } else if (c == '\'' && rules.syntax == SourceSyntax::dasm) {
            // dasm's character constant 'c, without a closing quote.
            if (i + 1 >= size)
                return false;
            ++i;
        } else if (c == '\'') {
            // A character constant 'c'.
            if (i + 2 >= size || line[i + 2] != '\'')
                return false;
            i += 2;
        } else if (c == ':') {
            statements->push_back(line.substr(start, i - start));
            start = i + 1;
        } else if (c == '{') {
            statements->push_back(line.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    statements->push_back(line.substr(start, std::min(i, size) - start));
    return true;
}

// The first word of a line in lower case, and the text after it.
std::string first_word(std::string_view line, std::string_view* rest)
{
    size_t pos = 0;
    skip_blanks(line, pos);
    size_t first = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != ';')
        ++pos;
    if (rest) {
        std::string_view tail = line.substr(pos);
        size_t comment = tail.find(';');
        *rest = trim(comment == std::string_view::npos ? tail : tail.substr(0, comment));
    }
    return lower(line.substr(first, pos - first));
}

void assemble_lines(Assembler& as, int file_index, size_t begin, size_t begin_start, size_t end);

// True when the first word of a line starts with a dot, as ca65's .repeat and .endrepeat do.
bool starts_with_dot(std::string_view line)
{
    size_t pos = 0;
    skip_blanks(line, pos);
    return pos < line.size() && line[pos] == '.';
}

// Places a line as the last pass did, when nothing it depends on has changed; false when it must be read.
bool replay_line(Assembler& as, const LineRecord& record, const SourcePlace& place)
{
    // While xa's blocks scope the names, every use of a name is noted as the line is read.
    if (!(record.pc_and_count & record_replayable) || as.labels_changed || as.scopes.used ||
        (record.pc_and_count & ((1u << record_pc_bits) - 1)) != as.pc || as.position_offset != 0 ||
        !as.pc_known)
        return false;
    if (record.label) {
        Symbol& label = as.symbols.entries[record.label - 1].symbol;
        if (label.defined_pass == as.symbols.pass)
            return false; // defined twice: read it for the message
        label.defined_pass = as.symbols.pass;
        label.place = place;
        if (label.opens_scope)
            ++as.dollar_scope; // as define_label counts a dasm label
    }
    uint32_t count = (record.pc_and_count >> record_pc_bits) & record_max_count;
    if (as.pc >= 0 && as.pc + count <= 0x10000) {
        // No byte runs past the end of memory: emit_byte would record them again and nothing else.
        if (as.final_pass) {
            const uint8_t* bytes = as.line_bytes.data() + record.first_byte;
            if (as.rules->output_form == OutputForm::stream) {
                append_bytes(as.out->output, bytes, count);
                if (as.record_places) {
                    for (uint32_t i = 0; i < count; ++i)
                        as.out->output_places.push_back(place);
                }
            } else {
                for (uint32_t i = 0; i < count; ++i)
                    place_image_byte(as, as.pc + i + as.position_offset, bytes[i], place);
            }
        }
        as.pc += count;
        return true;
    }
    for (uint32_t i = 0; i < count; ++i)
        emit_byte(as, as.line_bytes[record.first_byte + i], place);
    as.line_bytes.resize(as.line_bytes.size() - count); // emit_byte recorded them again
    return true;
}

// a times b, or the largest number when that does not fit.
uint64_t saturated_product(uint64_t a, uint64_t b)
{
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// ca65's .repeat count[, name] ... .endrepeat starting at line n, whose body
// starts at body_start in the text; returns the line of .endrepeat (the end of
// the lines when there is none) and sets *after to where the line after it starts.
size_t assemble_repeat(Assembler& as, int file_index, size_t n, size_t body_start, size_t end,
                       std::string_view header, size_t* after)
{
    SourcePlace place{file_index, uint32_t(n + 1)};
    SourceFile& file = as.files[size_t(file_index)];
    std::string header_text(header); // the line may leave the window of a file read in pieces
    header = header_text;
    size_t depth = 1, last = n + 1, start = body_start;
    bool found = false;
    for (; last < end && file.has_line(start); ++last) {
        std::string word = first_word(file.line_at(start, &start), nullptr);
        if (word == ".repeat" || word == ".rep") {
            ++depth;
        } else if ((word == ".endrepeat" || word == ".endrep") && --depth == 0) {
            found = true;
            break;
        }
    }
    *after = start;
    if (!found) {
        error(as, place, ".repeat without .endrepeat");
        *after = SIZE_MAX; // nothing after it is read
        return last;
    }
    std::vector<std::string_view> items;
    if (!split_items(header, 0, &items) || items.size() > 2 || items[0].empty()) {
        error(as, place, "a count and at most one name expected");
        return last;
    }
    ExprValue count;
    if (!whole_expression(as, items[0], place, &count))
        return last;
    if (!count.known || count.forward) {
        error(as, place, "the count must be known where it stands");
        return last;
    }
    if (count.value < 0 || count.value > 0x10000) {
        error(as, place, "count out of range");
        return last;
    }
    // The lines and text of the body as often as this repeat and those around it read them.
    uint64_t factor = saturated_product(as.repeat_factor, uint64_t(count.value));
    uint64_t body_lines = last - (n + 1), body_text = *after - body_start;
    if (saturated_product(factor, body_lines) > as.line_limit - std::min(as.lines_read, as.line_limit)) {
        stop(as, place, bound_message(line_count_bound));
        return last;
    }
    if (saturated_product(factor, body_text) > as.text_limit - std::min(as.text_read, as.text_limit)) {
        stop(as, place, bound_message(text_bound));
        return last;
    }
    std::string_view key = items.size() == 2 ? items[1] : std::string_view();
    bool ignore_case = as.rules->names_ignore_case;
    if (!key.empty() && find_symbol(as.symbols, key, ignore_case)) {
        error(as, place, "the name " + std::string(items[1]) + " is already defined");
        return last;
    }
    uint64_t outer_factor = as.repeat_factor;
    for (int64_t i = 0; i < count.value && !as.ended && !as.file_ended; ++i) {
        as.repeat_factor = saturated_product(outer_factor, uint64_t(count.value - i)); // the rounds to come
        if (!key.empty()) {
            Symbol& counter = as.symbols.entries[add_symbol(as.symbols, key, ignore_case)].symbol;
            counter.value = i;
            counter.known = true;
            counter.defined_pass = as.symbols.pass;
            counter.place = place;
        }
        assemble_lines(as, file_index, n + 1, body_start, last);
    }
    as.repeat_factor = outer_factor;
    if (!key.empty())
        remove_symbol(as.symbols, key, ignore_case);
    return last;
}

// Assembles the lines from line begin, which starts at begin_start in the text, up to line end or the end of the file.
void assemble_lines(Assembler& as, int file_index, size_t begin, size_t begin_start, size_t end)
{
    std::vector<std::string_view> statements;
    SourceFile& file = as.files[size_t(file_index)];
    size_t next = begin_start;
    for (size_t n = begin, start = begin_start; n < end && file.has_line(start); ++n, start = next) {
        if (as.ended || as.file_ended)
            return;
        std::string_view line = file.line_at(start, &next);
        SourcePlace place{file_index, uint32_t(n + 1)};
        if (!count_line(as, line, place))
            return;
        uint64_t sequence = as.line_sequence++;
        if (sequence < as.records.size() && replay_line(as, as.records[sequence], place))
            continue;
        as.line_clean = true;
        as.line_label = 0;
        if (as.rules->syntax == SourceSyntax::xa) {
            bool joined = false;
            line = xa_comments_removed(as, line, n, next, place, &joined);
            if (as.stopped)
                return;
            if (joined)
                as.line_clean = false; // a replay would not pass over the lines taken in
            if (xa_preprocessor_line(as, line, place))
                continue;
            line = xa_defines_put_in(as, line);
        }
        if (as.rules->syntax == SourceSyntax::dasm)
            line = dasm_comments_blanked(as, line, place);
        int64_t pc = as.pc;
        int64_t position_offset = as.position_offset;
        size_t first_byte = as.line_bytes.size();
        as.statement_index = 0;
        bool read_short = as.short_routes && assemble_short_line(as, line, place);
        if (!read_short && as.rules->syntax == SourceSyntax::ca65 && starts_with_dot(line)) {
            std::string_view rest;
            std::string word = first_word(line, &rest);
            if (word == ".repeat" || word == ".rep") {
                n = assemble_repeat(as, file_index, n, next, end, rest, &next);
                continue;
            }
            if (word == ".endrepeat" || word == ".endrep") {
                error(as, place, ".endrepeat without .repeat");
                continue;
            }
        }
        size_t statement_count = 1;
        as.statement_index = 0;
        if (read_short) {
            statements.clear();
        } else if (!split_line(*as.rules, line, &statements)) {
            error(as, place, "a quote is not closed");
            continue;
        } else {
            statement_count = statements.size();
            as.lines_read += statement_count - 1;
        }
        for (size_t i = 0; i < statements.size() && !as.ended && !as.file_ended; ++i) {
            std::string_view statement = statements[i];
            if (as.rules->syntax == SourceSyntax::acme && !statement.empty() && statement.back() == '{' &&
                i == 0 && trim(statement) == "{") {
                error(as, place, "a block without a directive");
                continue;
            }
            as.statement_index = i;
            assemble_statement(as, statement, i == 0, place);
        }
        if (as.settled && as.one_pass_possible)
            continue; // while the first pass may be the last, no line is replayed
        while (as.records.size() <= sequence)
            as.records.emplace_back();
        LineRecord& record = as.records[sequence];
        size_t byte_count = as.line_bytes.size() - first_byte;
        bool replayable = as.line_clean && statement_count == 1 && !as.ended && !as.file_ended &&
                          byte_count <= record_max_count && pc >= 0 && pc <= 0x10000 && position_offset == 0;
        record.pc_and_count =
            replayable ? uint32_t(pc) | uint32_t(byte_count) << record_pc_bits | record_replayable : 0;
        record.first_byte = uint32_t(first_byte);
        record.label = as.line_label;
    }
}

} // namespace

// Assembles the lines of a file of the assembly, from its first.
void assemble_file(Assembler& as, int file_index)
{
    assemble_lines(as, file_index, 0, 0, SIZE_MAX);
}

namespace {

// Starts a pass: the state of one pass as at the start of the source.
void start_pass(Assembler& as)
{
    ++as.symbols.pass;
    as.final_pass = as.symbols.pass >= 2;
    as.labels_changed = false;
    as.settled = as.symbols.pass == 1;
    as.fixups.clear();
    as.pc = as.rules->syntax == SourceSyntax::tass64 ? 0 : as.request->origin;
    as.pc_known = !as.rules->origin_required;
    as.position_offset = 0;
    as.pseudo_pc_stack.clear();
    as.ended = false;
    as.file_ended = false;
    as.include_depth = 0;
    as.include_chain.assign(1, 0);
    as.repeat_factor = 1;
    as.line_sequence = 0;
    as.labels_without_colons = false;
    as.subroutine = 0;
    as.dollar_scope = 0;
    as.dasm_segments.assign(1, DasmSegment());
    as.dasm_segments[0].name = "INITIAL CODE SEGMENT"; // as dasm names it: no seg line can
    as.dasm_segment = 0;
    as.fill_byte = 0xFF;
    as.image_next = -1;
    set_opcodes(as, as.request->opcodes ? as.request->opcodes : opcode_table);
    if (as.rules->syntax == SourceSyntax::xa)
        set_opcodes(as, opcode_table_65c02); // xa takes the R65C02's instructions unless told not to
    as.segment.clear();
    as.errors.clear();
    as.encodings.clear();
    as.encoding_name = "none";
    start_scopes(as.scopes);
    as.xa_defines.clear();
    if (as.rules->syntax == SourceSyntax::xa)
        check_xa_rebuild_line(as);
    if (as.rules->syntax == SourceSyntax::kavo && as.request->petscii_text)
        petscii_char_map(&as.chars);
    else if (as.rules->syntax == SourceSyntax::xa)
        as.chars = as.pet_chars; // -O PETSCII: every string and character but those of .aasc
    else
        identity_char_map(&as.chars);
    if (!as.final_pass)
        return; // only the passes that may be the last one place bytes
    Assembly& out = *as.out;
    out.output.clear();
    out.output_places.clear();
    out.output.reserve(0x10002);
    if (as.record_places)
        out.output_places.reserve(0x10002);
    if (as.rules->output_form == OutputForm::address_image) {
        as.position_bytes.assign(0x10000, 0);
        as.position_written.assign(0x10000, 0);
        if (as.record_places)
            as.position_places.assign(0x10000, SourcePlace());
    }
}

// The output file of an address-image dialect: the load address unless the
// output is plain, then every position from the lowest to the highest written.
void finish_address_image(Assembler& as)
{
    Assembly& out = *as.out;
    int lowest = -1, highest = -1;
    for (int a = 0; a < 0x10000; ++a) {
        if (as.position_written[size_t(a)]) {
            if (lowest < 0)
                lowest = a;
            highest = a;
        }
    }
    if (lowest < 0)
        return;
    if (!as.request->object_form) {
        out.output.push_back(uint8_t(lowest & 0xFF));
        out.output.push_back(uint8_t(lowest >> 8));
        if (as.record_places) {
            out.output_places.push_back(SourcePlace());
            out.output_places.push_back(SourcePlace());
        }
    }
    out.output.insert(out.output.end(), as.position_bytes.begin() + lowest,
                      as.position_bytes.begin() + highest + 1);
    if (as.record_places)
        out.output_places.insert(out.output_places.end(), as.position_places.begin() + lowest,
                                 as.position_places.begin() + highest + 1);
}

// The bytes of every fixup made as the next pass would make them, into
// line_bytes; false when one of them cannot be made without a message or
// comes out of another size, so that the next pass must be run.
bool make_fixups(Assembler& as)
{
    // The next pass checks and places as the last pass does; the bytes go to line_bytes alone.
    SyntaxRules stream_rules = *as.rules;
    stream_rules.output_form = OutputForm::stream;
    const SyntaxRules* own_rules = as.rules;
    as.rules = &stream_rules;
    as.final_pass = true;
    size_t end = as.line_bytes.size();
    bool made = true;
    for (const Fixup& fixup : as.fixups) {
        const SymbolEntry& entry = as.symbols.entries[fixup.entry];
        if (!entry.present || entry.symbol.defined_pass == 0 || !entry.symbol.known) {
            made = false;
            break;
        }
        if (fixup.slot < 0) {
            // A word of data, which the next pass checks for its range alone.
            int64_t word = entry.symbol.value;
            if (word < 0 || word > 0xFFFF || fixup.first_byte + 2 > end) {
                made = false;
                break;
            }
            as.line_bytes[fixup.first_byte] = uint8_t(word & 0xFF);
            as.line_bytes[fixup.first_byte + 1] = uint8_t(word >> 8);
            continue;
        }
        // In the next pass the name is known and defined later than the line, as in this one.
        ExprValue value;
        value.value = entry.symbol.value + fixup.offset;
        value.known = true;
        value.forward = true;
        value.force_absolute = entry.symbol.force_absolute;
        as.pc = fixup.pc;
        as.pc_known = true;
        as.position_offset = 0;
        as.line_sequence = fixup.sequence;
        as.statement_index = 0;
        const MnemonicModes& modes = as.mnemonics.modes[fixup.slot];
        SourcePlace place;
        if (fixup.mode == AddressMode::immediate) {
            if (fixup.half) {
                value.value = fixup.half == '<' ? (value.value & 0xFF) : ((value.value >> 8) & 0xFF);
                value.byte_sized = true;
                value.force_absolute = false;
            }
            if (value.value < 0 || value.value > 0xFF) {
                made = false;
                break;
            }
            emit_instruction(as, modes.opcode[static_cast<int>(AddressMode::immediate)],
                             AddressMode::immediate, value, place);
        } else if (fixup.mode == AddressMode::zero_page) {
            place_direct(as, modes, "", fixup.force, value, fixup.index, place);
        } else {
            place_indirect(as, modes, "", fixup.force, fixup.mode, value, place);
        }
        if (!as.errors.empty() || as.line_bytes.size() != end + fixup.count) {
            made = false;
            break;
        }
        std::memcpy(as.line_bytes.data() + fixup.first_byte, as.line_bytes.data() + end, fixup.count);
        as.line_bytes.resize(end);
        as.out->output.clear();
    }
    as.line_bytes.resize(end);
    as.out->output.clear();
    as.errors.clear();
    as.rules = own_rules;
    as.final_pass = false;
    return made;
}

// After a first pass that met no error and knew every value but those of its
// fixups: the output file made from the bytes of that pass, which the next
// pass would place again unchanged; false when the next pass must be run.
bool finish_in_one_pass(Assembler& as)
{
    if (!as.settled || !as.errors.empty() || !as.pseudo_pc_stack.empty() || !as.one_pass_possible)
        return false;
    int64_t end_pc = as.pc;
    if (!make_fixups(as))
        return false;
    Assembly& out = *as.out;
    out.output.clear();
    if (as.rules->output_form == OutputForm::stream) {
        out.output.swap(as.line_bytes);
        return true;
    }
    // An address image: the bytes follow each other from the address of the first.
    if (as.line_bytes.empty())
        return true;
    int64_t lowest = end_pc - int64_t(as.line_bytes.size());
    if (lowest < 0 || end_pc > 0x10000)
        return false;
    // The bytes taken over where they lie, the load address put before them.
    out.output.swap(as.line_bytes);
    if (!as.request->object_form) {
        const uint8_t load[2] = {uint8_t(lowest & 0xFF), uint8_t(lowest >> 8)};
        out.output.insert(out.output.begin(), load, load + 2);
    }
    return true;
}

// How assemble_request ended.
enum class Outcome { assembled, read_again };

// Assembles the request into *assembly. With in_pieces the files are read in
// pieces for a first pass that is the last: read_again when it was not, and
// the request must be assembled again with the files read whole.
Outcome assemble_request(const AssemblyRequest& request, Assembly* assembly, bool in_pieces)
{
    *assembly = Assembly();
    Assembler as;
    as.request = &request;
    as.rules = &syntax_rules(request.syntax);
    as.out = assembly;
    as.record_places = request.record_places;
    as.short_routes = request.short_routes;
    as.in_pieces = in_pieces;
    uint64_t divisor = std::max<uint64_t>(request.bound_divisor, 1);
    as.line_limit = line_count_bound.limit / divisor;
    as.text_limit = text_bound.limit / divisor;
    as.memory_limit = memory_bound.limit / divisor;
    bool fresh = false;
    if (load_file(as, request.source_path, request.source_path, SourcePlace(), &fresh) < 0) {
        if (as.stopped) {
            assembly->errors = as.errors;
            return Outcome::assembled;
        }
        if (in_pieces)
            return Outcome::read_again;
        assembly->errors.push_back(request.source_path + ": cannot open the source");
        return Outcome::assembled;
    }
    // Room for the lines of a source of lines of some 20 characters, reserved and touched only as used.
    size_t length = as.files[0].length;
    size_t lines = length / 16 + 1024;
    as.records.reserve(lines);
    as.fixups.reserve(lines);
    prepare_pages(as.fixups.data(),
                  length / 200 * sizeof(Fixup)); // a name used before it is defined every tenth line
    as.first_decisions.reserve(lines);
    if (as.rules->zero_page_rule != ZeroPageRule::final_value)
        prepare_pages(as.first_decisions.data(), length / 20); // a decision for a line of some 20 characters
    as.one_pass_possible = !as.record_places && as.short_routes;
    as.line_bytes.reserve(0x10000);
    prepare_pages(as.line_bytes.data(), std::min<size_t>(0x10000, length / 8));
    petscii_char_map(&as.pet_chars);
    if (request.syntax == SourceSyntax::xa) {
        read_xa_rebuild_line(as);
        // xa's PETSCII (-O PETSCII) gives the capitals $61-$7a; without -O its strings are ASCII.
        for (int c = 'A'; c <= 'Z'; ++c)
            as.pet_chars.code[c] = uint8_t(c + 0x20);
        if (as.xa_charset == "ASCII")
            identity_char_map(&as.pet_chars);
    }
    identity_char_map(&as.raw_chars);
    reset_symbols(as.symbols, length / 80 + 64); // a name for every fourth line
    bool settled = false;
    bool one_pass = false;
    for (int pass = 1; pass <= max_passes; ++pass) {
        start_pass(as);
        assemble_file(as, 0);
        finish_dasm_comments(as);
        if (as.stopped) {
            // A bound was passed: no other pass, nothing more to say.
            assembly->passes = as.symbols.pass;
            assembly->errors = as.errors;
            return Outcome::assembled;
        }
        if (pass == 1) {
            bool read_through = true;
            for (const SourceFile& file : as.files)
                read_through = read_through && !file.went_back;
            if (read_through && finish_in_one_pass(as)) {
                settled = one_pass = true;
                assembly->passes = 1;
                assembly->read_in_pieces = in_pieces;
                break;
            }
            if (in_pieces)
                return Outcome::read_again;
        }
        finish_blocks(as);
        // dasm leaves a rorg open at the end of the source.
        if (!as.ended && as.include_depth == 0 && !as.pseudo_pc_stack.empty() && as.final_pass &&
            as.rules->syntax != SourceSyntax::dasm)
            error(as, SourcePlace{0, uint32_t(as.files[0].line_count())},
                  "a pseudo-address block is not closed");
        if (as.final_pass && !as.labels_changed) {
            settled = true;
            break;
        }
    }
    if (!one_pass)
        assembly->passes = as.symbols.pass;
    if (!settled)
        as.errors.push_back(request.source_path + ": the label values do not settle");
    if (as.rules->output_form == OutputForm::address_image && !one_pass)
        finish_address_image(as);
    assembly->errors = as.errors;
    if (request.keep_symbols)
        assembly->symbols = std::move(as.symbols);
    return Outcome::assembled;
}

} // namespace

} // namespace verify_detail

using verify_detail::assemble_request;
using verify_detail::Outcome;

bool assemble_source(const AssemblyRequest& request, Assembly* assembly)
{
    // A source that one pass settles is read in pieces, which keeps few pages of memory in use.
    bool in_pieces = request.short_routes && !request.record_places;
    if (!in_pieces || assemble_request(request, assembly, true) == Outcome::read_again)
        assemble_request(request, assembly, false);
    return assembly->errors.empty();
}

std::string place_text(const Assembly& assembly, const SourcePlace& place)
{
    if (place.file < 0 || size_t(place.file) >= assembly.files.size())
        return "(no line)";
    return assembly.files[size_t(place.file)] + ":" + std::to_string(place.line);
}
