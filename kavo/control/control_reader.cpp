// The control file reader: entries into range_table, options into the call
// tables and their maps, then the checks of the ranges and the code marking.
#include "kavo/control/control_reader.h"

#include <cstring>

#include "kavo/model/call_tables.h"
#include "kavo/model/names.h"
#include "kavo/model/tables.h"

namespace {

// Characters of one piece of a line, the line end included.
constexpr size_t piece_length = 130;

// What one reading of a control file has gathered so far.
struct ReaderState {
    FILE* messages;
    uint32_t line;    // number of the current piece, from 1
    uint32_t entries; // range_table records stored
    uint32_t errors;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// True for the characters that may name a register half in a register-call option.
bool is_register_char(char c)
{
    return c != '\0' && std::strchr("axyAXY0", c) != nullptr;
}

bool is_inline_kind(char c)
{
    return c != '\0' && std::strchr("+-0bw", c) != nullptr;
}

// Reads the next piece of a line: at most piece_length characters, ending
// with "\n" when the line end fits (CR LF is read as "\n"). False at the end of the file.
bool read_piece(FILE* file, char (&piece)[piece_length + 1])
{
    size_t n = 0;
    while (n < piece_length) {
        int c = std::getc(file);
        if (c == EOF)
            break;
        if (c == '\r') {
            int next = std::getc(file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, file);
        }
        piece[n++] = char(c);
        if (c == '\n')
            break;
    }
    piece[n] = '\0';
    return n > 0;
}

// Reads one entry from line[pos] (a "$" or a digit) and stores it while there is room.
void read_entry(const char* line, size_t& pos, ReaderState& state)
{
    uint16_t address;
    if (line[pos] == '$') {
        ++pos;
        address = parse_hex_number(line, pos);
    } else {
        address = parse_decimal_number(line, pos);
    }
    const char* word = "c";
    if (line[pos] != '\0') {
        ++pos; // the separator after the address, whatever it is
        word = read_type_word(line, pos);
    }
    if (state.entries >= range_capacity)
        return;
    RangeEntry& entry = range_table[state.entries++];
    entry.start = address;
    entry.end = 0;
    entry.line = uint16_t(state.line);
    set_range_keyword(entry, word);
}

// Stores the address list of an option from line[pos] on; add stores one address.
template <typename Add> void read_address_list(const char* line, size_t pos, Add add)
{
    while (line[pos] == '$') {
        ++pos;
        uint16_t address = parse_hex_number(line, pos);
        if (address != 0)
            add(address);
        if (line[pos] == ',')
            ++pos;
    }
}

// Reads the pairs of an address-pair option, "$low:$high" separated by
// commas, from line[pos] on; a pair without its second half is an error.
void read_address_pairs(const char* line, size_t pos, ReaderState& state)
{
    while (line[pos] == '$') {
        ++pos;
        uint16_t low = parse_hex_number(line, pos);
        if (line[pos] != ':' || line[pos + 1] != '$') {
            std::fprintf(state.messages, "Invalid control option in line %u\n", state.line);
            ++state.errors;
            return;
        }
        pos += 2;
        uint16_t high = parse_hex_number(line, pos);
        add_address_pair(low, high);
        if (line[pos] == ',')
            ++pos;
    }
}

// Reads a control option from line[pos] on, the character after its ".".
void read_option(const char* line, size_t pos, ReaderState& state)
{
    char first = line[pos];
    if (first == 's') {
        char kind = line[pos + 1];
        if (!is_inline_kind(kind)) {
            std::fprintf(state.messages, "Bad skip type in line %u\n", state.line);
            ++state.errors;
            return;
        }
        read_address_list(line, pos + 2, [kind](uint16_t address) {
            if (inline_call_count >= call_table_size)
                return;
            inline_call_table[inline_call_count++] = InlineCallEntry{address, kind};
            set(inline_call_map, address);
        });
        return;
    }
    if (first == '#') {
        read_address_pairs(line, pos + 1, state);
        return;
    }
    char second = is_register_char(first) ? line[pos + 1] : '\0';
    if (!is_register_char(second) || second == first) {
        std::fprintf(state.messages, "Invalid control option in line %u\n", state.line);
        ++state.errors;
        return;
    }
    read_address_list(line, pos + 2, [first, second](uint16_t address) {
        if (reg_call_count >= call_table_size)
            return;
        reg_call_table[reg_call_count++] = RegCallEntry{address, first, second};
        set(reg_call_map, address);
    });
}

// Scans one piece of a line for entries and an option.
void scan_line(const char* line, ReaderState& state)
{
    size_t pos = 0;
    for (;;) {
        char c = line[pos];
        if (is_blank(c) || c == ',') {
            ++pos;
        } else if (c == '$' || is_digit(c)) {
            read_entry(line, pos, state);
        } else if (c == '.') {
            read_option(line, pos + 1, state);
            return;
        } else {
            return; // a comment, the line end or anything else ends the line
        }
    }
}

// Sets the ends of the entries read and checks them; returns the errors found.
uint32_t check_ranges(uint32_t entries, FILE* messages)
{
    uint32_t errors = 0;
    uint32_t end_statements = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        RangeEntry& entry = range_table[i];
        entry.end = i + 1 < entries ? uint16_t(range_table[i + 1].start - 1) : uint16_t(0xFFFF);
        if (entry.end < entry.start && (i == 0 || range_table[i - 1].type != type_skip)) {
            std::fprintf(messages, "%-20s :%4u: Reversal\n", range_text(i), entry.line);
            ++errors;
        }
        if (entry.type == type_unknown) {
            std::fprintf(messages, "%-20s :%4u: Invalid type\n", range_text(i), entry.line);
            ++errors;
        }
        // The parity of end - start + 1 does not depend on how the difference wraps.
        uint32_t count = uint32_t(entry.end) - uint32_t(entry.start) + 1;
        // Read from the text: a word such as "<x" is an invalid type and an odd table too.
        if ((entry.keyword[0] == '<' || entry.keyword[0] == '>') && (count & 1) != 0) {
            std::fprintf(messages, "%-20s :%4u: Byte count must be even\n", range_text(i), entry.line);
            ++errors;
        }
        if (entry.type == type_end)
            ++end_statements;
    }
    if (end_statements == 0) {
        std::fprintf(messages, "Error...No end statement\n");
        ++errors;
    } else if (end_statements > 1) {
        std::fprintf(messages, "Error...More than one end statement isn't allowed\n");
        ++errors;
    }
    return errors;
}

// Marks every address of every counted code range in code_map, stopping at $FFFF.
void mark_code_ranges()
{
    fill(code_map, 0);
    for (uint32_t i = 0; i < range_count; ++i) {
        const RangeEntry& entry = range_table[i];
        if (entry.type != type_c)
            continue;
        for (uint32_t a = entry.start; a <= entry.end; ++a)
            set(code_map, uint16_t(a));
    }
}

} // namespace

uint32_t read_control_file(FILE* file)
{
    return read_control_file(file, stderr);
}

uint32_t read_control_file(FILE* file, FILE* messages)
{
    ReaderState state{messages, 0, 0, 0};
    char piece[piece_length + 1];
    while (state.entries < range_capacity && read_piece(file, piece)) {
        ++state.line;
        scan_line(piece, state);
    }
    state.errors += check_ranges(state.entries, messages);
    // The last entry read only closes the one before it; an empty file leaves no range.
    range_count = state.entries > 0 ? state.entries - 1 : 0;
    if (state.errors != 0)
        return state.errors;
    mark_code_ranges();
    return 0;
}

void warn_entries_outside(uint16_t load, uint32_t program_end, FILE* messages)
{
    uint32_t last = program_end - 1;
    for (uint32_t i = 0; i <= range_count && i < range_table_size; ++i) {
        const RangeEntry& entry = range_table[i];
        bool inside;
        if (entry.type == type_end) // the first address after the program; $0000 after one up to $ffff
            inside = (entry.start >= load && entry.start <= program_end) ||
                     (program_end == 0x10000 && entry.start == 0);
        else
            inside = entry.start >= load && entry.start < program_end;
        if (!inside)
            std::fprintf(messages, "line %u: $%04x lies outside the program $%04x-$%04x\n", entry.line,
                         entry.start, load, last);
    }
}

const char* read_type_word(const char* line, size_t& pos)
{
    static char word[type_word_length + 1];
    size_t n = 0;
    for (;;) {
        char c = line[pos];
        if (is_blank(c)) {
            ++pos;
            continue;
        }
        if (c == ',' || c == ';' || c == '\n' || c == '\0')
            break; // left in place for the scan of the line
        ++pos;
        if (n == type_word_length)
            break; // a ninth character is passed over and ends the word
        word[n++] = c;
    }
    word[n] = '\0';
    return word;
}

const char* range_text(uint32_t index)
{
    static char text[32];
    if (index >= range_table_size)
        return "";
    const RangeEntry& entry = range_table[index];
    std::snprintf(text, sizeof text, "$%04x-$%04x %.8s", entry.start, entry.end, entry.keyword);
    return text;
}
