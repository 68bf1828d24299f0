// Passes over the source until the labels settle; each pass reads every line
// of the source and of its included files and places its bytes. Nothing is
// passed over: a line that cannot be read is an error with its place.
#include "kavo/verify/assembler.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "kavo/verify/expression.h"
#include "kavo/verify/fresh_pages.h"
#include "kavo/verify/instruction_set.h"
#include "kavo/verify/text_scan.h"

namespace {

constexpr int max_passes = 20;
constexpr int max_include_depth = 16;
constexpr size_t max_errors = 100;

constexpr size_t source_window = 65536; // the first size of the window of a file read in pieces

// A source file: its whole text, or a file read in pieces from the first
// line to the last, of which a window of the text is at hand.
struct SourceFile {
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile()
    {
        if (stream)
            std::fclose(stream);
    }

    std::string path;
    size_t length = 0;             // of the file when it was opened
    std::unique_ptr<char[]> bytes; // the text, or the window
    size_t size = 0;               // of the text, or of what the window holds
    FILE* stream = nullptr;        // read in pieces: the file, open until its end
    size_t window_start = 0;       // where in the text the window starts
    size_t capacity = 0;           // of the window
    bool at_end = false;           // the window holds the end of the file
    bool went_back = false;        // a line before the window or a piece that could not be read was
                                   // wanted: the file must be read whole

    // Reads on into the window, keeping the text from keep_from on; false at the end of the file.
    bool read_more(size_t keep_from)
    {
        if (at_end)
            return false;
        size_t keep = keep_from - window_start;
        size -= keep;
        std::memmove(bytes.get(), bytes.get() + keep, size);
        window_start = keep_from;
        if (size == capacity) {
            // A line longer than the window: a window twice as large.
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), bytes.get(), size);
            bytes = std::move(larger);
            capacity *= 2;
        }
        size_t count = std::fread(bytes.get() + size, 1, capacity - size, stream);
        if (std::ferror(stream))
            went_back = true;
        if (count == 0) {
            at_end = true;
            return false;
        }
        size += count;
        return true;
    }

    // True when a line starts at start (a line start or the end of the last line found).
    bool has_line(size_t start)
    {
        if (!stream)
            return start < size;
        if (start < window_start) {
            went_back = true;
            return false;
        }
        while (start >= window_start + size) {
            if (!read_more(std::min(start, window_start + size)))
                return false;
        }
        return true;
    }

    // The line that starts at start (where has_line holds) without its line end; *next is where
    // the one after it starts. Read in pieces, the text stays at hand until the next call.
    std::string_view line_at(size_t start, size_t* next)
    {
        size_t end;
        for (;;) {
            const char* text = bytes.get();
            size_t at = start - window_start;
            const void* feed = std::memchr(text + at, '\n', size - at);
            if (feed) {
                end = size_t(static_cast<const char*>(feed) - text);
                break;
            }
            if (!stream || !read_more(start)) {
                end = size;
                break;
            }
        }
        const char* text = bytes.get();
        size_t at = start - window_start;
        *next = window_start + end + 1;
        if (end > at && text[end - 1] == '\r')
            --end;
        return std::string_view(text + at, end - at);
    }

    // The number of lines of a whole text.
    size_t line_count()
    {
        size_t count = 0;
        for (size_t start = 0; has_line(start); ++count)
            line_at(start, &start);
        return count;
    }
};

// What a line did in the last pass that read it, so that a later pass can
// place the same bytes without reading it again.
struct LineRecord {
    uint32_t label = 0;        // the entry of the label it defines plus one, 0 for none
    uint32_t first_byte = 0;   // its bytes in Assembler::line_bytes
    uint32_t pc_and_count = 0; // where it started (bits 0-16) and its byte count (bits 17-30)
    // Bit 31 of pc_and_count: replayable, that is one statement, every value known, no
    // error, no change of state, no output position apart from the address.
};

constexpr uint32_t record_pc_bits = 17;
constexpr uint32_t record_max_count = (1u << 14) - 1;
constexpr uint32_t record_replayable = 1u << 31;

// A name that a dialect gives an instruction of kavo's tables differently.
struct MnemonicAlias {
    SourceSyntax syntax;
    std::string_view name;       // in the dialect, lower case
    std::string_view table_name; // in kavo's instruction table
};

const MnemonicAlias mnemonic_aliases[] = {
    {SourceSyntax::acme, "sbx", "axs"}, // $cb
    {SourceSyntax::acme, "lxa", "lax"}, // $ab, lax immediate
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
    std::string_view name;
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

// An instruction of the first pass whose operand names what is defined only
// later; once the pass has defined every name, its bytes are made again as
// the next pass would make them.
struct Fixup {
    uint32_t entry;      // the name's entry in the symbol table
    uint32_t first_byte; // the instruction's bytes in Assembler::line_bytes
    uint32_t sequence;   // the line's Assembler::line_sequence
    uint16_t pc;         // where the instruction starts
    int16_t offset;      // the +n or -n after the name
    int8_t slot;         // the mnemonic in Assembler::mnemonics; -1 for a word of data
    AddressMode mode;    // immediate, the indirect mode, or zero_page for any direct operand
    char index;          // a direct operand's index: 0, 'x' or 'y'
    char half;           // an immediate's half: 0, '<' or '>'
    uint8_t count;       // the bytes of the instruction
};

struct Assembler {
    const AssemblyRequest* request = nullptr;
    const SyntaxRules* rules = nullptr;
    Assembly* out = nullptr;
    const OpcodeEntry* opcodes = nullptr; // the instruction table of the processor chosen
    MnemonicLookup mnemonics{};           // its three-letter mnemonics
    bool short_routes = true;             // AssemblyRequest::short_routes
    bool record_places = true;            // AssemblyRequest::record_places
    std::deque<SourceFile> files;         // stays in place while an include adds one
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
    CharMap pet_chars;                                  // acme's !pet
    CharMap raw_chars;                                  // acme's !raw
    std::unordered_map<std::string, CharMap> encodings; // 64tass encodings defined by name
    std::string encoding_name;
    std::vector<std::string> errors;
    std::vector<std::string_view> items; // the list of the data line under way
    std::vector<uint8_t> string_buffer;  // the bytes of the string under way
    std::vector<LineRecord> records;     // by line_sequence
    std::vector<uint8_t> line_bytes;     // the bytes of every recorded line
    bool line_clean = false;             // the line under way can be replayed
    bool settled = true;       // the first pass so far knew every value but those of its fixups, and moved
                               // the address only by placing bytes once the first was placed
    std::vector<Fixup> fixups; // of the first pass
    bool one_pass_possible = false; // the first pass may be the last: no places are asked for
    bool in_pieces = false;         // the files are read in pieces, for a first pass that is the last
    uint32_t line_label = 0;        // the label the line under way defined, as LineRecord::label

    // Kept from the pass that decides sizes: by line for the first statement of a line, then by map.
    std::vector<uint8_t> first_decisions;
    std::unordered_map<uint64_t, uint8_t> decisions;
    std::vector<uint8_t> position_bytes;
    std::vector<uint8_t> position_written;
    std::vector<SourcePlace> position_places;
};

// Chooses the instruction table of the processor.
void set_opcodes(Assembler& as, const OpcodeEntry* table)
{
    as.opcodes = table;
    as.mnemonics = mnemonic_lookup(table);
}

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

void error(Assembler& as, const SourcePlace& place, const std::string& message)
{
    as.line_clean = false;
    if (as.errors.size() < max_errors)
        as.errors.push_back(place_text(*as.out, place) + ": " + message);
}

// A value of the line under way was not known or did not fit: the line is read
// again in the next pass, and the first pass cannot be the last.
void unsettle(Assembler& as)
{
    as.line_clean = false;
    as.settled = false;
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
    int64_t number = 0;
    for (size_t i = first; i < text.size(); ++i) {
        int digit = hex_digit_value(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        number = number * base + digit;
    }
    size_t digits = text.size() - first;
    *value = ExprValue();
    value->value = number;
    value->known = true;
    value->force_absolute =
        rules.leading_zeros_force && ((base == 16 && digits > 2) || (base == 2 && digits > 8));
    return number <= 0xFFFFFFFFll;
}

bool whole_expression(Assembler& as, std::string_view text, const SourcePlace& place, ExprValue* value,
                      const CharMap* chars = nullptr)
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
bool split_items(std::string_view text, char escape, std::vector<std::string_view>* items)
{
    items->clear();
    size_t start = 0;
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            // A string: on to its closing quote, past the escaped characters.
            quote = c;
            size_t j = i + 1;
            for (;;) {
                while (j < text.size() && text[j] != quote && text[j] != escape)
                    ++j;
                if (j >= text.size())
                    break;
                if (text[j] == escape && j + 1 < text.size()) {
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
            int64_t position = as.pc + as.position_offset;
            if (position < 0 || position > 0xFFFF) {
                error(as, place, "the output position runs past $ffff");
            } else {
                as.position_bytes[size_t(position)] = byte;
                as.position_written[size_t(position)] = 1;
                if (as.record_places)
                    as.position_places[size_t(position)] = place;
            }
        }
    }
    ++as.pc;
}

// Places one byte at the current address and moves it on.
inline void emit_byte(Assembler& as, int64_t value, const SourcePlace& place)
{
    if (as.pc_known && as.pc >= 0 && as.pc <= 0xFFFF) {
        uint8_t byte = uint8_t(value & 0xFF);
        if (!as.final_pass) {
            as.line_bytes.push_back(byte);
            ++as.pc;
            return;
        }
        if (as.rules->output_form == OutputForm::stream) {
            as.line_bytes.push_back(byte);
            as.out->output.push_back(byte);
            if (as.record_places)
                as.out->output_places.push_back(place);
            ++as.pc;
            return;
        }
    }
    emit_byte_checked(as, value, place);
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

void define_entry(Assembler& as, uint32_t index, std::string_view name, const ExprValue& value,
                  const SourcePlace& place);

void define_symbol(Assembler& as, std::string_view name, const ExprValue& value, const SourcePlace& place)
{
    bool readable = !name.empty() && is_name_start(*as.rules, name[0]);
    for (char c : name)
        readable = readable && is_name_char(*as.rules, c);
    if (!readable) {
        error(as, place, "cannot read the name '" + std::string(name) + "'");
        return;
    }
    if (as.rules->syntax != SourceSyntax::kavo) {
        if (find_mnemonic(name, as.opcodes)) {
            error(as, place, "the name " + std::string(name) + " is a mnemonic");
            return;
        }
        if (name.size() == 1 && std::strchr("aAxXyY", name[0])) {
            error(as, place, "the name " + std::string(name) + " is a register");
            return;
        }
    }
    define_entry(as, add_symbol(as.symbols, name, as.rules->names_ignore_case), name, value, place);
}

// Gives the table entry of a name its value, or says that the name is defined twice.
void define_entry(Assembler& as, uint32_t index, std::string_view name, const ExprValue& value,
                  const SourcePlace& place)
{
    Symbol& symbol = as.symbols.entries[index].symbol;
    if (symbol.defined_pass == as.symbols.pass) {
        error(as, place,
              "name " + std::string(name) + " defined twice, first at " + place_text(*as.out, symbol.place));
        return;
    }
    if (symbol.defined_pass == 0 || symbol.value != value.value || symbol.known != value.known)
        as.labels_changed = true;
    symbol.value = value.value;
    symbol.known = value.known;
    symbol.force_absolute = value.force_absolute;
    symbol.defined_pass = as.symbols.pass;
    symbol.place = place;
    as.line_label = index + 1;
}

void define_label(Assembler& as, std::string_view name, const SourcePlace& place)
{
    if (!as.pc_known) {
        error(as, place, "label " + std::string(name) + " stands before any origin");
        return;
    }
    ExprValue value;
    value.value = as.pc;
    value.known = true;
    define_symbol(as, name, value, place);
}

// The bytes of one string literal, through the current encoding.
bool string_bytes(Assembler& as, std::string_view item, const CharMap& map, const SourcePlace& place,
                  std::vector<uint8_t>* bytes)
{
    char quote = item[0];
    bytes->clear();
    size_t i = 1;
    bool plain_syntax = as.rules->syntax != SourceSyntax::acme && as.rules->syntax != SourceSyntax::tass64;
    if (plain_syntax) {
        // No escapes and no doubled quotes: every character up to the closing quote stands for itself.
        size_t close = item.find(quote, 1);
        size_t stop = close == std::string_view::npos ? item.size() : close;
        bytes->resize(stop - 1);
        uint8_t* out = bytes->data();
        for (; i < stop; ++i) {
            unsigned char c = static_cast<unsigned char>(item[i]);
            if (!map.defined[c]) {
                bytes->resize(i - 1);
                error(as, place, std::string("character '") + char(c) + "' is not in the encoding");
                return false;
            }
            out[i - 1] = map.code[c];
        }
        if (i + 1 != item.size()) {
            error(as, place, "cannot read the string " + std::string(item));
            return false;
        }
        return true;
    }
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
        error(as, place, "cannot read the string " + std::string(item));
        return false;
    }
    return true;
}

// A list item that the dialect reads as a string rather than as a character constant.
bool is_string_item(Assembler& as, std::string_view item)
{
    if (item.size() < 2)
        return false;
    if (item[0] == '"') {
        // A one-character string is a number in 64tass expressions, but .byte/.text take it alike.
        return true;
    }
    return item[0] == '\'' && as.rules->syntax == SourceSyntax::tass64 && item.size() != 3;
}

void assemble_data(Assembler& as, Directive directive, std::string_view operand, const SourcePlace& place)
{
    std::vector<std::string_view>& items = as.items;
    char escape = as.rules->syntax == SourceSyntax::acme ? '\\' : 0;
    if (operand.empty() || !split_items(operand, escape, &items)) {
        error(as, place, operand.empty() ? "values expected" : "a quote is not closed");
        return;
    }
    const CharMap* map = directive == Directive::text_pet   ? &as.pet_chars
                         : directive == Directive::text_raw ? &as.raw_chars
                                                            : &as.chars;
    bool words = directive == Directive::words;
    for (std::string_view item : items) {
        if (item.empty()) {
            error(as, place, "empty value in the list");
            return;
        }
        if (!words && is_string_item(as, item)) {
            std::vector<uint8_t>& bytes = as.string_buffer;
            if (!string_bytes(as, item, *map, place, &bytes))
                return;
            emit_bytes(as, bytes.data(), bytes.size(), place);
            continue;
        }
        ExprValue value;
        bool read = whole_expression(as, item, place, &value, map);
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

void assemble_fill(Assembler& as, std::string_view operand, const SourcePlace& place)
{
    std::vector<std::string_view> items;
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

bool quoted_name(std::string_view operand, std::string* name)
{
    if (operand.size() >= 2 && operand[0] == '"' && operand.back() == '"') {
        *name = operand.substr(1, operand.size() - 2);
        return name->find('"') == std::string::npos && !name->empty();
    }
    return false;
}

void assemble_file(Assembler& as, int file_index);

// The whole content of a file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::unique_ptr<char[]>* bytes, size_t* size)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    // Read at once into a buffer of the file's size, left as it is until the read fills
    // it; a file that is not seekable, or grows, is read on in pieces.
    size_t capacity = 0;
    if (std::fseek(in, 0, SEEK_END) == 0) {
        long length = std::ftell(in);
        if (std::fseek(in, 0, SEEK_SET) != 0) {
            std::fclose(in);
            return false;
        }
        if (length > 0)
            capacity = size_t(length);
    }
    std::unique_ptr<char[]> buffer(new char[capacity ? capacity : 1]);
    size_t used = 0;
    for (;;) {
        if (used < capacity) {
            size_t count = std::fread(buffer.get() + used, 1, capacity - used, in);
            if (count == 0)
                break;
            used += count;
            continue;
        }
        char piece[65536];
        size_t count = std::fread(piece, 1, sizeof piece, in);
        if (count == 0)
            break;
        size_t grown = std::max(capacity * 2, used + count);
        std::unique_ptr<char[]> larger(new char[grown]);
        std::memcpy(larger.get(), buffer.get(), used);
        std::memcpy(larger.get() + used, piece, count);
        buffer = std::move(larger);
        capacity = grown;
        used += count;
    }
    bool read = !std::ferror(in);
    std::fclose(in);
    *bytes = std::move(buffer);
    *size = used;
    return read;
}

int load_file(Assembler& as, const std::string& path)
{
    for (size_t i = 0; i < as.files.size(); ++i) {
        if (as.files[i].path == path) {
            if (as.in_pieces) {
                // A file read in pieces is read once: it must be read whole to be read again.
                as.files[i].went_back = true;
                return -1;
            }
            return int(i);
        }
    }
    if (as.in_pieces) {
        FILE* stream = std::fopen(path.c_str(), "rb");
        if (!stream)
            return -1;
        as.files.emplace_back();
        SourceFile& file = as.files.back();
        file.path = path;
        file.stream = stream;
        if (std::fseek(stream, 0, SEEK_END) == 0) {
            long length = std::ftell(stream);
            file.length = length > 0 ? size_t(length) : 0;
            if (std::fseek(stream, 0, SEEK_SET) != 0)
                file.went_back = true;
        }
        file.bytes.reset(new char[source_window]);
        file.capacity = source_window;
        prepare_pages(file.bytes.get(), std::min(source_window, file.length));
        file.read_more(0);
    } else {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        if (!read_whole_file(path, &bytes, &size))
            return -1;
        as.files.emplace_back();
        SourceFile& file = as.files.back();
        file.path = path;
        file.bytes = std::move(bytes);
        file.size = size;
        file.length = size;
    }
    as.out->files.push_back(path);
    return int(as.files.size() - 1);
}

void assemble_include(Assembler& as, std::string_view operand, const SourcePlace& place)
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
    as.line_clean = false; // the included lines set it for themselves
    as.line_label = 0;
}

void assemble_char_map_line(Assembler& as, std::string_view operand, const SourcePlace& place)
{
    std::vector<std::string_view> items;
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
void assemble_char_def(Assembler& as, std::string_view operand, const SourcePlace& place)
{
    std::vector<std::string_view> items;
    if (!split_items(operand, 0, &items)) {
        error(as, place, "a quote is not closed");
        return;
    }
    size_t i = 0;
    while (i < items.size()) {
        int64_t first = 0, last = 0;
        std::string_view item = items[i];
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
            error(as, place, "cannot read the character range " + std::string(item));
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

void assemble_encoding(Assembler& as, std::string_view operand, const SourcePlace& place)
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

void assemble_convtab(Assembler& as, std::string_view operand, const SourcePlace& place)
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
Directive find_directive(const SyntaxRules& rules, std::string_view word)
{
    char buffer[16];
    if (word.size() >= sizeof buffer)
        return Directive::none;
    for (size_t i = 0; i < word.size(); ++i)
        buffer[i] = ascii_lower(word[i]);
    std::string_view name(buffer, word.size());
    // Every directive but kavo's db, dw and include starts with a dot, and acme's with a bang.
    if (rules.syntax != SourceSyntax::kavo &&
        (name.empty() || name[0] != (rules.syntax == SourceSyntax::acme ? '!' : '.')))
        return Directive::none;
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

void assemble_directive(Assembler& as, Directive directive, std::string_view operand,
                        const SourcePlace& place)
{
    if (directive != Directive::bytes && directive != Directive::words && directive != Directive::fill &&
        directive != Directive::text_current && directive != Directive::text_pet &&
        directive != Directive::text_raw)
        as.line_clean = false;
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
            error(as, place, "feature " + std::string(operand) + " is not known here");
        return;
    case Directive::cpu: {
        as.settled = false; // the fixups name mnemonics of one table
        std::string name = lower(operand);
        if (!name.empty() && name.front() == '"' && name.back() == '"' && name.size() >= 2)
            name = name.substr(1, name.size() - 2);
        if (name == "6502" || (name.empty() && as.rules->syntax == SourceSyntax::ca65))
            set_opcodes(as, opcode_table);
        else if (name == "6502x" || name == "6502i" || name == "6510")
            set_opcodes(as, opcode_table_6502x);
        else if (name == "65c02" || name == "w65c02" || name == "r65c02")
            set_opcodes(as, opcode_table_65c02);
        else
            error(as, place, "processor " + std::string(operand) + " is not known here");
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
        std::string_view text = operand;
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
        as.settled = false;
        as.pseudo_pc_stack.push_back(as.position_offset);
        as.position_offset = as.pc + as.position_offset - value.value;
        as.pc = value.value;
        (void)block;
        return;
    }
    case Directive::here:
        as.settled = false;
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
int operand_force(Assembler& as, std::string_view& operand)
{
    if (as.rules->syntax == SourceSyntax::ca65) {
        static const char* const zero_page[] = {"z:", "zp:", "zeropage:"};
        static const char* const absolute[] = {"a:", "abs:", "absolute:"};
        size_t colon = operand.find(':');
        if (colon == std::string_view::npos)
            return 0;
        std::string_view prefix = operand.substr(0, colon + 1);
        for (const char* name : zero_page) {
            if (same_word(prefix, name)) {
                operand = trim(operand.substr(prefix.size()));
                return 1;
            }
        }
        for (const char* name : absolute) {
            if (same_word(prefix, name)) {
                operand = trim(operand.substr(prefix.size()));
                return 2;
            }
        }
    } else if (as.rules->syntax == SourceSyntax::tass64 && operand.size() >= 2 && operand[0] == '@') {
        char size = ascii_lower(operand[1]);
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
    int bytes = mode_operand_bytes(mode);
    if (as.pc_known && as.pc >= 0 && as.pc + bytes <= 0xFFFF &&
        (!as.final_pass || as.rules->output_form == OutputForm::stream)) {
        // Every byte fits below the end of memory: what emit_byte does for each, at once.
        uint8_t code[3] = {uint8_t(opcode), uint8_t(value.value & 0xFF), uint8_t((value.value >> 8) & 0xFF)};
        for (int i = 0; i <= bytes; ++i)
            as.line_bytes.push_back(code[i]);
        if (as.final_pass) {
            for (int i = 0; i <= bytes; ++i)
                as.out->output.push_back(code[i]);
            if (as.record_places) {
                for (int i = 0; i <= bytes; ++i)
                    as.out->output_places.push_back(place);
            }
        }
        as.pc += 1 + bytes;
        return;
    }
    emit_byte(as, opcode, place);
    if (bytes >= 1)
        emit_byte(as, value.value, place);
    if (bytes == 2)
        emit_byte(as, value.value >> 8, place);
}

// Zero page or absolute for an instruction that has both forms and no forcing.
bool choose_zero_page(Assembler& as, const ExprValue& value, const SourcePlace& place)
{
    uint8_t* slot;
    if (as.statement_index == 0) {
        size_t index = size_t(as.line_sequence);
        if (as.first_decisions.size() <= index)
            as.first_decisions.resize(index + 1024, undecided);
        slot = &as.first_decisions[index];
    } else {
        slot = &as.decisions[as.line_sequence * 64 + as.statement_index];
    }
    uint8_t& decision = *slot;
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
                  std::string(value.first_name) +
                      " is defined later: whether it is zero page or absolute depends on the "
                      "assembler");
        }
        return (decision & chose_zero_page) != 0;
    }
    return false;
}

// The 65C02's bbr and bbs: a zero-page address, a comma and a branch target.
void assemble_bit_branch(Assembler& as, int opcode, std::string_view operand, const SourcePlace& place)
{
    std::vector<std::string_view> items;
    if (!split_items(operand, 0, &items) || items.size() != 2) {
        error(as, place, "a zero-page address and a branch target expected");
        return;
    }
    ExprValue address, target;
    if (!whole_expression(as, items[0], place, &address) || !whole_expression(as, items[1], place, &target))
        return;
    in_range(as, address, 0, 0xFF, place, "zero page");
    int64_t offset = target.value - (as.pc + 3);
    if (target.known && (offset < -128 || offset > 127)) {
        unsettle(as);
        if (as.final_pass) {
            char text[80];
            std::snprintf(text, sizeof text, "branch out of reach (%lld bytes)",
                          static_cast<long long>(offset));
            error(as, place, text);
        }
    }
    emit_byte(as, opcode, place);
    emit_byte(as, address.value, place);
    emit_byte(as, offset, place);
}

// An indirect mode chosen from how the operand was written: places the instruction or says why not.
void place_indirect(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                    AddressMode mode, const ExprValue& value, const SourcePlace& place)
{
    if (modes.opcode[static_cast<int>(mode)] < 0) {
        error(as, place, lower(name) + " has no such indirect mode");
        return;
    }
    bool wide = mode_operand_bytes(mode) == 2;
    if ((force == 2 && !wide) || (force == 1 && wide)) {
        error(as, place, "the forcing does not fit the indirect mode");
        return;
    }
    in_range(as, value, 0, wide ? 0xFFFF : 0xFF, place, "the indirect address");
    emit_instruction(as, modes.opcode[static_cast<int>(mode)], mode, value, place);
}

// An operand without parentheses, indexed by index ('x', 'y' or 0): a branch, zero page or absolute.
void place_direct(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                  const ExprValue& value, char index, const SourcePlace& place)
{
    auto has = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)] >= 0; };
    auto opcode = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)]; };
    if (index == 0 && has(AddressMode::relative)) {
        if (force) {
            error(as, place, "a branch takes no forcing");
            return;
        }
        int64_t offset = value.value - (as.pc + 2);
        if (value.known && (offset < -128 || offset > 127))
            unsettle(as);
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
        error(as, place, lower(name) + " has no such addressing mode");
        return;
    }
    AddressMode mode;
    if (force == 1) {
        if (!zero_page_form) {
            error(as, place, lower(name) + " has no zero-page form here");
            return;
        }
        mode = zero_page;
    } else if (force == 2) {
        if (!absolute_form) {
            error(as, place, lower(name) + " has no absolute form here");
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

void assemble_instruction(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                          std::string_view operand, const SourcePlace& place)
{
    auto has = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)] >= 0; };
    auto opcode = [&](AddressMode mode) { return modes.opcode[static_cast<int>(mode)]; };
    int prefix_force = operand_force(as, operand);
    if (prefix_force)
        force = prefix_force;
    ExprValue none;
    if (operand.empty() || (same_word(operand, "a") && has(AddressMode::accumulator))) {
        if (has(AddressMode::implied) && operand.empty())
            return emit_instruction(as, opcode(AddressMode::implied), AddressMode::implied, none, place);
        if (has(AddressMode::accumulator))
            return emit_instruction(as, opcode(AddressMode::accumulator), AddressMode::accumulator, none,
                                    place);
        error(as, place, lower(name) + " needs an operand");
        return;
    }
    if (operand[0] == '#') {
        if (!has(AddressMode::immediate)) {
            error(as, place, lower(name) + " has no immediate mode");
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
        if (!value.known || value.forward)
            unsettle(as);
        skip_blanks(operand, pos);
        char squeezed_text[8];
        size_t squeezed_length = 0;
        for (char c : read ? operand.substr(pos) : std::string_view()) {
            if (c != ' ' && c != '\t' && squeezed_length < sizeof squeezed_text)
                squeezed_text[squeezed_length++] = ascii_lower(c);
        }
        std::string_view squeezed(squeezed_text, squeezed_length);
        AddressMode mode = AddressMode::implied;
        if (squeezed == ",x)")
            mode = has(AddressMode::indirect_x) ? AddressMode::indirect_x : AddressMode::absolute_indirect_x;
        else if (squeezed == "),y")
            mode = AddressMode::indirect_y;
        else if (squeezed == ")")
            mode = has(AddressMode::indirect) ? AddressMode::indirect : AddressMode::zero_page_indirect;
        if (!read) {
            error(as, place, context.error);
            return;
        }
        if (mode != AddressMode::implied)
            return place_indirect(as, modes, name, force, mode, value, place);
        // Parentheses around a part of an ordinary expression.
        context = expression_context(as);
        pos = 0;
    }
    if (has(AddressMode::zero_page_relative))
        return assemble_bit_branch(as, opcode(AddressMode::zero_page_relative), operand, place);
    bool read = parse_expression(context, operand, pos, &value);
    if (!value.known || value.forward)
        unsettle(as);
    if (!read) {
        error(as, place, context.error);
        return;
    }
    skip_blanks(operand, pos);
    if (pos < operand.size() && operand[pos] == ',') {
        ++pos;
        skip_blanks(operand, pos);
        if (pos < operand.size())
            index = ascii_lower(operand[pos++]);
        skip_blanks(operand, pos);
        if ((index != 'x' && index != 'y') || pos < operand.size()) {
            error(as, place, "cannot read the index in '" + std::string(operand) + "'");
            return;
        }
    } else if (pos < operand.size()) {
        error(as, place, "cannot read '" + std::string(operand.substr(pos)) + "' after the operand");
        return;
    }
    place_direct(as, modes, name, force, value, index, place);
}

bool is_operation(const Assembler& as, std::string_view word)
{
    const SyntaxRules& rules = *as.rules;
    std::string_view low = word;
    if (rules.syntax == SourceSyntax::acme) {
        size_t plus = low.find('+');
        if (plus != std::string_view::npos)
            low = low.substr(0, plus);
    }
    if (find_mnemonic(low, as.opcodes) != nullptr || find_directive(rules, low) != Directive::none ||
        (!low.empty() && (low[0] == '.' || low[0] == '!')))
        return true;
    for (const MnemonicAlias& alias : mnemonic_aliases) {
        if (alias.syntax == rules.syntax && same_word(low, alias.name) &&
            find_mnemonic(alias.table_name, as.opcodes))
            return true;
    }
    if (low.size() == 3) {
        std::string numbered = lower(low) + '0';
        return (numbered == "rmb0" || numbered == "smb0" || numbered == "bbr0" || numbered == "bbs0") &&
               find_mnemonic(numbered, as.opcodes);
    }
    return false;
}

// The word at pos: a name, a directive, or a mnemonic with acme's +1/+2.
std::string_view read_word(const Assembler& as, std::string_view text, size_t& pos, bool label_field)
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
        find_mnemonic(text.substr(first, pos - first), as.opcodes))
        pos += 2;
    return text.substr(first, pos - first);
}

void assemble_operation(Assembler& as, std::string_view word, std::string_view operand,
                        const SourcePlace& place)
{
    std::string_view low = word;
    int force = 0;
    if (as.rules->syntax == SourceSyntax::acme && low.size() > 2 && low[low.size() - 2] == '+') {
        force = low.back() - '0';
        low = low.substr(0, low.size() - 2);
    }
    if (const MnemonicModes* modes = find_mnemonic(low, as.opcodes)) {
        assemble_instruction(as, *modes, low, force, operand, place);
        return;
    }
    for (const MnemonicAlias& alias : mnemonic_aliases) {
        if (alias.syntax == as.rules->syntax && same_word(low, alias.name)) {
            if (const MnemonicModes* modes = find_mnemonic(alias.table_name, as.opcodes)) {
                assemble_instruction(as, *modes, low, force, operand, place);
                return;
            }
        }
    }
    // rmb, smb, bbr and bbs with the bit number as their first operand: "bbr 3,zp,target".
    size_t comma = operand.find(',');
    if (low.size() == 3 && comma != std::string_view::npos) {
        std::string_view bit = trim(operand.substr(0, comma));
        if (bit.size() == 1 && bit[0] >= '0' && bit[0] <= '7') {
            std::string name = lower(low) + bit[0];
            if (name.rfind("rmb", 0) == 0 || name.rfind("smb", 0) == 0 || name.rfind("bbr", 0) == 0 ||
                name.rfind("bbs", 0) == 0) {
                if (const MnemonicModes* modes = find_mnemonic(name, as.opcodes)) {
                    assemble_instruction(as, *modes, name, force, trim(operand.substr(comma + 1)), place);
                    return;
                }
            }
        }
    }
    Directive directive = find_directive(*as.rules, low);
    if (directive == Directive::none) {
        error(as, place, "unknown instruction or directive " + std::string(word));
        return;
    }
    assemble_directive(as, directive, operand, place);
}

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

constexpr CommonChars common_chars[4] = {
    common_chars_of(SourceSyntax::kavo), common_chars_of(SourceSyntax::ca65),
    common_chars_of(SourceSyntax::tass64), common_chars_of(SourceSyntax::acme)};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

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
    if (text[pos] == '*' &&
        (as.rules->syntax == SourceSyntax::tass64 || as.rules->syntax == SourceSyntax::acme)) {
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
            if (!as.line_bytes.empty())
                as.settled = false; // the bytes of an address image no longer follow each other
            as.pc = value.value;
            as.pc_known = true;
            as.position_offset = 0;
            return;
        }
    }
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
        if (as.rules->syntax == SourceSyntax::tass64 || as.rules->syntax == SourceSyntax::acme || starts_line)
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
            define_symbol(as, label, value, place);
            return;
        }
        define_label(as, label, place);
        if (pos >= text.size())
            return;
        word_start = pos;
        word = read_word(as, text, pos, false);
        if (word.empty()) {
            error(as, place, "cannot read '" + std::string(text.substr(word_start)) + "'");
            return;
        }
    }
    if (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') {
        error(as, place, "cannot read '" + std::string(text.substr(word_start)) + "'");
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
    static SpecialChars tables[4];
    static bool built = false;
    if (!built) {
        for (int syntax = 0; syntax < 4; ++syntax) {
            SpecialChars& table = tables[syntax];
            for (bool& flag : table.special)
                flag = false;
            for (unsigned char c : std::string_view(";\"'"))
                table.special[c] = true;
            if (syntax == static_cast<int>(SourceSyntax::acme)) {
                for (unsigned char c : std::string_view("/:{"))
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
    size_t start = 0;
    size_t i = 0;
    size_t size = line.size();
    for (; i < size; ++i) {
        skip_plain(line, i, acme);
        while (i < size && !special[static_cast<unsigned char>(line[i])])
            ++i;
        if (i >= size)
            break;
        char c = line[i];
        if (c == ';' || (c == '/' && i + 1 < size && line[i + 1] == '/'))
            break;
        if (c == '"' || (c == '\'' && rules.syntax == SourceSyntax::tass64)) {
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

// The short route: the lines that make up nearly all of what kavo writes in
// each dialect, read in one scan. A line it does not know in every detail is
// left as it was found, untouched, for the readers above; once it has taken a
// line, what it cannot place itself it hands to the general steps for that
// statement, so that the bytes and the messages are theirs.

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
    int64_t number = 0;
    for (int digit; pos < size && (digit = hex_digit_value(text[pos])) >= 0; ++pos)
        number = number * 16 + digit;
    size_t digits = pos - first;
    if (digits == 0 || digits > max_digits || (pos < size && is_name_char(rules, text[pos])))
        return false;
    *value = ExprValue();
    value->value = number;
    value->known = true;
    value->force_absolute = rules.leading_zeros_force && digits > 2;
    return true;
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
    if (!is_name_start(rules, text[pos]))
        return false;
    op->named = true;
    op->name = read_short_name(rules, text, size, pos);
    if (offset_allowed && pos < size && (text[pos] == '+' || text[pos] == '-')) {
        char sign = text[pos];
        size_t first = ++pos;
        int64_t number = 0;
        for (; pos < size && text[pos] >= '0' && text[pos] <= '9'; ++pos)
            number = number * 10 + (text[pos] - '0');
        if (pos == first || pos - first > 5 || (pos < size && is_name_char(rules, text[pos])))
            return false;
        op->number = sign == '+' ? number : -number;
    }
    return true;
}

// Reads an operand of the forms kavo writes: none, a alone, #value, #<name,
// #>name, value, value,x, value,y, (value,x), (value),y and (value); false for any other.
bool lex_short_operand(const SyntaxRules& rules, std::string_view operand, ShortOperand* op)
{
    const char* text = operand.data();
    size_t size = operand.size();
    size_t pos = 0;
    if (size == 0) {
        op->mode = AddressMode::implied;
        return true;
    }
    if (size == 1 && (text[0] | 0x20) == 'a') {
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
                  char index, char half)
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

// An instruction whose operand lex_short_operand has read, placed; what the
// short route cannot place the general instruction reader takes, with its messages.
void assemble_short_instruction(Assembler& as, const MnemonicModes& modes, std::string_view name,
                                std::string_view operand, const ShortOperand& op, const SourcePlace& place)
{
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
                    note_unknown(as, later, modes, AddressMode::immediate, 0, op.half);
                emit_instruction(as, opcode(AddressMode::immediate), AddressMode::immediate, value, place);
                return count_fixup(as, fixups);
            }
        }
    } else if (op.mode == AddressMode::zero_page) {
        if (short_value(as, op, &value, &later)) {
            if (!value.known || value.forward)
                note_unknown(as, later, modes, AddressMode::zero_page, op.index, 0);
            place_direct(as, modes, name, 0, value, op.index, place);
            return count_fixup(as, fixups);
        }
    } else if (op.mode != AddressMode::accumulator && short_value(as, op, &value, &later)) {
        AddressMode mode = op.mode;
        if (mode == AddressMode::indirect_x && !has(AddressMode::indirect_x))
            mode = AddressMode::absolute_indirect_x;
        else if (mode == AddressMode::indirect && !has(AddressMode::indirect))
            mode = AddressMode::zero_page_indirect;
        if (!value.known || value.forward)
            note_unknown(as, later, modes, mode, 0, 0);
        place_indirect(as, modes, name, 0, mode, value, place);
        return count_fixup(as, fixups);
    }
    assemble_instruction(as, modes, name, 0, operand, place);
}

// define_label for a label the short route has read: letters, digits and
// underlines from a letter or underline, and no operation of the dialect.
void define_short_label(Assembler& as, const ShortName& label, const SourcePlace& place)
{
    if (!as.pc_known || !label.keyed || (as.rules->syntax != SourceSyntax::kavo && label.text.size() == 1)) {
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
    switch (directive) {
    case Directive::bytes:
    case Directive::words:
    case Directive::text_current:
    case Directive::text_pet:
    case Directive::text_raw:
        return directive;
    default:
        return Directive::none;
    }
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
        } else if (c >= '0' && c <= '9') {
            // Decimal, up to 255.
            uint32_t number = 0;
            size_t first = pos;
            for (; pos < size && text[pos] >= '0' && text[pos] <= '9' && pos - first < 3; ++pos)
                number = number * 10 + uint32_t(text[pos] - '0');
            if (number > 255 || (pos < size && is_name_char(rules, text[pos])))
                return false;
            item.kind = 1;
            item.length = number;
        } else if (words && is_name_start(rules, c)) {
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

// A line of one of the forms kavo writes, read and placed: a blank line, a
// label alone, "name = $hex", "[label] mnemonic [operand]" and "[label] data
// directive list". False, with nothing done, for any other line: such a line
// holds no comment and no second statement, and its label and its operation
// are what the statement reader would find.
bool assemble_short_line(Assembler& as, std::string_view line, const SourcePlace& place)
{
    const SyntaxRules& rules = *as.rules;
    const CommonChars& chars = common_chars[static_cast<int>(rules.syntax)];
    const char* text = line.data();
    size_t size = line.size();
    bool kavo = rules.syntax == SourceSyntax::kavo;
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
        bool may_be_operation =
            !kavo && (length == 1 || length == 3 || (length <= 5 && as.mnemonics.has_longer_names));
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
        if (pos < size && !is_blank(text[pos]))
            return false;
    }
    size_t word_length = pos - word_start;
    std::string_view word(text + word_start, word_length);
    while (pos < size && is_blank(text[pos]))
        ++pos;
    size_t end = size;
    while (end > pos && is_blank(text[end - 1]))
        --end;
    std::string_view operand(text + pos, end - pos);
    if (word_length == 3 && is_ascii_letter(text[word_start])) {
        int slot = as.mnemonics.slots[mnemonic_letters_key(word[0], word[1], word[2])];
        if (slot < 0 || !is_ascii_letter(word[1]) || !is_ascii_letter(word[2]))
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
            assemble_instruction(as, as.mnemonics.modes[slot], word, 0, operand, place);
        else
            assemble_short_instruction(as, as.mnemonics.modes[slot], word, operand, op, place);
        return true;
    }
    return assemble_short_data_line(as, label, word, operand, place);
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
    if (!(record.pc_and_count & record_replayable) || as.labels_changed ||
        (record.pc_and_count & ((1u << record_pc_bits) - 1)) != as.pc || as.position_offset != 0 ||
        !as.pc_known)
        return false;
    if (record.label) {
        Symbol& label = as.symbols.entries[record.label - 1].symbol;
        if (label.defined_pass == as.symbols.pass)
            return false; // defined twice: read it for the message
        label.defined_pass = as.symbols.pass;
        label.place = place;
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
                for (uint32_t i = 0; i < count; ++i) {
                    int64_t position = as.pc + i + as.position_offset;
                    if (position < 0 || position > 0xFFFF) {
                        error(as, place, "the output position runs past $ffff");
                    } else {
                        as.position_bytes[size_t(position)] = bytes[i];
                        as.position_written[size_t(position)] = 1;
                        if (as.record_places)
                            as.position_places[size_t(position)] = place;
                    }
                }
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
    if (!count.known || count.forward || count.value < 0 || count.value > 0x10000) {
        error(as, place, "the count must be known where it stands");
        return last;
    }
    std::string_view key = items.size() == 2 ? items[1] : std::string_view();
    bool ignore_case = as.rules->names_ignore_case;
    if (!key.empty() && find_symbol(as.symbols, key, ignore_case)) {
        error(as, place, "the name " + std::string(items[1]) + " is already defined");
        return last;
    }
    for (int64_t i = 0; i < count.value && !as.ended && !as.file_ended; ++i) {
        if (!key.empty()) {
            Symbol& counter = as.symbols.entries[add_symbol(as.symbols, key, ignore_case)].symbol;
            counter.value = i;
            counter.known = true;
            counter.defined_pass = as.symbols.pass;
            counter.place = place;
        }
        assemble_lines(as, file_index, n + 1, body_start, last);
    }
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
        uint64_t sequence = as.line_sequence++;
        if (sequence < as.records.size() && replay_line(as, as.records[sequence], place))
            continue;
        as.line_clean = true;
        as.line_label = 0;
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

void assemble_file(Assembler& as, int file_index)
{
    assemble_lines(as, file_index, 0, 0, SIZE_MAX);
}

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
    as.line_sequence = 0;
    as.labels_without_colons = false;
    set_opcodes(as, as.request->opcodes ? as.request->opcodes : opcode_table);
    as.segment.clear();
    as.errors.clear();
    as.encodings.clear();
    as.encoding_name = "none";
    if (as.rules->syntax == SourceSyntax::kavo && as.request->petscii_text)
        petscii_char_map(&as.chars);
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
            place_direct(as, modes, "", 0, value, fixup.index, place);
        } else {
            place_indirect(as, modes, "", 0, fixup.mode, value, place);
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
    if (load_file(as, request.source_path) < 0) {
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
    identity_char_map(&as.raw_chars);
    reset_symbols(as.symbols, length / 80 + 64); // a name for every fourth line
    bool settled = false;
    bool one_pass = false;
    for (int pass = 1; pass <= max_passes; ++pass) {
        start_pass(as);
        assemble_file(as, 0);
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
        if (!as.ended && as.include_depth == 0 && !as.pseudo_pc_stack.empty() && as.final_pass)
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
    return Outcome::assembled;
}

} // namespace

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
