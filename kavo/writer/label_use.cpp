// Placed labels and used operand names of the source writers. Names the
// reference scan did not mark (an operand decoded differently by the writer,
// a pair of immediate halves put together from other loads) still reach the
// equates file, so the source always assembles.
#include "kavo/writer/label_use.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"
#include "kavo/symbols/label_table.h"
#include "kavo/writer/source_out.h"
#include "kavo/writer/syntax.h"

namespace {

AddressBitmap placed_map; // a label line was written at the address

// The base of a name such as SCREEN+40 at a: the name part and the address
// a - 40; false for a name that is no plain name plus or minus a decimal number.
bool expression_base(uint16_t a, std::string& base, uint16_t& value)
{
    const LabelEntry* entry = find_label(a);
    if (!entry)
        return false;
    size_t length = std::strcspn(entry->name, "+-");
    if (length == 0 || entry->name[length] == '\0')
        return false;
    char* stop = nullptr;
    long offset = std::strtol(entry->name + length, &stop, 10);
    if (*stop != '\0')
        return false;
    base.assign(entry->name, length);
    value = uint16_t(a - offset);
    return true;
}

} // namespace

AddressBitmap used_map;

const char* take_label(uint16_t a)
{
    if (!test(label_map, a))
        return ""; // most addresses: no label, nothing to note
    set(placed_map, a);
    const char* field = label_field(a);
    clear(label_map, a);
    const SyntaxForms& forms = current_syntax();
    if (forms.writes_origin && std::strpbrk(field, "+-")) {
        // An expression such as SCREEN+40 is no label; its name is defined through its base.
        clear(placed_map, a);
        set(used_map, a);
        return "";
    }
    const char* suffix = forms.label_suffix;
    if (*field == '\0' || *suffix == '\0')
        return field;
    // The label with the syntax's mark after it ("name:").
    static char marked[label_text_limit + 8];
    size_t length = std::strlen(field);
    size_t suffix_length = std::strlen(suffix);
    if (length + suffix_length >= sizeof marked)
        return field;
    std::memcpy(marked, field, length);
    std::memcpy(marked + length, suffix, suffix_length + 1);
    return marked;
}

void append_marked_label(LineRecord& line, uint16_t a)
{
    if (test(label_map, a) && *current_syntax().label_suffix == '\0' &&
        line_room(line) > size_t(label_field_width) && !find_label(a)) {
        // A generated name: no expression, no mark; made straight in a field of blanks.
        set(placed_map, a);
        clear(label_map, a);
        size_t begin = line.length;
        size_t field_end = begin + size_t(label_field_width) + 1;
        std::memset(line.text + begin, ' ', size_t(label_field_width) + 1);
        append_generated_name(line, a);
        note_piece(line, begin, a, Reference::label);
        line.length = field_end;
        line.operation_begin = uint16_t(field_end);
        return;
    }
    size_t begin = line.length;
    const char* field = take_label(a);
    append_label_field(line, field);
    size_t name_length = std::strlen(field);
    size_t suffix_length = std::strlen(current_syntax().label_suffix);
    if (name_length > suffix_length && is_placed(a)) {
        // The name without the syntax's mark after it.
        size_t field_end = line.length;
        line.length = begin + name_length - suffix_length;
        note_piece(line, begin, a, Reference::label);
        line.length = field_end;
    }
}

bool is_placed(uint16_t a)
{
    return test(placed_map, a) != 0;
}

const char* operand_name(uint16_t x)
{
    set(used_map, x);
    return label_name(x);
}

void append_any_operand_name(LineRecord& line, uint16_t x)
{
    set(used_map, x);
    if (find_label(x) || line_room(line) < 5) {
        append_name(line, label_name(x), x);
        return;
    }
    size_t begin = line.length;
    append_generated_name(line, x);
    note_piece(line, begin, x, line.reference);
}

void settle_used_names()
{
    for (size_t w = 0; w < std::size(label_map.words); ++w)
        label_map.words[w] |= uint16_t(used_map.words[w] & ~placed_map.words[w]);
}

void write_expression_bases(SourceOut& out)
{
    bool any = false;
    for (uint32_t i = 0; i < label_count && !any; ++i)
        any = std::strpbrk(label_table[i].name, "+-") != nullptr;
    if (!any)
        return;
    std::vector<std::string> written;
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        std::string base;
        uint16_t value = 0;
        if (!test(used_map, uint16_t(a)) || !expression_base(uint16_t(a), base, value))
            continue;
        bool known = false;
        for (uint32_t i = 0; i < label_count && !known; ++i) {
            if (base == label_table[i].name) {
                known = true;
                // Defined by the source or, from here on, by the equates.
                if (!test(placed_map, label_table[i].address))
                    set(used_map, label_table[i].address);
            }
        }
        for (const std::string& w : written)
            known = known || w == base;
        if (known)
            continue;
        written.push_back(base);
        if (written.size() == 1)
            emit_blank(out);
        bool short_value = current_syntax().short_zero_page_equates && value < 0x100;
        emit_format(out, short_value ? "%-11s = $%02x\n" : "%-11s = $%04x\n", base.c_str(), value);
    }
}

void reset_label_use()
{
    fill(placed_map, 0);
    fill(used_map, 0);
}
