// Passes over the source until the labels settle; each pass reads every line
// of the source and of its included files and places its bytes. Nothing is
// passed over: a line that cannot be read is an error with its place.
#include "kavo/verify/assembler.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

#include "kavo/verify/expression.h"
#include "kavo/verify/instruction_set.h"

namespace {

constexpr int max_passes = 20;
constexpr int max_include_depth = 16;
constexpr size_t max_errors = 100;

struct SourceFile {
    std::string path;
    std::vector<std::string> lines;
};

// What one instruction chose in the pass that decides sizes.
enum Decision : uint8_t { undecided = 0, chose_zero_page = 1, chose_absolute = 2, chose_forward = 4 };

enum class Directive {
    none,
    bytes,        // values and strings, one byte each
    words,        // 16-bit values, low byte first
    fill,         // count and value
    origin,       // ca65 .org: the address only
    include,      // another source file
    end,          // the end of the source
    end_of_file,  // acme !eof: the end of this file
    charmap,      // ca65 .charmap
    feature,      // ca65 .feature
    cpu,          // .setcpu, .cpu, !cpu
    segment,      // ca65 .segment
    logical,      // 64tass .logical
    here,         // 64tass .here / .endlogical
    encoding,     // 64tass .enc
    char_def,     // 64tass .cdef
    pseudo_pc,    // acme !pseudopc
    text_current, // acme !text: the current conversion table
    text_pet,     // acme !pet
    text_raw,     // acme !raw
    convtab,      // acme !convtab
};

struct DirectiveName {
    const char* name;
    Directive directive;
};

const DirectiveName kavo_directives[] = {
    {"db", Directive::bytes},
    {"dw", Directive::words},
    {"include", Directive::include},
    {".end", Directive::end},
};

const DirectiveName ca65_directives[] = {
    {".byte", Directive::bytes},      {".byt", Directive::bytes},  {".word", Directive::words},
    {".addr", Directive::words},      {".res", Directive::fill},   {".org", Directive::origin},
    {".include", Directive::include}, {".end", Directive::end},    {".charmap", Directive::charmap},
    {".feature", Directive::feature}, {".setcpu", Directive::cpu}, {".p02", Directive::cpu},
    {".segment", Directive::segment},
};

const DirectiveName tass64_directives[] = {
    {".byte", Directive::bytes},      {".text", Directive::bytes},      {".word", Directive::words},
    {".addr", Directive::words},      {".fill", Directive::fill},       {".include", Directive::include},
    {".end", Directive::end},         {".logical", Directive::logical}, {".here", Directive::here},
    {".endlogical", Directive::here}, {".enc", Directive::encoding},    {".cdef", Directive::char_def},
    {".cpu", Directive::cpu},
};

const DirectiveName acme_directives[] = {
    {"!byte", Directive::bytes},
    {"!by", Directive::bytes},
    {"!08", Directive::bytes},
    {"!8", Directive::bytes},
    {"!word", Directive::words},
    {"!wo", Directive::words},
    {"!16", Directive::words},
    {"!fill", Directive::fill},
    {"!fi", Directive::fill},
    {"!source", Directive::include},
    {"!src", Directive::include},
    {"!eof", Directive::end_of_file},
    {"!endoffile", Directive::end_of_file},
    {"!cpu", Directive::cpu},
    {"!pseudopc", Directive::pseudo_pc},
    {"!text", Directive::text_current},
    {"!tx", Directive::text_current},
    {"!pet", Directive::text_pet},
    {"!raw", Directive::text_raw},
    {"!convtab", Directive::convtab},
    {"!ct", Directive::convtab},
};

struct Assembler {
    const AssemblyRequest* request = nullptr;
    const SyntaxRules* rules = nullptr;
    Assembly* out = nullptr;
    std::vector<SourceFile> files;
    SymbolTable symbols;
    bool final_pass = false;
    bool labels_changed = false;

    // The state of one pass.
    int64_t pc = 0;
    bool pc_known = false;
    int64_t position_offset = 0; // output position less address (64tass .logical, acme !pseudopc)
    std::vector<int64_t> pseudo_pc_stack;
    bool ended = false;
    bool file_ended = false;
    int include_depth = 0;
    uint64_t line_sequence = 0; // lines read in this pass; with the statement index it keys decisions
    uint64_t statement_index = 0;
    bool labels_without_colons = false;
    std::string segment;
    CharMap chars;                                      // the encoding of strings and characters
    std::unordered_map<std::string, CharMap> encodings; // 64tass encodings defined by name
    std::string encoding_name;
    std::vector<std::string> errors;

    std::unordered_map<uint64_t, uint8_t> decisions; // kept from the pass that decides sizes
    std::vector<uint8_t> position_bytes;
    std::vector<uint8_t> position_written;
    std::vector<SourcePlace> position_places;
};

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

void skip_blanks(const std::string& text, size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

void error(Assembler& as, const SourcePlace& place, const std::string& message)
{
    if (as.errors.size() < max_errors)
        as.errors.push_back(place_text(*as.out, place) + ": " + message);
}

void petscii_char_map(CharMap* map)
{
    identity_char_map(map);
    for (int c = 'a'; c <= 'z'; ++c)
        map->code[c] = uint8_t(c - 'a' + 0x41);
    for (int c = 'A'; c <= 'Z'; ++c)
        map->code[c] = uint8_t(c - 'A' + 0xC1);
}

ExpressionContext expression_context(Assembler& as)
{
    ExpressionContext context;
    context.rules = as.rules;
    context.symbols = &as.symbols;
    context.chars = &as.chars;
    context.pc = as.pc;
    context.pc_known = as.pc_known;
    context.final_pass = as.final_pass;
    return context;
}

// Reads a whole expression that must fill the text.
bool whole_expression(Assembler& as, const std::string& text, const SourcePlace& place, ExprValue* value)
{
    ExpressionContext context = expression_context(as);
    size_t pos = 0;
    if (!parse_expression(context, text, pos, value)) {
        error(as, place, context.error);
        return false;
    }
    skip_blanks(text, pos);
    if (pos < text.size()) {
        error(as, place, "cannot read '" + text.substr(pos) + "' after the expression");
        return false;
    }
    return true;
}

// Splits a list at the commas that stand outside quotes and parentheses.
bool split_items(const std::string& text, char escape, std::vector<std::string>* items)
{
    items->clear();
    std::string item;
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == escape && i + 1 < text.size()) {
                item += c;
                c = text[++i];
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            items->push_back(trim(item));
            item.clear();
            continue;
        }
        item += c;
    }
    if (quote)
        return false;
    items->push_back(trim(item));
    return true;
}

void emit_byte(Assembler& as, int64_t value, const SourcePlace& place)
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
    uint32_t address = uint32_t(as.pc);
    if (as.final_pass) {
        as.out->image[address] = byte;
        as.out->written[address] = 1;
        as.out->places[address] = place;
        if (as.rules->output_form == OutputForm::stream) {
            as.out->output.push_back(byte);
            as.out->output_places.push_back(place);
        } else {
            int64_t position = as.pc + as.position_offset;
            if (position < 0 || position > 0xFFFF) {
                error(as, place, "the output position runs past $ffff");
            } else {
                as.position_bytes[size_t(position)] = byte;
                as.position_written[size_t(position)] = 1;
                as.position_places[size_t(position)] = place;
            }
        }
    }
    ++as.pc;
}

// Moves the address on without writing (64tass .fill without a value).
void skip_bytes(Assembler& as, int64_t count)
{
    as.pc += count;
}

bool in_range(Assembler& as, const ExprValue& value, int64_t low, int64_t high, const SourcePlace& place,
              const char* what)
{
    if (!as.final_pass || !value.known || (value.value >= low && value.value <= high))
        return true;
    char text[96];
    std::snprintf(text, sizeof text, "value %lld out of range for %s", static_cast<long long>(value.value),
                  what);
    error(as, place, text);
    return false;
}

void define_symbol(Assembler& as, const std::string& name, const ExprValue& value, const SourcePlace& place)
{
    if (name.empty() || !is_name_start(*as.rules, name[0])) {
        error(as, place, "cannot read the name '" + name + "'");
        return;
    }
    for (char c : name) {
        if (!is_name_char(*as.rules, c)) {
            error(as, place, "cannot read the name '" + name + "'");
            return;
        }
    }
    if (as.rules->syntax != SourceSyntax::kavo && find_mnemonic(lower(name))) {
        error(as, place, "the name " + name + " is a mnemonic");
        return;
    }
    std::string key = symbol_key(name, as.rules->names_ignore_case);
    std::string low = lower(name);
    if (as.rules->syntax != SourceSyntax::kavo && (low == "a" || low == "x" || low == "y")) {
        error(as, place, "the name " + name + " is a register");
        return;
    }
    Symbol& symbol = as.symbols.names[key];
    if (symbol.defined_pass == as.symbols.pass) {
        error(as, place, "name " + name + " defined twice, first at " + place_text(*as.out, symbol.place));
        return;
    }
    if (symbol.defined_pass == 0 || symbol.value != value.value || symbol.known != value.known)
        as.labels_changed = true;
    symbol.value = value.value;
    symbol.known = value.known;
    symbol.force_absolute = value.force_absolute;
    symbol.defined_pass = as.symbols.pass;
    symbol.place = place;
}

void define_label(Assembler& as, const std::string& name, const SourcePlace& place)
{
    if (!as.pc_known) {
        error(as, place, "label " + name + " stands before any origin");
        return;
    }
    ExprValue value;
    value.value = as.pc;
    value.known = true;
    define_symbol(as, name, value, place);
}

// The bytes of one string literal, through the current encoding.
bool string_bytes(Assembler& as, const std::string& item, const CharMap& map, const SourcePlace& place,
                  std::vector<uint8_t>* bytes)
{
    char quote = item[0];
    bytes->clear();
    size_t i = 1;
    for (; i < item.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(item[i]);
        if (c == '\\' && as.rules->syntax == SourceSyntax::acme && i + 1 < item.size()) {
            c = static_cast<unsigned char>(item[++i]);
            if (c == '0')
                c = 0;
            else if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == 't')
                c = '\t';
        } else if (c == static_cast<unsigned char>(quote)) {
            if (as.rules->syntax == SourceSyntax::tass64 && i + 1 < item.size() && item[i + 1] == quote) {
                ++i;
            } else {
                break;
            }
        }
        if (!map.defined[c]) {
            error(as, place, std::string("character '") + char(c) + "' is not in the encoding");
            return false;
        }
        bytes->push_back(map.code[c]);
    }
    if (i + 1 != item.size()) {
        error(as, place, "cannot read the string " + item);
        return false;
    }
    return true;
}

// A list item that the dialect reads as a string rather than as a character constant.
bool is_string_item(Assembler& as, const std::string& item)
{
    if (item.size() < 2)
        return false;
    if (item[0] == '"') {
        // A one-character string is a number in 64tass expressions, but .byte/.text take it alike.
        return true;
    }
    return item[0] == '\'' && as.rules->syntax == SourceSyntax::tass64 && item.size() != 3;
}

void assemble_data(Assembler& as, Directive directive, const std::string& operand, const SourcePlace& place)
{
    std::vector<std::string> items;
    char escape = as.rules->syntax == SourceSyntax::acme ? '\\' : 0;
    if (operand.empty() || !split_items(operand, escape, &items)) {
        error(as, place, operand.empty() ? "values expected" : "a quote is not closed");
        return;
    }
    CharMap pet;
    const CharMap* map = &as.chars;
    if (directive == Directive::text_pet) {
        petscii_char_map(&pet);
        map = &pet;
    } else if (directive == Directive::text_raw) {
        identity_char_map(&pet);
        map = &pet;
    }
    bool words = directive == Directive::words;
    for (const std::string& item : items) {
        if (item.empty()) {
            error(as, place, "empty value in the list");
            return;
        }
        if (!words && is_string_item(as, item)) {
            std::vector<uint8_t> bytes;
            if (!string_bytes(as, item, *map, place, &bytes))
                return;
            for (uint8_t byte : bytes)
                emit_byte(as, byte, place);
            continue;
        }
        ExprValue value;
        CharMap saved = as.chars;
        as.chars = *map;
        bool read = whole_expression(as, item, place, &value);
        as.chars = saved;
        if (!read) {
            for (int i = 0; i < (words ? 2 : 1); ++i)
                emit_byte(as, 0, place);
            continue;
        }
        in_range(as, value, 0, words ? 0xFFFF : 0xFF, place, words ? "a word" : "a byte");
        emit_byte(as, value.value, place);
        if (words)
            emit_byte(as, value.value >> 8, place);
    }
}

void assemble_fill(Assembler& as, const std::string& operand, const SourcePlace& place)
{
    std::vector<std::string> items;
    if (!split_items(operand, 0, &items) || items.size() > 2 || items[0].empty()) {
        error(as, place, "a count and at most one value expected");
        return;
    }
    ExprValue count;
    if (!whole_expression(as, items[0], place, &count))
        return;
    if (!count.known || (count.forward && as.rules->zero_page_rule != ZeroPageRule::final_value)) {
        error(as, place, "the count must be known where it stands");
        return;
    }
    if (count.value < 0 || count.value > 0x10000) {
        error(as, place, "count out of range");
        return;
    }
    if (items.size() == 1 && as.rules->syntax == SourceSyntax::tass64) {
        skip_bytes(as, count.value);
        return;
    }
    ExprValue value;
    if (items.size() == 2) {
        if (!whole_expression(as, items[1], place, &value))
            return;
        in_range(as, value, 0, 0xFF, place, "a byte");
    }
    for (int64_t i = 0; i < count.value; ++i)
        emit_byte(as, value.value, place);
}

bool quoted_name(const std::string& operand, std::string* name)
{
    if (operand.size() >= 2 && operand[0] == '"' && operand.back() == '"') {
        *name = operand.substr(1, operand.size() - 2);
        return name->find('"') == std::string::npos && !name->empty();
    }
    return false;
}

void assemble_file(Assembler& as, int file_index);

int load_file(Assembler& as, const std::string& path)
{
    for (size_t i = 0; i < as.files.size(); ++i) {
        if (as.files[i].path == path)
            return int(i);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -1;
    std::ostringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    SourceFile file;
    file.path = path;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        file.lines.push_back(line);
        start = end + 1;
    }
    as.files.push_back(file);
    as.out->files.push_back(path);
    return int(as.files.size() - 1);
}

void assemble_include(Assembler& as, const std::string& operand, const SourcePlace& place)
{
    std::string name;
    if (!quoted_name(operand, &name)) {
        if (as.rules->syntax != SourceSyntax::kavo || operand.empty() ||
            operand.find_first_of(" \t\"") != std::string::npos) {
            error(as, place, "a file name in quotes expected");
            return;
        }
        name = operand;
    }
    if (as.include_depth >= max_include_depth) {
        error(as, place, "includes nest too deep");
        return;
    }
    std::string path = name;
    if (name[0] != '/') {
        const std::string& including = as.files[size_t(place.file)].path;
        size_t slash = including.rfind('/');
        if (slash != std::string::npos)
            path = including.substr(0, slash + 1) + name;
    }
    int index = load_file(as, path);
    if (index < 0) {
        error(as, place, "cannot open the included file " + name);
        return;
    }
    ++as.include_depth;
    assemble_file(as, index);
    as.file_ended = false;
    --as.include_depth;
}

void assemble_char_map_line(Assembler& as, const std::string& operand, const SourcePlace& place)
{
    std::vector<std::string> items;
    if (!split_items(operand, 0, &items) || items.size() != 2) {
        error(as, place, "two values expected");
        return;
    }
    ExprValue from, to;
    if (!whole_expression(as, items[0], place, &from) || !whole_expression(as, items[1], place, &to))
        return;
    if (!from.known || !to.known || from.value < 0 || from.value > 255 || to.value < 0 || to.value > 255) {
        error(as, place, "character codes from 0 to 255 expected");
        return;
    }
    as.chars.code[from.value] = uint8_t(to.value);
    as.chars.defined[from.value] = true;
}

// 64tass .cdef "az", $41 or .cdef start, end, code, in pairs or triples.
void assemble_char_def(Assembler& as, const std::string& operand, const SourcePlace& place)
{
    std::vector<std::string> items;
    if (!split_items(operand, 0, &items)) {
        error(as, place, "a quote is not closed");
        return;
    }
    size_t i = 0;
    while (i < items.size()) {
        int64_t first = 0, last = 0;
        const std::string& item = items[i];
        if (item.size() == 4 && (item[0] == '"' || item[0] == '\'') && item[3] == item[0]) {
            first = static_cast<unsigned char>(item[1]);
            last = static_cast<unsigned char>(item[2]);
            ++i;
        } else if (i + 1 < items.size()) {
            ExprValue a, b;
            if (!whole_expression(as, items[i], place, &a) || !whole_expression(as, items[i + 1], place, &b))
                return;
            first = a.value;
            last = b.value;
            i += 2;
        } else {
            error(as, place, "cannot read the character range " + item);
            return;
        }
        if (i >= items.size()) {
            error(as, place, "the code of the range is missing");
            return;
        }
        ExprValue code;
        if (!whole_expression(as, items[i++], place, &code))
            return;
        if (first < 0 || last > 255 || first > last || code.value < 0 || code.value + (last - first) > 255) {
            error(as, place, "character range out of range");
            return;
        }
        for (int64_t c = first; c <= last; ++c) {
            as.chars.code[c] = uint8_t(code.value + (c - first));
            as.chars.defined[c] = true;
        }
    }
    as.encodings[as.encoding_name] = as.chars;
}

void assemble_encoding(Assembler& as, const std::string& operand, const SourcePlace& place)
{
    std::string name;
    if (!quoted_name(operand, &name)) {
        error(as, place, "an encoding name in quotes expected");
        return;
    }
    as.encodings[as.encoding_name] = as.chars;
    as.encoding_name = name;
    auto known = as.encodings.find(name);
    if (known != as.encodings.end()) {
        as.chars = known->second;
    } else if (name == "none") {
        identity_char_map(&as.chars);
    } else {
        for (int c = 0; c < 256; ++c)
            as.chars.defined[c] = false;
    }
}

void assemble_convtab(Assembler& as, const std::string& operand, const SourcePlace& place)
{
    std::string name = lower(operand);
    if (name == "pet") {
        petscii_char_map(&as.chars);
    } else if (name == "raw") {
        identity_char_map(&as.chars);
    } else {
        error(as, place, "conversion table pet or raw expected");
    }
}

// The directive behind a word, Directive::none when the dialect has no such directive.
Directive find_directive(const SyntaxRules& rules, const std::string& word)
{
    std::string name = lower(word);
    const DirectiveName* first = nullptr;
    size_t count = 0;
    switch (rules.syntax) {
    case SourceSyntax::kavo:
        first = kavo_directives;
        count = std::size(kavo_directives);
        break;
    case SourceSyntax::ca65:
        first = ca65_directives;
        count = std::size(ca65_directives);
        break;
    case SourceSyntax::tass64:
        first = tass64_directives;
        count = std::size(tass64_directives);
        break;
    case SourceSyntax::acme:
        first = acme_directives;
        count = std::size(acme_directives);
        break;
    }
    for (size_t i = 0; i < count; ++i) {
        if (name == first[i].name)
            return first[i].directive;
    }
    return Directive::none;
}

void assemble_directive(Assembler& as, Directive directive, const std::string& operand,
                        const SourcePlace& place)
{
    switch (directive) {
    case Directive::bytes:
    case Directive::words:
    case Directive::text_current:
    case Directive::text_pet:
    case Directive::text_raw:
        assemble_data(as, directive, operand, place);
        return;
    case Directive::fill:
        assemble_fill(as, operand, place);
        return;
    case Directive::origin: {
        ExprValue value;
        if (!whole_expression(as, operand, place, &value))
            return;
        if (!value.known || value.forward || value.value < 0 || value.value > 0xFFFF) {
            error(as, place, "the origin must be a known address");
            return;
        }
        as.pc = value.value;
        as.pc_known = true;
        return;
    }
    case Directive::include:
        assemble_include(as, operand, place);
        return;
    case Directive::end:
        if (!operand.empty())
            error(as, place, "nothing may follow the end directive");
        as.ended = true;
        return;
    case Directive::end_of_file:
        as.file_ended = true;
        return;
    case Directive::charmap:
        assemble_char_map_line(as, operand, place);
        return;
    case Directive::feature:
        if (lower(operand) == "labels_without_colons")
            as.labels_without_colons = true;
        else
            error(as, place, "feature " + operand + " is not known here");
        return;
    case Directive::cpu: {
        std::string name = lower(operand);
        if (!name.empty() && name.front() == '"' && name.back() == '"' && name.size() >= 2)
            name = name.substr(1, name.size() - 2);
        if (!(name == "6502" || (name.empty() && as.rules->syntax == SourceSyntax::ca65)))
            error(as, place, "only the 6502 is known");
        return;
    }
    case Directive::segment: {
        std::string name;
        if (!quoted_name(operand, &name)) {
            error(as, place, "a segment name in quotes expected");
        } else if (!as.segment.empty() && as.segment != name) {
            error(as, place, "a second segment cannot be verified");
        } else {
            as.segment = name;
        }
        return;
    }
    case Directive::logical:
    case Directive::pseudo_pc: {
        std::string text = operand;
        bool block = false;
        if (directive == Directive::pseudo_pc) {
            if (text.empty() || text.back() != '{') {
                error(as, place, "!pseudopc takes a block in { }");
                return;
            }
            text = trim(text.substr(0, text.size() - 1));
            block = true;
        }
        ExprValue value;
        if (!whole_expression(as, text, place, &value))
            return;
        if (!value.known || value.value < 0 || value.value > 0xFFFF) {
            error(as, place, "the address must be known");
            return;
        }
        as.pseudo_pc_stack.push_back(as.position_offset);
        as.position_offset = as.pc + as.position_offset - value.value;
        as.pc = value.value;
        (void)block;
        return;
    }
    case Directive::here:
        if (as.pseudo_pc_stack.empty()) {
            error(as, place, "no .logical block is open");
            return;
        }
        as.pc = as.pc + as.position_offset - as.pseudo_pc_stack.back();
        as.position_offset = as.pseudo_pc_stack.back();
        as.pseudo_pc_stack.pop_back();
        return;
    case Directive::encoding:
        assemble_encoding(as, operand, place);
        return;
    case Directive::char_def:
        assemble_char_def(as, operand, place);
        return;
    case Directive::convtab:
        assemble_convtab(as, operand, place);
        return;
    case Directive::none:
        return;
    }
}

// Forcing written in front of the operand: 1 zero page, 2 absolute.
int operand_force(Assembler& as, std::string& operand)
{
    if (as.rules->syntax == SourceSyntax::ca65) {
        static const char* const zero_page[] = {"z:", "zp:", "zeropage:"};
        static const char* const absolute[] = {"a:", "abs:", "absolute:"};
        std::string low = lower(operand);
        for (const char* prefix : zero_page) {
            if (low.rfind(prefix, 0) == 0) {
                operand = trim(operand.substr(std::strlen(prefix)));
                return 1;
            }
        }
        for (const char* prefix : absolute) {
            if (low.rfind(prefix, 0) == 0) {
                operand = trim(operand.substr(std::strlen(prefix)));
                return 2;
            }
        }
    } else if (as.rules->syntax == SourceSyntax::tass64 && operand.size() >= 2 && operand[0] == '@') {
        char size = char(std::tolower(static_cast<unsigned char>(operand[1])));
        if ((size == 'b' || size == 'w') &&
            (operand.size() == 2 || !std::isalnum(static_cast<unsigned char>(operand[2])))) {
            operand = trim(operand.substr(2));
            return size == 'b' ? 1 : 2;
        }
    }
    return 0;
}

void emit_instruction(Assembler& as, int opcode, AddressMode mode, const ExprValue& value,
                      const SourcePlace& place)
{
    emit_byte(as, opcode, place);
    int bytes = mode_operand_bytes(mode);
    if (bytes >= 1)
        emit_byte(as, value.value, place);
    if (bytes == 2)
        emit_byte(as, value.value >> 8, place);
}

// Zero page or absolute for an instruction that has both forms and no forcing.
bool choose_zero_page(Assembler& as, const ExprValue& value, const SourcePlace& place)
{
    uint8_t& decision = as.decisions[as.line_sequence * 64 + as.statement_index];
    bool fits = value.known && value.value >= 0 && value.value <= 0xFF;
    switch (as.rules->zero_page_rule) {
    case ZeroPageRule::final_value:
        if (value.byte_sized)
            return true;
        return fits;
    case ZeroPageRule::known_value:
    case ZeroPageRule::ambiguous_forward:
        if (decision == undecided) {
            bool zero_page;
            if (value.force_absolute)
                zero_page = false;
            else if (value.byte_sized)
                zero_page = true;
            else if (value.known && !value.forward)
                zero_page = fits;
            else
                zero_page = false;
            decision = uint8_t(zero_page ? chose_zero_page : chose_absolute);
            if (!zero_page && !value.force_absolute && !(value.known && !value.forward))
                decision |= chose_forward;
        }
        if (as.final_pass && (decision & chose_forward) && fits &&
            as.rules->zero_page_rule == ZeroPageRule::ambiguous_forward) {
            error(as, place,
                  value.first_name + " is defined later: whether it is zero page or absolute depends on the "
                                     "assembler");
        }
        return (decision & chose_zero_page) != 0;
    }
    return false;
}

void assemble_instruction(Assembler& as, const MnemonicModes& modes, const std::string& mnemonic, int force,
                          std::string operand, const SourcePlace& place)
{
    auto has = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)] >= 0; };
    auto opcode = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)]; };
    int prefix_force = operand_force(as, operand);
    if (prefix_force)
        force = prefix_force;
    ExprValue none;
    std::string low = lower(operand);
    if (operand.empty() || (low == "a" && has(AddressMode::accumulator))) {
        if (has(AddressMode::implied) && operand.empty())
            return emit_instruction(as, opcode(AddressMode::implied), AddressMode::implied, none, place);
        if (has(AddressMode::accumulator))
            return emit_instruction(as, opcode(AddressMode::accumulator), AddressMode::accumulator, none,
                                    place);
        error(as, place, mnemonic + " needs an operand");
        return;
    }
    if (operand[0] == '#') {
        if (!has(AddressMode::immediate)) {
            error(as, place, mnemonic + " has no immediate mode");
            return;
        }
        ExprValue value;
        if (whole_expression(as, operand.substr(1), place, &value))
            in_range(as, value, 0, 0xFF, place, "an immediate byte");
        emit_instruction(as, opcode(AddressMode::immediate), AddressMode::immediate, value, place);
        return;
    }
    ExpressionContext context = expression_context(as);
    ExprValue value;
    size_t pos = 0;
    char index = 0; // 0, 'x' or 'y'
    if (operand[0] == '(') {
        pos = 1;
        bool read = parse_expression(context, operand, pos, &value);
        skip_blanks(operand, pos);
        std::string rest = read ? lower(operand.substr(pos)) : "";
        std::string squeezed;
        for (char c : rest) {
            if (c != ' ' && c != '\t')
                squeezed += c;
        }
        AddressMode mode = AddressMode::implied;
        if (squeezed == ",x)")
            mode = AddressMode::indirect_x;
        else if (squeezed == "),y")
            mode = AddressMode::indirect_y;
        else if (squeezed == ")")
            mode = AddressMode::indirect;
        if (!read) {
            error(as, place, context.error);
            return;
        }
        if (mode != AddressMode::implied) {
            if (!has(mode)) {
                error(as, place, mnemonic + " has no such indirect mode");
                return;
            }
            if (force == 2 || (force == 1 && mode == AddressMode::indirect)) {
                error(as, place, "the forcing does not fit the indirect mode");
                return;
            }
            in_range(as, value, 0, mode == AddressMode::indirect ? 0xFFFF : 0xFF, place,
                     "the indirect address");
            emit_instruction(as, opcode(mode), mode, value, place);
            return;
        }
        // Parentheses around a part of an ordinary expression.
        context = expression_context(as);
        pos = 0;
    }
    if (!parse_expression(context, operand, pos, &value)) {
        error(as, place, context.error);
        return;
    }
    skip_blanks(operand, pos);
    if (pos < operand.size() && operand[pos] == ',') {
        ++pos;
        skip_blanks(operand, pos);
        if (pos < operand.size())
            index = char(std::tolower(static_cast<unsigned char>(operand[pos++])));
        skip_blanks(operand, pos);
        if ((index != 'x' && index != 'y') || pos < operand.size()) {
            error(as, place, "cannot read the index in '" + operand + "'");
            return;
        }
    } else if (pos < operand.size()) {
        error(as, place, "cannot read '" + operand.substr(pos) + "' after the operand");
        return;
    }
    if (index == 0 && has(AddressMode::relative)) {
        if (force) {
            error(as, place, "a branch takes no forcing");
            return;
        }
        int64_t offset = value.value - (as.pc + 2);
        if (as.final_pass && value.known && (value.value < 0 || value.value > 0xFFFF)) {
            in_range(as, value, 0, 0xFFFF, place, "a branch target");
        } else if (as.final_pass && value.known && (offset < -128 || offset > 127)) {
            char text[80];
            std::snprintf(text, sizeof text, "branch out of reach (%lld bytes)",
                          static_cast<long long>(offset));
            error(as, place, text);
        }
        ExprValue encoded = value;
        encoded.value = offset & 0xFF;
        emit_instruction(as, opcode(AddressMode::relative), AddressMode::relative, encoded, place);
        return;
    }
    AddressMode zero_page = index == 0     ? AddressMode::zero_page
                            : index == 'x' ? AddressMode::zero_page_x
                                           : AddressMode::zero_page_y;
    AddressMode absolute = index == 0     ? AddressMode::absolute
                           : index == 'x' ? AddressMode::absolute_x
                                          : AddressMode::absolute_y;
    bool zero_page_form = has(zero_page);
    bool absolute_form = has(absolute);
    if (!zero_page_form && !absolute_form) {
        error(as, place, mnemonic + " has no such addressing mode");
        return;
    }
    AddressMode mode;
    if (force == 1) {
        if (!zero_page_form) {
            error(as, place, mnemonic + " has no zero-page form here");
            return;
        }
        mode = zero_page;
    } else if (force == 2) {
        if (!absolute_form) {
            error(as, place, mnemonic + " has no absolute form here");
            return;
        }
        mode = absolute;
    } else if (!zero_page_form) {
        mode = absolute;
    } else if (!absolute_form) {
        mode = zero_page;
    } else {
        mode = choose_zero_page(as, value, place) ? zero_page : absolute;
    }
    if (mode == zero_page)
        in_range(as, value, 0, 0xFF, place, "zero page");
    else
        in_range(as, value, 0, 0xFFFF, place, "an address");
    emit_instruction(as, opcode(mode), mode, value, place);
}

bool is_operation(const SyntaxRules& rules, const std::string& word)
{
    std::string low = lower(word);
    if (rules.syntax == SourceSyntax::acme) {
        size_t plus = low.find('+');
        if (plus != std::string::npos)
            low = low.substr(0, plus);
    }
    return find_mnemonic(low) != nullptr || find_directive(rules, low) != Directive::none ||
           (!low.empty() && (low[0] == '.' || low[0] == '!'));
}

// The word at pos: a name, a directive, or a mnemonic with acme's +1/+2.
std::string read_word(const Assembler& as, const std::string& text, size_t& pos, bool label_field)
{
    size_t first = pos;
    if (as.rules->syntax == SourceSyntax::kavo && label_field) {
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t')
            ++pos;
        return text.substr(first, pos - first);
    }
    if (pos < text.size() && (text[pos] == '.' || text[pos] == '!'))
        ++pos;
    while (pos < text.size() && is_name_char(*as.rules, text[pos]))
        ++pos;
    if (as.rules->syntax == SourceSyntax::acme && pos + 1 < text.size() && text[pos] == '+' &&
        (text[pos + 1] == '1' || text[pos + 1] == '2') &&
        find_mnemonic(lower(text.substr(first, pos - first))))
        pos += 2;
    return text.substr(first, pos - first);
}

void assemble_operation(Assembler& as, const std::string& word, const std::string& operand,
                        const SourcePlace& place)
{
    std::string low = lower(word);
    int force = 0;
    if (as.rules->syntax == SourceSyntax::acme && low.size() > 2 && low[low.size() - 2] == '+') {
        force = low.back() - '0';
        low = low.substr(0, low.size() - 2);
    }
    if (const MnemonicModes* modes = find_mnemonic(low)) {
        assemble_instruction(as, *modes, low, force, operand, place);
        return;
    }
    Directive directive = find_directive(*as.rules, low);
    if (directive == Directive::none) {
        error(as, place, "unknown instruction or directive " + word);
        return;
    }
    assemble_directive(as, directive, operand, place);
}

void assemble_statement(Assembler& as, const std::string& text, bool column_0, const SourcePlace& place)
{
    size_t pos = 0;
    skip_blanks(text, pos);
    if (pos >= text.size())
        return;
    bool starts_line = column_0 && pos == 0;
    if (as.rules->syntax == SourceSyntax::acme && text[pos] == '}') {
        if (trim(text.substr(pos + 1)).empty() && !as.pseudo_pc_stack.empty()) {
            as.pc = as.pc + as.position_offset - as.pseudo_pc_stack.back();
            as.position_offset = as.pseudo_pc_stack.back();
            as.pseudo_pc_stack.pop_back();
        } else {
            error(as, place, "cannot read '" + text.substr(pos) + "'");
        }
        return;
    }
    if (text[pos] == '*' &&
        (as.rules->syntax == SourceSyntax::tass64 || as.rules->syntax == SourceSyntax::acme)) {
        size_t at = pos + 1;
        skip_blanks(text, at);
        if (at < text.size() && text[at] == '=') {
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
            as.pc = value.value;
            as.pc_known = true;
            as.position_offset = 0;
            return;
        }
    }
    size_t word_start = pos;
    std::string word = read_word(as, text, pos, starts_line);
    if (word.empty()) {
        error(as, place, "cannot read '" + text.substr(word_start) + "'");
        return;
    }
    std::string label;
    bool colon = false;
    if (as.rules->syntax != SourceSyntax::kavo && pos < text.size() && text[pos] == ':' &&
        !is_operation(*as.rules, word) && as.rules->syntax != SourceSyntax::acme) {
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
    } else if (!is_operation(*as.rules, word)) {
        if (as.rules->syntax == SourceSyntax::ca65 && !(starts_line && as.labels_without_colons)) {
            error(as, place, "unknown instruction or directive " + word);
            return;
        }
        if (as.rules->syntax == SourceSyntax::tass64 || as.rules->syntax == SourceSyntax::acme || starts_line)
            label = word;
    }
    if (!label.empty()) {
        pos = after;
        if (equate || assign) {
            ExprValue value;
            pos += equate ? 1 : 2;
            std::string expression = trim(text.substr(pos));
            if (!whole_expression(as, expression, place, &value) && as.final_pass)
                return;
            define_symbol(as, label, value, place);
            return;
        }
        define_label(as, label, place);
        if (pos >= text.size())
            return;
        word_start = pos;
        word = read_word(as, text, pos, false);
        if (word.empty()) {
            error(as, place, "cannot read '" + text.substr(word_start) + "'");
            return;
        }
    }
    if (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') {
        error(as, place, "cannot read '" + text.substr(word_start) + "'");
        return;
    }
    assemble_operation(as, word, trim(text.substr(pos)), place);
}

// Cuts the comment off a line and splits it into statements; false when a quote is left open.
bool split_line(const SyntaxRules& rules, const std::string& line, std::vector<std::string>* statements)
{
    statements->clear();
    std::string current;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == '\\' && rules.syntax == SourceSyntax::acme && i + 1 < line.size()) {
                current += c;
                c = line[++i];
            } else if (c == quote) {
                quote = 0;
            }
            current += c;
            continue;
        }
        if (c == ';' ||
            (c == '/' && rules.syntax == SourceSyntax::acme && i + 1 < line.size() && line[i + 1] == '/'))
            break;
        if (c == '"') {
            quote = c;
        } else if (c == '\'') {
            // A character constant: 'c' in most dialects, a whole string in 64tass.
            if (rules.syntax != SourceSyntax::tass64 && i + 2 < line.size() && line[i + 2] == '\'') {
                current += line.substr(i, 3);
                i += 2;
                continue;
            }
            if (rules.syntax != SourceSyntax::tass64)
                return false;
            quote = c;
        } else if (c == ':' && rules.statements_split_by_colon) {
            statements->push_back(current);
            current.clear();
            continue;
        } else if (c == '{' && rules.syntax == SourceSyntax::acme) {
            current += c;
            statements->push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (quote)
        return false;
    statements->push_back(current);
    return true;
}

// The first word of a line in lower case, and the text after it.
std::string first_word(const std::string& line, std::string* rest)
{
    size_t pos = 0;
    skip_blanks(line, pos);
    size_t first = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != ';')
        ++pos;
    if (rest) {
        std::string tail = line.substr(pos);
        size_t comment = tail.find(';');
        *rest = trim(comment == std::string::npos ? tail : tail.substr(0, comment));
    }
    return lower(line.substr(first, pos - first));
}

void assemble_lines(Assembler& as, int file_index, size_t begin, size_t end);

// ca65's .repeat count[, name] ... .endrepeat starting at line n; returns the line of .endrepeat.
size_t assemble_repeat(Assembler& as, int file_index, size_t n, size_t end, const std::string& header)
{
    SourcePlace place{file_index, uint32_t(n + 1)};
    const std::vector<std::string>& lines = as.files[size_t(file_index)].lines;
    size_t depth = 1, last = n + 1;
    for (; last < end; ++last) {
        std::string word = first_word(lines[last], nullptr);
        if (word == ".repeat" || word == ".rep")
            ++depth;
        else if ((word == ".endrepeat" || word == ".endrep") && --depth == 0)
            break;
    }
    if (last >= end) {
        error(as, place, ".repeat without .endrepeat");
        return end;
    }
    std::vector<std::string> items;
    if (!split_items(header, 0, &items) || items.size() > 2 || items[0].empty()) {
        error(as, place, "a count and at most one name expected");
        return last;
    }
    ExprValue count;
    if (!whole_expression(as, items[0], place, &count))
        return last;
    if (!count.known || count.forward || count.value < 0 || count.value > 0x10000) {
        error(as, place, "the count must be known where it stands");
        return last;
    }
    std::string key = items.size() == 2 ? symbol_key(items[1], as.rules->names_ignore_case) : "";
    if (!key.empty() && as.symbols.names.count(key)) {
        error(as, place, "the name " + items[1] + " is already defined");
        return last;
    }
    for (int64_t i = 0; i < count.value && !as.ended && !as.file_ended; ++i) {
        if (!key.empty()) {
            Symbol& counter = as.symbols.names[key];
            counter.value = i;
            counter.known = true;
            counter.defined_pass = as.symbols.pass;
            counter.place = place;
        }
        assemble_lines(as, file_index, n + 1, last);
    }
    if (!key.empty())
        as.symbols.names.erase(key);
    return last;
}

void assemble_lines(Assembler& as, int file_index, size_t begin, size_t end)
{
    std::vector<std::string> statements;
    for (size_t n = begin; n < end; ++n) {
        if (as.ended || as.file_ended)
            return;
        SourcePlace place{file_index, uint32_t(n + 1)};
        ++as.line_sequence;
        const std::string& line = as.files[size_t(file_index)].lines[n];
        if (as.rules->syntax == SourceSyntax::ca65) {
            std::string rest;
            std::string word = first_word(line, &rest);
            if (word == ".repeat" || word == ".rep") {
                n = assemble_repeat(as, file_index, n, end, rest);
                continue;
            }
            if (word == ".endrepeat" || word == ".endrep") {
                error(as, place, ".endrepeat without .repeat");
                continue;
            }
        }
        if (!split_line(*as.rules, line, &statements)) {
            error(as, place, "a quote is not closed");
            continue;
        }
        for (size_t i = 0; i < statements.size() && !as.ended && !as.file_ended; ++i) {
            std::string statement = statements[i];
            if (as.rules->syntax == SourceSyntax::acme && !statement.empty() && statement.back() == '{' &&
                i == 0 && trim(statement) == "{") {
                error(as, place, "a block without a directive");
                continue;
            }
            as.statement_index = i;
            assemble_statement(as, statement, i == 0, place);
        }
    }
}

void assemble_file(Assembler& as, int file_index)
{
    assemble_lines(as, file_index, 0, as.files[size_t(file_index)].lines.size());
}

void start_pass(Assembler& as)
{
    ++as.symbols.pass;
    as.final_pass = as.symbols.pass >= 2;
    as.labels_changed = false;
    as.pc = as.rules->syntax == SourceSyntax::tass64 ? 0 : as.request->origin;
    as.pc_known = !as.rules->origin_required;
    as.position_offset = 0;
    as.pseudo_pc_stack.clear();
    as.ended = false;
    as.file_ended = false;
    as.include_depth = 0;
    as.line_sequence = 0;
    as.labels_without_colons = false;
    as.segment.clear();
    as.errors.clear();
    as.encodings.clear();
    as.encoding_name = "none";
    if (as.rules->syntax == SourceSyntax::kavo && as.request->petscii_text)
        petscii_char_map(&as.chars);
    else
        identity_char_map(&as.chars);
    Assembly& out = *as.out;
    out.image.assign(0x10000, 0);
    out.written.assign(0x10000, 0);
    out.places.assign(0x10000, SourcePlace());
    out.output.clear();
    out.output_places.clear();
    as.position_bytes.assign(0x10000, 0);
    as.position_written.assign(0x10000, 0);
    as.position_places.assign(0x10000, SourcePlace());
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
        out.output_places.push_back(SourcePlace());
        out.output_places.push_back(SourcePlace());
    }
    for (int a = lowest; a <= highest; ++a) {
        out.output.push_back(as.position_bytes[size_t(a)]);
        out.output_places.push_back(as.position_places[size_t(a)]);
    }
}

} // namespace

bool assemble_source(const AssemblyRequest& request, Assembly* assembly)
{
    *assembly = Assembly();
    Assembler as;
    as.request = &request;
    as.rules = &syntax_rules(request.syntax);
    as.out = assembly;
    if (load_file(as, request.source_path) < 0) {
        assembly->errors.push_back(request.source_path + ": cannot open the source");
        return false;
    }
    bool settled = false;
    for (int pass = 1; pass <= max_passes; ++pass) {
        start_pass(as);
        assemble_file(as, 0);
        if (!as.ended && as.include_depth == 0 && !as.pseudo_pc_stack.empty() && as.final_pass)
            error(as, SourcePlace{0, uint32_t(as.files[0].lines.size())},
                  "a pseudo-address block is not closed");
        if (as.final_pass && !as.labels_changed) {
            settled = true;
            break;
        }
    }
    if (!settled)
        as.errors.push_back(request.source_path + ": the label values do not settle");
    if (as.rules->output_form == OutputForm::address_image)
        finish_address_image(as);
    assembly->errors = as.errors;
    return assembly->errors.empty();
}

std::string place_text(const Assembly& assembly, const SourcePlace& place)
{
    if (place.file < 0 || size_t(place.file) >= assembly.files.size())
        return "(no line)";
    return assembly.files[size_t(place.file)] + ":" + std::to_string(place.line);
}
