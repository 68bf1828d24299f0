// Text ranges, word and address-table ranges, and byte lists.
#include "kavo/writer/data_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kavo/model/platform_facts.h"
#include "kavo/model/range_types.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"
#include "kavo/writer/label_use.h"
#include "kavo/writer/line_record.h"
#include "kavo/writer/listing.h"
#include "kavo/writer/source_out.h"
#include "kavo/writer/syntax.h"

namespace {

// The counter value above which a text line is ended.
constexpr int text_line_limit = 65;
// The same with --listing, so that text lines end before the listing column.
constexpr int listed_text_line_limit = 48;

enum class TextState { line_start, in_quote, after_number };

// A note of the platform (a BASIC line's text) as a comment line above its bytes. Where the
// assembler's preprocessor reads comments too, a "/*" in it is written "/ *", and a backslash at its
// end gets an empty comment after it, so that the note neither opens a comment nor takes in the next line.
void emit_note(SourceOut& out, const char* note)
{
    if (!current_syntax().preprocessed_comments) {
        emit_format(out, ";%s\n", note);
        return;
    }
    std::string text;
    for (const char* c = note; *c; ++c) {
        text += *c;
        if (c[0] == '/' && c[1] == '*')
            text += ' ';
    }
    if (!text.empty() && text.back() == '\\')
        text += " ;";
    emit_format(out, ";%s\n", text.c_str());
}

uint16_t word_at(uint16_t a)
{
    return uint16_t(memory[a] | memory[uint16_t(a + 1)] << 8);
}

// True when the raw byte v ends a line under the terminator rule of type.
bool ends_text_line(RangeType type, uint8_t v)
{
    switch (type) {
    case type_s0:
        return v == 0x00;
    case type_s_plus:
        return v >= 0x80;
    case type_s_minus:
        return v < 0x80;
    default:
        return false;
    }
}

// True when the byte v, converted to t, can stand inside quotes and reads back
// as v; strict for assemblers that read a backslash or DEL in a string otherwise,
// petscii what the assembler's own conversion takes back.
bool is_printable(uint8_t v, uint8_t t, bool strict, PetsciiText petscii)
{
    if (t == 0x22)
        return false;
    if (strict && (t == 0x5C || t == 0x7F))
        return false;
    if (!settings.convert_petscii)
        return t >= 0x20 && t <= 0x7F;
    // $61-$7A would print the same letters as $41-$5A.
    if (v >= 0x61 && v <= 0x7A)
        return false;
    if (petscii == PetsciiText::none && t != v)
        return false;
    if (petscii == PetsciiText::lower_case && t >= 0x41 && t <= 0x5A)
        return false;
    return (t >= 0x20 && t <= 0x5D) || (t >= 0x61 && t <= 0x7A);
}

// True for the bytes written in decimal after text: NUL, LF, CR.
bool is_decimal_byte(uint8_t v)
{
    return v == 0x00 || v == 0x0A || v == 0x0D;
}

// What the text writer does with one byte value, looked up instead of worked
// out for every byte: the character it shows inside quotes, its flags and the
// pieces it appends inside a line, each zero-padded to piece_size characters.
constexpr size_t piece_size = 8;
struct TextByte {
    char shown;                    // the byte converted (PETSCII to ASCII when asked for)
    uint8_t flags;                 // text_printable, text_decimal, text_ends_line
    uint8_t number_length;         // of after_number; after_quote is one longer
    char opening[piece_size];      // a printable byte after a number: ", \"" and the character
    char after_number[piece_size]; // any other byte after a number: ", " and the number
    char after_quote[piece_size];  // the same after quoted text: "\", " and the number
};
constexpr uint8_t text_printable = 1; // stands inside quotes
constexpr uint8_t text_decimal = 2;   // written in decimal when not printable
constexpr uint8_t text_ends_line = 4; // the terminator of the range type ends the line after it

// The table of every byte value for one combination of the rules, the
// openings of a line (the directive and what follows it before the first
// byte, zero-padded; a length of 0 where the directive is too long), and that combination.
struct TextByteTable {
    TextByte bytes[256];
    char quote_opening[16];  // directive " \""
    char number_opening[16]; // directive " $"
    uint8_t opening_length;  // of quote_opening and of number_opening, or 0
    bool built = false;
    bool convert_petscii;
    bool strict;
    PetsciiText petscii;
    RangeType type;
    const char* directive;
};

TextByteTable text_table;

// The pieces of byte value v: the number in decimal or "$xx", behind the separators.
void make_text_pieces(TextByte& b, uint8_t v)
{
    LineRecord number;
    if (b.flags & text_decimal) {
        append_decimal(number, v);
    } else {
        append_char(number, '$');
        append_hex_byte(number, v);
    }
    b.number_length = uint8_t(2 + number.length);
    std::memcpy(b.opening, ", \"", 3);
    b.opening[3] = b.shown;
    std::memcpy(b.after_number, ", ", 2);
    std::memcpy(b.after_number + 2, number.text, number.length);
    std::memcpy(b.after_quote, "\", ", 3);
    std::memcpy(b.after_quote + 3, number.text, number.length);
}

// The table for the current rules, rebuilt only when they change.
const TextByteTable& text_byte_table(bool convert_petscii, bool strict, PetsciiText petscii, RangeType type,
                                     const char* directive)
{
    TextByteTable& table = text_table;
    if (!table.built || table.convert_petscii != convert_petscii || table.strict != strict ||
        table.petscii != petscii || table.type != type || table.directive != directive) {
        for (int v = 0; v < 256; ++v) {
            uint8_t t = convert_petscii ? petscii_to_ascii(uint8_t(v)) : uint8_t(v);
            uint8_t flags = 0;
            if (is_printable(uint8_t(v), t, strict, petscii))
                flags |= text_printable;
            if (is_decimal_byte(uint8_t(v)))
                flags |= text_decimal;
            if (ends_text_line(type, uint8_t(v)))
                flags |= text_ends_line;
            TextByte b{};
            b.shown = char(t);
            b.flags = flags;
            make_text_pieces(b, uint8_t(v));
            table.bytes[v] = b;
        }
        size_t length = std::strlen(directive);
        table.opening_length = 0;
        if (length + 2 <= sizeof table.quote_opening) {
            std::memset(table.quote_opening, 0, sizeof table.quote_opening);
            std::memset(table.number_opening, 0, sizeof table.number_opening);
            std::memcpy(table.quote_opening, directive, length);
            std::memcpy(table.quote_opening + length, " \"", 2);
            std::memcpy(table.number_opening, directive, length);
            std::memcpy(table.number_opening + length, " $", 2);
            table.opening_length = uint8_t(length + 2);
        }
        table.built = true;
        table.convert_petscii = convert_petscii;
        table.strict = strict;
        table.petscii = petscii;
        table.type = type;
        table.directive = directive;
    }
    return table;
}

// Appends the first length characters of a piece: one fixed copy of the
// whole piece where the line has room for it, which a text line always has.
template <size_t size> void append_piece(LineRecord& line, const char (&piece)[size], size_t length)
{
    if (line_room(line) >= size) {
        std::memcpy(line.text + line.length, piece, size);
        line.length += length;
        return;
    }
    for (size_t i = 0; i < length; ++i)
        append_char(line, piece[i]);
}

// Starts a line: the label field of a and the directive with its blank.
void start_line(LineRecord& line, uint16_t a, const char* directive)
{
    append_label(line, a);
    append_text(line, directive);
    append_char(line, ' ');
    line.operand_begin = uint16_t(line.length);
}

// Ends a line of count bytes from a, with its listing comment when asked for.
void end_line(SourceOut& out, LineRecord& line, uint16_t a, uint32_t count)
{
    line.address = a;
    line.byte_count = count;
    if (settings.listing)
        append_listing(line, a, count);
    emit_line(out, line);
}

// One "db $xx" line at a.
void write_byte_entry(SourceOut& out, uint16_t a)
{
    LineRecord line;
    start_line(line, a, current_syntax().byte_directive);
    append_char(line, '$');
    append_hex_byte(line, memory[a]);
    end_line(out, line, a, 1);
}

// One "db $xx" line per byte from a to end, each with its label; for entries cut short by the range end.
void write_leftover_bytes(SourceOut& out, uint32_t a, uint32_t end)
{
    for (; a <= end; ++a)
        write_byte_entry(out, uint16_t(a));
}

// One entry of "w", "w-" or "w$" at a.
void write_word_entry(SourceOut& out, RangeType type, uint16_t a, Reference kind)
{
    uint16_t value = word_at(a);
    LineRecord line;
    start_line(line, a, current_syntax().word_directive);
    line.reference = kind;
    if ((type == type_w_minus && value == 0xFFFF) ||
        type == type_w_hex) { // name-1 of $0000 would be -1, no word
        append_char(line, '$');
        append_hex_word(line, value);
    } else if (type == type_w_minus) {
        append_operand_name(line, uint16_t(value + 1));
        append_text(line, "-1");
    } else {
        append_operand_name(line, value);
    }
    end_line(out, line, a, 2);
}

// The word ranges with records of two or three bytes.
void write_record_range(SourceOut& out, RangeType type, uint16_t start, uint16_t end, Reference kind)
{
    uint32_t step = 2;
    if (type == type_bw || type == type_wb || type == type_bw_minus || type == type_w_minus_b)
        step = 3;
    uint32_t a = start;
    for (; a + step - 1 <= end; a += step) {
        uint16_t at = uint16_t(a);
        switch (type) {
        case type_wb:
            write_word_entry(out, type_w, at, kind);
            write_byte_entry(out, uint16_t(at + 2));
            break;
        case type_w_minus_b:
            write_word_entry(out, type_w_minus, at, kind);
            write_byte_entry(out, uint16_t(at + 2));
            break;
        case type_bw:
            write_byte_entry(out, at);
            write_word_entry(out, type_w, uint16_t(at + 1), kind);
            break;
        case type_bw_minus:
            write_byte_entry(out, at);
            write_word_entry(out, type_w_minus, uint16_t(at + 1), kind);
            break;
        default:
            write_word_entry(out, type, at, kind);
            break;
        }
    }
    // A last record cut short by the range end: its bytes alone, so that
    // nothing of the next range is written twice.
    write_leftover_bytes(out, a, end);
}

// A split address table: low or high bytes in the first half, the other halves in the second.
void write_split_range(SourceOut& out, RangeType type, uint16_t start, uint16_t end)
{
    uint16_t half = uint16_t((end - start + 1) / 2);
    uint32_t middle = uint32_t(start) + half;
    bool low_first = type == type_lo_hi || type == type_lo_hi_minus;
    bool minus = type == type_lo_hi_minus || type == type_hi_lo_minus;
    for (uint32_t a = start; a <= end; ++a) {
        uint16_t at = uint16_t(a);
        bool first_half = a < middle;
        uint16_t partner = first_half ? uint16_t(at + half) : uint16_t(at - half);
        uint16_t low_at = (first_half == low_first) ? at : partner;
        uint16_t high_at = (first_half == low_first) ? partner : at;
        uint16_t value = uint16_t(memory[low_at] | memory[high_at] << 8);
        char kind = (first_half == low_first) ? '<' : '>';
        LineRecord line;
        start_line(line, at, current_syntax().byte_directive);
        line.reference = Reference::table;
        if (minus) {
            char name[48];
            std::snprintf(name, sizeof name, "%s-1", operand_name(uint16_t(value + 1)));
            append_address_half(line, kind, name, uint16_t(value + 1));
        } else {
            append_address_half(line, kind, operand_name(value), value);
        }
        end_line(out, line, at, 1);
    }
}

// The shortest run of one byte value that a byte list writes as a fill.
constexpr uint32_t fill_run_minimum = 16;

// The length of the run of memory[a]'s value from a on, up to end and up to
// the next address with a label.
uint32_t run_length(uint32_t a, uint32_t end)
{
    uint32_t n = 1;
    while (a + n <= end && memory[a + n] == memory[a] && !test(label_map, uint16_t(a + n)))
        ++n;
    return n;
}

// One fill line of count bytes of memory[a]'s value, with the label of a.
void write_fill_line(SourceOut& out, uint16_t a, uint32_t count)
{
    LineRecord line;
    append_label(line, a);
    char text[64];
    std::snprintf(text, sizeof text, current_syntax().fill_format, unsigned(count), memory[a]);
    append_text(line, text);
    end_line(out, line, a, count);
}

// Appends v in the notation of a byte list type.
void append_byte_value(LineRecord& line, RangeType type, uint8_t v)
{
    if (type == type_b) {
        append_decimal(line, v);
    } else if (type == type_b_binary) {
        append_char(line, '%');
        for (int i = 0; i < 8; ++i)
            append_char(line, (v & (0x80 >> i)) ? '1' : '0');
    } else {
        append_char(line, '$');
        append_hex_byte(line, v);
    }
}

} // namespace

uint8_t petscii_to_ascii(uint8_t v)
{
    if (v >= 0x41 && v <= 0x5A)
        return uint8_t(v + 0x20);
    if (v >= 0xC1 && v <= 0xDA)
        return uint8_t(v - 0x80);
    return v;
}

uint32_t write_text_range(SourceOut& out, uint16_t start, uint16_t end, RangeType type)
{
    const SyntaxForms& forms = current_syntax();
    bool convert_petscii = settings.convert_petscii != 0;
    const char* directive = convert_petscii ? forms.petscii_text_directive : forms.plain_text_directive;
    const TextByteTable& table =
        text_byte_table(convert_petscii, forms.strict_strings, forms.petscii_text, type, directive);
    const TextByte* bytes = table.bytes;
    int limit = settings.listing ? listed_text_line_limit : text_line_limit;
    TextState state = TextState::line_start;
    int counter = 0;
    bool labelled = false; // a label field was written on the current line
    LineRecord line;       // the current line, written when it ends
    uint32_t line_start = start;
    // Labels are looked for ahead, a word of the map at a time; writing one clears only its own bit.
    uint32_t next_label = next_set(label_map, start, end);
    // Where quotes do not hide comments (dasm), a '*' after '/' or a '/' after '*' in quotes is a number.
    bool guard_comments = forms.comments_in_strings;
    char last_quoted = 0; // the last character written inside the quotes under way
    for (uint32_t a = start; a <= end; ++a) {
        uint16_t address = uint16_t(a);
        if (a == next_label) {
            next_label = next_set(label_map, a + 1, end);
            if (state == TextState::in_quote)
                append_char(line, '"');
            if (state != TextState::line_start)
                end_line(out, line, uint16_t(line_start), a - line_start);
            append_label(line, address);
            state = TextState::line_start;
            counter = 12;
            labelled = true;
        }
        uint8_t v = memory[address];
        const TextByte& b = bytes[v];
        bool printable = (b.flags & text_printable) != 0;
        if (guard_comments && printable && state == TextState::in_quote &&
            ((last_quoted == '/' && b.shown == '*') || (last_quoted == '*' && b.shown == '/')))
            printable = false;
        last_quoted = printable ? b.shown : 0;
        if (state == TextState::line_start) {
            line_start = a;
            if (!labelled)
                append_label_field(line, "");
            if (printable) {
                if (table.opening_length != 0) {
                    append_piece(line, table.quote_opening, table.opening_length);
                } else {
                    append_text(line, directive);
                    append_text(line, " \"");
                }
                line.operand_begin = uint16_t(line.length - 1);
                append_char(line, b.shown);
                counter = 15;
                state = TextState::in_quote;
            } else {
                if (table.opening_length != 0) {
                    append_piece(line, table.number_opening, table.opening_length);
                } else {
                    append_text(line, directive);
                    append_text(line, " $");
                }
                line.operand_begin = uint16_t(line.length - 1);
                append_hex_byte(line, v);
                counter = 16;
                state = TextState::after_number;
            }
        } else if (printable) {
            if (state == TextState::in_quote) {
                append_char(line, b.shown);
                counter += 1;
            } else {
                append_piece(line, b.opening, 4);
                counter += 4;
            }
            state = TextState::in_quote;
        } else {
            if (state == TextState::in_quote) {
                append_piece(line, b.after_quote, b.number_length + 1u);
                counter += b.number_length + 1;
            } else {
                append_piece(line, b.after_number, b.number_length);
                counter += b.number_length;
            }
            state = TextState::after_number;
        }
        if (counter > limit || (b.flags & text_ends_line)) {
            if (state == TextState::in_quote)
                append_char(line, '"');
            end_line(out, line, uint16_t(line_start), a - line_start + 1);
            state = TextState::line_start;
            counter = 0;
            labelled = false;
        }
    }
    if (state == TextState::in_quote)
        append_char(line, '"');
    if (state != TextState::line_start)
        end_line(out, line, uint16_t(line_start), end - line_start + 1);
    emit_blank(out);
    return end >= start ? uint32_t(end) - start + 1 : 0;
}

void write_word_range(SourceOut& out, uint16_t start, uint16_t end, RangeType type, Reference kind)
{
    switch (type) {
    case type_lo_hi:
    case type_hi_lo:
    case type_lo_hi_minus:
    case type_hi_lo_minus:
        if (end >= start)
            write_split_range(out, type, start, end);
        break;
    case type_w_minus:
    case type_w_hex:
    case type_bw:
    case type_wb:
    case type_bw_minus:
    case type_w_minus_b:
        write_record_range(out, type, start, end, kind);
        break;
    default:
        write_record_range(out, type_w, start, end, kind);
        break;
    }
    emit_blank(out);
}

void write_byte_range(SourceOut& out, uint16_t start, uint16_t end, RangeType type)
{
    int per_line = type == type_b_binary ? 2 : 8;
    const char* directive = current_syntax().byte_directive;
    emit_blank(out);
    // Long runs of one value become the syntax's fill, where it has one.
    bool fills = *current_syntax().fill_format != '\0';
    int count = 0;
    bool open = false;    // a line is being built
    bool written = false; // a line has been written
    uint32_t line_start = start;
    LineRecord line;
    for (uint32_t a = start; a <= end; ++a) {
        uint16_t address = uint16_t(a);
        if (fills && a + fill_run_minimum - 1 <= end && memory[a + fill_run_minimum - 1] == memory[a]) {
            if (uint32_t run = run_length(a, end); run >= fill_run_minimum) {
                if (open)
                    end_line(out, line, uint16_t(line_start), a - line_start);
                else if (!written)
                    emit_blank(out);
                write_fill_line(out, address, run);
                open = false;
                written = true;
                count = 0;
                a += run - 1;
                continue;
            }
        }
        if (test(label_map, address) || count == 0) {
            if (open)
                end_line(out, line, uint16_t(line_start), a - line_start);
            else if (!written)
                emit_blank(out); // the empty line before the first line of the list
            // What the platform knows of the bytes (a BASIC line's text) on a line above them.
            if (const char* note = a == start ? known_data_note(address) : nullptr; note && note[0] != '\0')
                emit_note(out, note);
            start_line(line, address, directive);
            open = true;
            written = true;
            line_start = a;
        }
        if (a != line_start)
            append_text(line, ", ");
        append_byte_value(line, type, memory[address]);
        if (++count == per_line)
            count = 0;
    }
    if (open)
        end_line(out, line, uint16_t(line_start), end - line_start + 1);
    else if (!written)
        emit_blank(out);
    emit_blank(out);
}
