// The sorted label table and the symbol-file reader that fills it: lines of
// label, operator and value, or monitor label lines, first name given to an
// address wins.
#include "kavo/symbols/label_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kavo/model/files.h"
#include "kavo/model/names.h"
#include "kavo/model/output_file.h"

// Keeps the names of addresses in a fixed array sorted by address, with one name for an address. A
// symbol file is read whole and cut into pieces; a piece is tried as a monitor label line first
// and as a label, operator and value line second, and both ways end in take_name and add_label.
// Lookup and insertion share search_label_table, which relies on the sorted order. The array and
// its count are globals that other code reads directly, so they must change together.
LabelEntry label_table[label_table_size];
// Rows from this index on are unused, and the searches do not look at them.
uint32_t label_count;

namespace {

constexpr int exit_label_table_full = 1;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Like the two helpers below, this returns a view into the caller's text, which must outlive the
// result.
std::string_view trim_trailing_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The text up to the first blank, or all of it.
std::string_view take_word(std::string_view text)
{
    size_t end = 0;
    while (end < text.size() && !is_blank(text[end]))
        ++end;
    return text.substr(0, end);
}

std::string_view skip_blanks(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && is_blank(text[start]))
        ++start;
    return text.substr(start);
}

// Reports a field beyond its limit; true when the line must be passed over.
bool field_too_long(const std::string& label, const std::string& op, const std::string& value)
{
    const char* field = nullptr;
    size_t limit = 0;
    // A field of exactly the limit passes, and when several are too long the first in this order
    // is reported.
    if (label.size() > label_text_limit) {
        field = "Label";
        limit = label_text_limit;
    } else if (op.size() > operator_text_limit) {
        field = "Operator";
        limit = operator_text_limit;
    } else if (value.size() > value_text_limit) {
        field = "Value";
        limit = value_text_limit;
    }
    if (!field)
        return false;
    std::fprintf(stderr, "%s longer than %zu characters, line ignored : %s %s %s\n", field, limit,
                 label.c_str(), op.c_str(), value.c_str());
    return true;
}

// Adds a name for an address, unless the address has one already: the first name stays.
void take_name(const char* name, uint16_t address)
{
    // The test comes before add_label, which would drop a second name without a message.
    if (const LabelEntry* known = find_label(address)) {
        std::fprintf(stderr, "Address $%04x already assigned to \"%s\", \"%s\" ignored\n", address,
                     known->name, name);
        return;
    }
    add_label(name, address);
}

// Takes one split line into the table, with the value rules and their messages.
void take_symbol_line(const SourceLine& parts)
{
    // The views point into the middle of a line and have no terminator, so copies are made for the
    // calls that need C strings.
    std::string label(parts.label);
    std::string op(parts.operator_word);
    std::string value(parts.value);
    if (field_too_long(label, op, value))
        return;

    uint16_t address;
    size_t pos = 0;
    // The first character picks the number base: "$0801" is read as hexadecimal from position 1,
    // "2049" as decimal from position 0. The operator word is not examined, so "=" and "equ" work
    // alike.
    if (value[0] == '$') {
        pos = 1;
        address = parse_hex_number(value.c_str(), pos);
    } else if (value[0] >= '0' && value[0] <= '9') {
        address = parse_decimal_number(value.c_str(), pos);
    } else {
        std::fprintf(stderr, "Must be Label = Constant : %s %s %s\n", label.c_str(), op.c_str(),
                     value.c_str());
        return;
    }

    take_name(label.c_str(), address);
}

// Takes one monitor label line into the table: names of the computer's memory
// only, with the limits and messages of a symbol-file line.
void take_monitor_label(const MonitorLabelLine& parts)
{
    // Tested first, so such a line is dropped without a message even when its name is too long.
    if (parts.other_space)
        return; // a drive's memory, not the program's
    std::string name(parts.name);
    if (name.size() > label_text_limit) {
        std::fprintf(stderr, "Label longer than %zu characters, line ignored : al %s\n", label_text_limit,
                     name.c_str());
        return;
    }
    // Checked before the cast to 16 bits, which would turn $10801 into $0801.
    if (parts.address > 0xffff) {
        std::fprintf(stderr, "Address $%x beyond $ffff, line ignored : al %s\n", unsigned(parts.address),
                     name.c_str());
        return;
    }
    take_name(name.c_str(), uint16_t(parts.address));
}

} // namespace

// Cuts a line into views of its text and returns the has_ bits of the fields found. The line "loop
// lda #';' ; wait" gives the label "loop", the operator "lda", the value "#';'" and the comment "
// wait", whose leading blank stays.
int split_source_line(std::string_view line, SourceLine& parts)
{
    parts = SourceLine{};
    size_t cut = line.find_first_of("\r\n");
    if (cut != std::string_view::npos)
        line = line.substr(0, cut);

    int found = 0;
    // Holds the quote character that is open, or 0. A semicolon inside quotes starts no comment,
    // and an unclosed quote hides those up to the line's end.
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            parts.comment = trim_trailing_blanks(line.substr(i + 1));
            // The bit is set even when nothing follows the semicolon.
            found |= has_comment;
            line = line.substr(0, i);
            break;
        }
    }

    // A blank in the first column means no label, so the first word becomes the operator.
    if (line.empty() || is_blank(line[0]))
        parts.label = {};
    else
        parts.label = take_word(line);
    std::string_view rest = line.substr(parts.label.size());

    rest = skip_blanks(rest);
    parts.operator_word = take_word(rest);
    rest = skip_blanks(rest.substr(parts.operator_word.size()));
    parts.value = trim_trailing_blanks(rest);

    if (!parts.label.empty())
        found |= has_label;
    if (!parts.operator_word.empty())
        found |= has_operator;
    if (!parts.value.empty())
        found |= has_value;
    return found;
}

// Recognises lines such as "al C:0801 .start", which gives the address $0801 and the name "start"
// without its dot. On false, parts may be partly filled and must not be used.
bool split_monitor_label(std::string_view line, MonitorLabelLine& parts)
{
    parts = MonitorLabelLine{};
    line = line.substr(0, line.find_first_of("\r\n"));
    std::string_view rest = skip_blanks(line);
    std::string_view command = take_word(rest);
    // Setting bit $20 folds capitals to small letters, so "AL" passes too.
    if (command.size() != 2 || (command[0] | 0x20) != 'a' || (command[1] | 0x20) != 'l')
        return false;
    rest = skip_blanks(rest.substr(command.size()));
    std::string_view address = take_word(rest);
    rest = skip_blanks(rest.substr(address.size()));
    std::string_view name = take_word(rest);
    // The dot keeps ordinary definitions out: "al = $10" fails here and is then read as a symbol
    // called "al".
    if (!skip_blanks(rest.substr(name.size())).empty() || name.size() < 2 || name[0] != '.')
        return false;
    // The memory space: letters or digits before a colon ("C:", "8:"); none is the computer's.
    size_t colon = address.find(':');
    if (colon != std::string_view::npos) {
        std::string_view space = address.substr(0, colon);
        // The mask keeps characters above $7F from reaching isalnum as negative values, which it
        // does not accept.
        if (space.empty() ||
            !std::all_of(space.begin(), space.end(), [](char c) { return std::isalnum(c & 0xff); }))
            return false;
        parts.other_space = space != "c" && space != "C";
        address = address.substr(colon + 1);
    }
    // Eight hexadecimal digits fill 32 bits, so the sum below cannot overflow a 32-bit address.
    constexpr size_t address_digit_limit = 8; // linkers write six
    if (address.empty() || address.size() > address_digit_limit)
        return false;
    for (char c : address) {
        int digit = hex_digit(c);
        if (digit < 0)
            return false;
        parts.address = parts.address * 16 + uint32_t(digit);
    }
    parts.name = name.substr(1);
    return true;
}

int read_symbol_file(const char* name)
{
    FILE* file = open_for_reading(name, "r");
    if (!file) {
        std::fprintf(stderr, "Can't open symbol file : \"%s\"\n", name);
        return -1;
    }
    note_input_file(file);
    std::string text;
    bool whole = read_whole_file(file, text_file_limit, text);
    std::fclose(file);
    if (!whole) {
        std::fprintf(stderr, "Symbol file \"%s\" is larger than 64 MiB, not read\n", name);
        return -1;
    }
    // Pieces as a line reader with a buffer of symbol_piece_limit + 1 cuts them:
    // up to the line end, at most symbol_piece_limit characters.
    char piece[symbol_piece_limit + 1];
    constexpr int wanted = has_label | has_operator | has_value;
    // A line over the limit continues as a further piece, which is parsed like a line of its own.
    // The last line needs no line end.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        size_t length = std::min(end - at, symbol_piece_limit);
        std::memcpy(piece, text.data() + at, length);
        piece[length] = '\0';
        at += length;
        MonitorLabelLine label_line;
        // This order matters: "al C:0801 .start" would also split into a label, an operator and a
        // value.
        if (split_monitor_label(piece, label_line)) {
            take_monitor_label(label_line);
            continue;
        }
        SourceLine parts;
        // Blank lines, comments and lines lacking one of the three fields are passed over
        // silently.
        if ((split_source_line(piece, parts) & wanted) == wanted)
            take_symbol_line(parts);
    }
    // Lines that were ignored with a message still count as success.
    return 0;
}

// Returns the row of the address, or -place - 1 when it is absent and belongs at place. With $10,
// $20, $30 and $40 in the table, a search for $25 tries rows 2 and 1, scans from row 0, stops at
// $30 in row 2 and returns -3.
int search_label_table(uint16_t address)
{
    int count = int(label_count);
    int place = 0;
    if (count >= 4) {
        int low = 0;
        int high = count - 1;
        int middle = 0;
        while (high > low) {
            middle = (low + high + 1) / 2;
            if (address == label_table[middle].address)
                return middle;
            if (address < label_table[middle].address)
                high = middle - 1;
            else
                low = middle + 1;
        }
        // The halving can stop one row past the right place, so the scan starts a row before the
        // last one tried.
        place = middle > 0 ? middle - 1 : 0;
    }
    for (; place < count; ++place) {
        if (label_table[place].address == address)
            return place;
        // The extra 1 tells an insertion at row 0, which is -1, from a hit at row 0.
        if (label_table[place].address > address)
            return -place - 1;
    }
    return -count - 1;
}

// The pointer leads into the table itself, so a later add_label can shift another entry under it.
const LabelEntry* search_label(uint16_t address)
{
    int place = search_label_table(address);
    return place >= 0 ? &label_table[place] : nullptr;
}

void add_label(const char* name, uint16_t address)
{
    // The table must have a free row before the move below, which writes one row past the last
    // used one.
    if (label_count >= label_table_size) {
        std::fprintf(stdout, "\nLabel table overflow.\n");
        std::exit(exit_label_table_full);
    }
    int place = search_label_table(address);
    if (place >= 0)
        return; // the address is named already; the first name stays
    // Undoes the encoding of the search: -3 becomes row 2.
    place = -place - 1;
    // The ranges overlap, hence memmove. With four entries and place 2, rows 2 and 3 move to 3 and
    // 4; at the end of the table nothing moves.
    std::memmove(&label_table[place + 1], &label_table[place],
                 (label_count - uint32_t(place)) * sizeof(LabelEntry));
    LabelEntry& entry = label_table[place];
    entry.address = address;
    size_t length = std::strlen(name);
    // Names from symbol files are within the limit already; one from another caller is cut here.
    if (length > label_text_limit)
        length = label_text_limit;
    std::memcpy(entry.name, name, length);
    entry.name[length] = '\0';
    ++label_count;
}

void reset_label_table()
{
    std::memset(label_table, 0, sizeof label_table);
    label_count = 0;
}
