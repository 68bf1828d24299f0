// The directives of the six dialects: data and strings, fill, origin, include,
// end, the encodings of characters, the processor, segments and pseudo addresses.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/source_limits.h"
#include "kavo/verify/text_scan.h"

namespace verify_detail {

namespace {

// The tables hold names in lower case, with the leading dot or bang where there is one, because
// find_directive lowers the word and compares the whole of it.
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

// .p02 shares a directive with .setcpu. It needs no operand, because assemble_directive takes an
// empty processor name in ca65 as the 6502.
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

const DirectiveName dasm_directives[] = {
    {"processor", Directive::cpu},
    {"org", Directive::origin},
    {"rorg", Directive::relocation},
    {"rend", Directive::relocation_end},
    {".byte", Directive::bytes},
    {"byte", Directive::bytes},
    {"dc.b", Directive::bytes},
    {"dc", Directive::bytes},
    {".dc", Directive::bytes},
    {".word", Directive::words},
    {"word", Directive::words},
    {"dc.w", Directive::words},
    {".long", Directive::longs},
    {"long", Directive::longs},
    {"dc.l", Directive::longs},
    {"ds", Directive::fill},
    {".ds", Directive::fill},
    {"ds.b", Directive::fill},
    {"ds.w", Directive::fill_words},
    {"ds.l", Directive::fill_longs},
    {"hex", Directive::hex},
    {"align", Directive::align},
    {"seg", Directive::dasm_seg},
    {"seg.u", Directive::dasm_seg_u},
    {"include", Directive::include},
    {"end", Directive::end},
    {"subroutine", Directive::subroutine},
    {"list", Directive::no_bytes},
    {"echo", Directive::no_bytes},
};

const DirectiveName xa_directives[] = {
    {".byt", Directive::bytes},        {".byte", Directive::bytes},     {".db", Directive::bytes},
    {".word", Directive::words},       {".dw", Directive::words},       {".asc", Directive::text_pet},
    {".aasc", Directive::text_raw},    {".dsb", Directive::fill},       {".dupb", Directive::fill},
    {".(", Directive::block_open},     {".)", Directive::block_close},  {".text", Directive::segment_text},
    {".data", Directive::relocating},  {".bss", Directive::relocating}, {".zero", Directive::relocating},
    {".align", Directive::relocating},
};

// Ends the innermost pseudo-address block: the addresses follow the bytes again.
void close_pseudo_pc(Assembler& as)
{
    as.pc = as.pc + as.position_offset - as.pseudo_pc_stack.back();
    as.position_offset = as.pseudo_pc_stack.back();
    as.pseudo_pc_stack.pop_back();
}

// The bytes of one string literal, through the current encoding.
bool string_bytes(Assembler& as, std::string_view item, const CharMap& map, const SourcePlace& place,
                  std::vector<uint8_t>* bytes)
{
    // The caller must have checked with is_string_item that the item has at least two characters
    // and starts with a quote.
    char quote = item[0];
    bytes->clear();
    size_t i = 1;
    bool plain_syntax = as.rules->syntax != SourceSyntax::acme && as.rules->syntax != SourceSyntax::tass64;
    if (plain_syntax) {
        // No escapes and no doubled quotes: every character up to the closing quote stands for itself.
        size_t close = item.find(quote, 1);
        size_t stop = close == std::string_view::npos ? item.size() : close;
        // For "ABC" the closing quote is at index 4, so three bytes are made and item[i] goes to
        // out[i - 1]. Without a closing quote, stop is the size of the item and the check after
        // the loop refuses it.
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
        // Here i stands on the closing quote, which must be the last character: "AB"C fails, and
        // so does a string that is never closed.
        if (i + 1 != item.size()) {
            error(as, place, "cannot read the string " + std::string(item));
            return false;
        }
        return true;
    }
    for (; i < item.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(item[i]);
        // A character after the backslash that is not one of the four letters below stands for
        // itself, such as a quote or a second backslash. Taking this branch also keeps an escaped
        // quote from ending the string. The result still goes through the map like any other
        // character.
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
            // In 64tass a doubled quote inside the string stands for one quote, so "a""b" gives
            // three characters.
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
    // xa: a character in quotes with an operator after it is a value ('a'|$80).
    if (as.rules->syntax == SourceSyntax::xa && (item[0] == '"' || item[0] == '\'') && item.size() > 3 &&
        item[2] == item[0])
        return false;
    if (item[0] == '"') {
        // A one-character string is a number in 64tass expressions, but .byte/.text take it alike.
        return true;
    }
    return item[0] == '\'' &&
           (as.rules->syntax == SourceSyntax::tass64 || as.rules->syntax == SourceSyntax::xa) &&
           item.size() != 3;
}

// Places a count of values of width bytes each, low byte first, or (64tass) moves the address on by the count.
void assemble_fill(Assembler& as, std::string_view operand, const SourcePlace& place, int width = 1)
{
    std::vector<std::string_view> items;
    bool dasm = as.rules->syntax == SourceSyntax::dasm;
    if (!split_items(operand, 0, &items, dasm) || items.size() > 2 || items[0].empty()) {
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
        if (!dasm) // dasm fills with the low byte of any value
            in_range(as, value, 0, 0xFF, place, "a byte");
    }
    for (int64_t i = 0; i < count.value; ++i) {
        for (int b = 0; b < width; ++b)
            emit_byte(as, value.value >> (8 * b), place);
    }
}

// dasm's hex: pairs of hex digits, each a byte, the pairs written together or apart.
void assemble_hex(Assembler& as, std::string_view operand, const SourcePlace& place)
{
    for (size_t i = 0; i < operand.size();) {
        if (operand[i] == ' ' || operand[i] == '\t') {
            ++i;
            continue;
        }
        int high = hex_digit_value(operand[i]);
        int low = i + 1 < operand.size() ? hex_digit_value(operand[i + 1]) : -1;
        if (high < 0 || low < 0) {
            error(as, place, "cannot read the hex digits '" + std::string(operand.substr(i)) + "'");
            return;
        }
        emit_byte(as, high * 16 + low, place);
        i += 2;
    }
}

// A dasm operand of a value and at most one more after a comma; the second is left as it is when the
// operand has none (*has_second tells). False, with the message, when the operand cannot be read.
bool read_value_pair(Assembler& as, std::string_view operand, const SourcePlace& place, const char* expected,
                     ExprValue* first, ExprValue* second, bool* has_second = nullptr)
{
    std::vector<std::string_view> items;
    if (!split_items(operand, 0, &items, true) || items.size() > 2 || items[0].empty()) {
        error(as, place, expected);
        return false;
    }
    if (has_second)
        *has_second = items.size() == 2;
    return whole_expression(as, items[0], place, first) &&
           (items.size() == 1 || whole_expression(as, items[1], place, second));
}

// dasm's align: bytes of the value (0 unless given) up to the next multiple of the number.
void assemble_align(Assembler& as, std::string_view operand, const SourcePlace& place)
{
    ExprValue boundary, value;
    if (!read_value_pair(as, operand, place, "a number and at most one value expected", &boundary, &value))
        return;
    if (!boundary.known) {
        error(as, place, "the number must be known where it stands");
        return;
    }
    if (boundary.value < 1 || boundary.value > 0x10000) {
        error(as, place, "the number must lie from 1 to 65536");
        return;
    }
    if (!as.pc_known) {
        error(as, place, "no origin is set before align");
        return;
    }
    for (int64_t count = (boundary.value - as.pc % boundary.value) % boundary.value; count > 0; --count)
        emit_byte(as, value.value, place);
}

// dasm's org address[,fill]: the address, and the byte that fills a gap from now on. Within a rorg
// it moves the bytes alone, and the addresses of the rorg go on.
void assemble_dasm_origin(Assembler& as, std::string_view operand, const SourcePlace& place)
{
    ExprValue value, fill;
    bool filled = false;
    if (!read_value_pair(as, operand, place, "an address and at most one fill value expected", &value, &fill,
                         &filled))
        return;
    if (!value.known || value.forward || value.value < 0 || value.value > 0xFFFF) {
        error(as, place, "the origin must be a known address");
        return;
    }
    if (filled) {
        if (!fill.known || fill.forward) {
            error(as, place, "the fill value must be known where it stands");
            return;
        }
        as.fill_byte = uint8_t(fill.value & 0xFF); // dasm takes the low byte of any value
    }
    if (!as.line_bytes.empty())
        as.settled = false; // the bytes of the file no longer follow each other
    if (!as.pseudo_pc_stack.empty()) {
        as.position_offset = value.value - as.pc;
        return;
    }
    as.pc = value.value;
    as.pc_known = true;
}

// dasm's seg name and seg.u name: the segment of that name as it was left, or a new one without an
// origin; a seg.u segment and one made so before write none of their bytes.
void assemble_dasm_segment(Assembler& as, std::string_view operand, bool uninitialised,
                           const SourcePlace& place)
{
    std::string_view name = operand;
    size_t length = 0;
    while (length < name.size() && name[length] != ' ' && name[length] != '\t')
        ++length;
    if (name.empty() || length != name.size()) {
        error(as, place, "one segment name expected");
        return;
    }
    as.settled = false;
    DasmSegment& left = as.dasm_segments[as.dasm_segment];
    left.pc = as.pc;
    left.pc_known = as.pc_known;
    left.position_offset = as.position_offset;
    left.pseudo_pc_stack = as.pseudo_pc_stack;
    size_t index = 0;
    while (index < as.dasm_segments.size() && as.dasm_segments[index].name != name)
        ++index;
    if (index == as.dasm_segments.size()) {
        as.dasm_segments.emplace_back();
        as.dasm_segments.back().name = name;
    }
    DasmSegment& segment = as.dasm_segments[index];
    segment.uninitialised = segment.uninitialised || uninitialised;
    as.dasm_segment = index;
    as.pc = segment.pc;
    as.pc_known = segment.pc_known;
    as.position_offset = segment.position_offset;
    as.pseudo_pc_stack = segment.pseudo_pc_stack;
}

// The text between the quotes of an operand in quotes; false for any other operand.
bool quoted_name(std::string_view operand, std::string* name)
{
    if (operand.size() >= 2 && operand[0] == '"' && operand.back() == '"') {
        *name = operand.substr(1, operand.size() - 2);
        // The name is already written when this returns false for an empty name or one with a
        // quote inside, so a caller may use it only after true.
        return name->find('"') == std::string::npos && !name->empty();
    }
    return false;
}

// Reads the file that an include directive names and assembles its lines in place.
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
    if (uint64_t(as.include_depth) >= include_depth_bound.limit) {
        stop(as, place, bound_message(include_depth_bound, name));
        return;
    }
    std::string path = name;
    if (name[0] != '/') {
        const std::string& including = as.files[size_t(place.file)].path;
        size_t slash = including.rfind('/');
        if (slash != std::string::npos)
            path = including.substr(0, slash + 1) + name;
    }
    bool fresh = false;
    int index = load_file(as, path, name, place, &fresh);
    if (index < 0) {
        if (!as.stopped)
            error(as, place, "cannot open the included file " + name);
        return;
    }
    auto open = std::find(as.include_chain.begin(), as.include_chain.end(), index);
    if (open != as.include_chain.end()) {
        std::string message = bound_message(include_cycle_bound, as.out->files[size_t(index)]);
        for (auto through = open + 1; through != as.include_chain.end(); ++through)
            message += (through == open + 1 ? " through " : ", ") + as.out->files[size_t(*through)];
        stop(as, place, message);
        return;
    }
    if (as.in_pieces && !fresh) {
        // A file read in pieces is read once: it must be read whole to be read again.
        as.files[size_t(index)].went_back = true;
        as.ended = true;
        return;
    }
    ++as.include_depth;
    as.include_chain.push_back(index);
    assemble_file(as, index);
    as.include_chain.pop_back();
    as.file_ended = false;
    --as.include_depth;
    as.line_clean = false; // the included lines set it for themselves
    as.line_label = 0;
}

// ca65 .charmap from, to: one character of the encoding.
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
    // from.value becomes an index into both tables, so its range must be checked before they are
    // written.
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
        // The quotes make "az" four characters long; it gives first $61 and last $7A. Any other
        // item is read as an expression and needs a second one for the end of the range.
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
        // Both forms leave i on the item that should hold the code, so this check must come before
        // items[i++].
        if (i >= items.size()) {
            error(as, place, "the code of the range is missing");
            return;
        }
        ExprValue code;
        if (!whole_expression(as, items[i++], place, &code))
            return;
        // The highest code made is code + (last - first): for "az" and $41 that is $41 + 25 = $5A.
        // Checking both ends first keeps every index and every code of the loop within 0 to 255.
        if (first < 0 || last > 255 || first > last || code.value < 0 || code.value + (last - first) > 255) {
            error(as, place, "character range out of range");
            return;
        }
        for (int64_t c = first; c <= last; ++c) {
            as.chars.code[c] = uint8_t(code.value + (c - first));
            as.chars.defined[c] = true;
        }
    }
    // Stores the extended table under the current name, so that a later .enc with that name finds
    // these ranges.
    as.encodings[as.encoding_name] = as.chars;
}

// 64tass .enc "name": the encoding of that name, new or defined before.
void assemble_encoding(Assembler& as, std::string_view operand, const SourcePlace& place)
{
    std::string name;
    if (!quoted_name(operand, &name)) {
        error(as, place, "an encoding name in quotes expected");
        return;
    }
    // The current table must be stored before encoding_name changes, or it would end up under the
    // new name. It also means that choosing the current name again finds the table just stored and
    // changes nothing.
    as.encodings[as.encoding_name] = as.chars;
    as.encoding_name = name;
    auto known = as.encodings.find(name);
    if (known != as.encodings.end()) {
        as.chars = known->second;
    } else if (name == "none") {
        identity_char_map(&as.chars);
    } else {
        // A new name starts with no character defined, so string_bytes refuses every character
        // until .cdef lines define it.
        for (int c = 0; c < 256; ++c)
            as.chars.defined[c] = false;
    }
}

// acme !convtab pet or raw.
void assemble_convtab(Assembler& as, std::string_view operand, const SourcePlace& place)
{
    // Only as.chars is replaced, so !text and the strings of !byte follow the new table, while
    // !pet and !raw keep theirs.
    std::string name = lower(operand);
    if (name == "pet") {
        petscii_char_map(&as.chars);
    } else if (name == "raw") {
        identity_char_map(&as.chars);
    } else {
        error(as, place, "conversion table pet or raw expected");
    }
}

} // namespace

// Places the values and strings of a data directive.
void assemble_data(Assembler& as, Directive directive, std::string_view operand, const SourcePlace& place)
{
    std::vector<std::string_view>& items = as.items;
    char escape = as.rules->syntax == SourceSyntax::acme ? '\\' : 0;
    if (operand.empty() || !split_items(operand, escape, &items, as.rules->syntax == SourceSyntax::dasm)) {
        error(as, place, operand.empty() ? "values expected" : "a quote is not closed");
        return;
    }
    if (as.rules->syntax == SourceSyntax::xa && items.size() > 1 && items.back().empty())
        items.pop_back(); // xa takes a comma after the last value
    const CharMap* map = directive == Directive::text_pet   ? &as.pet_chars
                         : directive == Directive::text_raw ? &as.raw_chars
                                                            : &as.chars;
    bool words = directive == Directive::words || directive == Directive::longs;
    int width = directive == Directive::longs ? 4 : words ? 2 : 1;
    // In a list, * is the address of the list's first byte, but for ca65, where it moves on with each value.
    struct ListStart {
        Assembler& as;
        ~ListStart() { as.statement_pc = -1; }
    } list_start{as};
    if (as.pc_known && as.rules->syntax != SourceSyntax::ca65 && as.rules->syntax != SourceSyntax::kavo)
        as.statement_pc = as.pc;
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
            for (int i = 0; i < width; ++i)
                emit_byte(as, 0, place);
            continue;
        }
        if (!words)
            in_range(as, value, lowest_byte(as), 0xFF, place, "a byte");
        else if (as.rules->syntax != SourceSyntax::dasm) // dasm keeps the low 16 bits of any value
            in_range(as, value, 0, 0xFFFF, place, "a word");
        for (int i = 0; i < width; ++i)
            emit_byte(as, value.value >> (8 * i), place);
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
    // Every directive but kavo's db, dw and include and dasm's starts with a dot, and acme's with a bang.
    if (rules.syntax != SourceSyntax::kavo && rules.syntax != SourceSyntax::dasm &&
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
    case SourceSyntax::dasm:
        first = dasm_directives;
        count = std::size(dasm_directives);
        break;
    case SourceSyntax::xa:
        first = xa_directives;
        count = std::size(xa_directives);
        break;
    }
    for (size_t i = 0; i < count; ++i) {
        if (name == first[i].name)
            return first[i].directive;
    }
    return Directive::none;
}

// Carries out a directive with its operand.
void assemble_directive(Assembler& as, Directive directive, std::string_view operand,
                        const SourcePlace& place)
{
    if (!is_data_directive(directive) && directive != Directive::fill)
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
    case Directive::fill_words:
    case Directive::fill_longs:
        assemble_fill(as, operand, place, directive == Directive::fill_words ? 2 : 4);
        return;
    case Directive::longs:
        assemble_data(as, directive, operand, place);
        return;
    case Directive::hex:
        assemble_hex(as, operand, place);
        return;
    case Directive::align:
        assemble_align(as, operand, place);
        return;
    case Directive::origin: {
        if (as.rules->syntax == SourceSyntax::dasm) {
            assemble_dasm_origin(as, operand, place);
            return;
        }
        ExprValue value;
        if (!whole_expression(as, operand, place, &value))
            return;
        if (!value.known || value.forward || value.value < 0 || value.value > 0xFFFF) {
            error(as, place, "the origin must be a known address");
            return;
        }
        if (as.rules->output_form == OutputForm::address_image && !as.line_bytes.empty())
            as.settled = false; // the bytes of an address image no longer follow each other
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
        if (!as.fixups.empty())
            as.settled = false; // the fixups name mnemonics of one table
        std::string name = lower(operand);
        if (!name.empty() && name.front() == '"' && name.back() == '"' && name.size() >= 2)
            name = name.substr(1, name.size() - 2);
        if (name == "6502" && as.rules->syntax == SourceSyntax::dasm)
            set_opcodes(as, opcode_table_6502x); // dasm's 6502 has the undocumented instructions
        else if (name == "6502" || (name.empty() && as.rules->syntax == SourceSyntax::ca65))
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
        close_pseudo_pc(as);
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
    case Directive::relocation: {
        // dasm's rorg: like a pseudo-address block, and a second one takes the place of the first.
        ExprValue value;
        if (!whole_expression(as, operand, place, &value))
            return;
        if (!value.known || value.value < 0 || value.value > 0xFFFF) {
            error(as, place, "the address must be known");
            return;
        }
        as.settled = false;
        if (!as.pseudo_pc_stack.empty())
            close_pseudo_pc(as);
        as.pseudo_pc_stack.push_back(as.position_offset);
        as.position_offset = as.pc + as.position_offset - value.value;
        as.pc = value.value;
        return;
    }
    case Directive::relocation_end:
        as.settled = false;
        if (!operand.empty())
            error(as, place, "nothing may follow rend");
        if (as.pseudo_pc_stack.empty())
            return; // dasm takes a rend without a rorg
        close_pseudo_pc(as);
        return;
    case Directive::block_open:
    case Directive::block_close:
        assemble_block(as, directive, operand, place);
        return;
    case Directive::segment_text:
        // The plain output file holds the text segment alone, which is where the source starts.
        if (!operand.empty())
            error(as, place, "nothing may follow .text");
        return;
    case Directive::relocating: // refused with its name by assemble_operation
    case Directive::dasm_seg:
    case Directive::dasm_seg_u:
        assemble_dasm_segment(as, operand, directive == Directive::dasm_seg_u, place);
        return;
    case Directive::no_bytes:
        return; // dasm takes any operand, even a name it does not know
    case Directive::subroutine:
        // Whatever follows names the subroutine in dasm's listing alone.
        ++as.subroutine;
        return;
    case Directive::none:
        return;
    }
}

} // namespace verify_detail
