// The bytes no flow reached: address tables whose words point at code or at
// labels, texts by their terminators, and plain bytes for the rest.
#include <cstdio>
#include <cstring>

#include "kavo/analysis/trace_map.h"

namespace {

// Shortest tables and texts taken as such.
constexpr uint32_t min_code_table = 2;
constexpr uint32_t min_label_table = 3;
constexpr uint32_t min_open_text = 4;
// Unterminated text needs more letters, mostly letters and blanks.
constexpr uint32_t min_plain_text = 8;
constexpr uint32_t plain_text_letters_percent = 60;
constexpr uint32_t min_first_string = 3;

uint32_t gap_last;
// Per address of the gap, the lengths of the runs from it, within the gap: of
// text bytes, of text bytes below $80, of shifted letters and shifted blanks.
// A gap never holds 65536 bytes (programs are at most 64998 bytes long, and one
// that fills the address space has its vectors claimed), so 16 bits hold every
// length and count.
uint16_t text_length[65536];
uint16_t plain_length[65536];
uint16_t shifted_length[65536];
// Letters and blanks in the run of text bytes from each address.
uint16_t run_letters[65536];
// Addresses of the gap where a zero-terminated text may begin: not inside a
// text, and the run of text bytes from there ends at a zero within the gap.
AddressBitmap string_starts;
// Addresses of the gap where a text may begin: the run of text from there ends
// as the first string of a zero-terminated or marked text must, or holds
// mostly letters.
AddressBitmap text_starts;
// The words a table may hold whatever the gap: a label, an entry of reached
// code, or one less than an entry.
AddressBitmap table_targets;

// Printable ASCII, CR, LF, the shifted letters and the PETSCII signs behind them
// (cc65 writes a '|' as $dd).
constexpr bool is_text_byte(uint8_t v)
{
    return (v >= 0x20 && v < 0x7F) || v == 0x0D || v == 0x0A || (v >= 0xC1 && v <= 0xDF);
}

constexpr bool is_shifted(uint8_t v)
{
    return v >= 0xC1 && v <= 0xDA;
}

uint16_t word_at(uint32_t a)
{
    return uint16_t(memory[uint16_t(a)] | memory[uint16_t(a + 1)] << 8);
}

// Whether a word of a table may point at v: reached code that something enters.
bool points_at_code(uint32_t v)
{
    return test(flow_entries, uint16_t(v));
}

uint32_t zero_strings(uint32_t a);

// Whether a word of a table may point at v as data: a label, or the start of a text.
bool points_at_data(uint32_t v, uint32_t first)
{
    if (test(data_refs, uint16_t(v)))
        return true;
    if (v < first || v > gap_last || trace_class[uint16_t(v)] != tc_unknown ||
        !test(string_starts, uint16_t(v)))
        return false;
    // The start of a text, not a letter in its middle.
    if (v > first && memory[v - 1] != 0 && is_text_byte(memory[v - 1]))
        return false;
    return zero_strings(v) > 0;
}

// Words from a on whose values (plus one when minus) point at code or labels; sets code_entries.
uint32_t table_words(uint32_t a, uint16_t plus, uint32_t& code_entries, uint32_t first)
{
    uint32_t n = 0;
    code_entries = 0;
    while (a + 2 * n + 1 <= gap_last) {
        uint32_t at = a + 2 * n;
        if (n > 0 && test(data_refs, uint16_t(at)))
            break;
        uint16_t v = uint16_t(word_at(at) + plus);
        if (points_at_code(v))
            ++code_entries;
        else if (plus || !points_at_data(v, first))
            break;
        ++n;
    }
    return n;
}

// Length of the run of text bytes from a, within the gap.
uint32_t text_run(uint32_t a)
{
    return a <= gap_last ? text_length[a] : 0;
}

constexpr bool is_letter(uint8_t v)
{
    return v == ' ' || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z') || is_shifted(v);
}

// What a byte value counts as in the runs of measure_text_runs, one bit each.
enum ByteKind : uint8_t {
    kind_text = 1,    // is_text_byte
    kind_plain = 2,   // a text byte below $80
    kind_shifted = 4, // a shifted letter or a shifted blank
    kind_letter = 8,  // is_letter
};

// The ByteKind bits of every byte value.
struct ByteKinds {
    uint8_t of[256];
};

// Works out byte_kinds when kavo is compiled.
constexpr ByteKinds make_byte_kinds()
{
    ByteKinds k{};
    for (unsigned v = 0; v < 256; ++v) {
        uint8_t b = uint8_t(v);
        k.of[v] = uint8_t((is_text_byte(b) ? kind_text : 0) | (b < 0x80 && is_text_byte(b) ? kind_plain : 0) |
                          (is_shifted(b) || b == 0xA0 ? kind_shifted : 0) | (is_letter(b) ? kind_letter : 0));
    }
    return k;
}

constexpr ByteKinds byte_kinds = make_byte_kinds();

// Fills the run lengths, the letter counts and string_starts for the gap first..last, from its end.
void measure_text_runs(uint32_t first, uint32_t last)
{
    for (uint32_t w = first >> 4; w <= last >> 4; ++w) {
        string_starts.words[w] = 0;
        text_starts.words[w] = 0;
    }
    uint32_t text = 0;
    uint32_t plain = 0;
    uint32_t shifted = 0;
    uint32_t letters = 0;
    for (uint32_t a = last + 1; a-- > first;) {
        uint8_t kind = byte_kinds.of[memory[a]];
        text = kind & kind_text ? text + 1 : 0;
        plain = kind & kind_plain ? plain + 1 : 0;
        shifted = kind & kind_shifted ? shifted + 1 : 0;
        // Every letter is a text byte.
        letters = kind & kind_text ? letters + (kind & kind_letter ? 1 : 0) : 0;
        text_length[a] = uint16_t(text);
        plain_length[a] = uint16_t(plain);
        shifted_length[a] = uint16_t(shifted);
        run_letters[a] = uint16_t(letters);
        bool zero_ended = text >= min_first_string && a + text <= last && memory[a + text] == 0;
        if (zero_ended) {
            bool inside = a > first && (byte_kinds.of[memory[a - 1]] & kind_text) && memory[a - 1] != 0;
            if (!inside)
                set(string_starts, uint16_t(a));
        }
        // The tests of zero_strings, marked_strings and plain text, each cut to its first string.
        if (zero_ended || (plain + 1 >= min_first_string && a + plain <= last && memory[a + plain] >= 0x80) ||
            (shifted + 1 >= min_first_string && a + shifted <= last) ||
            (text >= min_plain_text && letters * 100 >= text * plain_text_letters_percent))
            set(text_starts, uint16_t(a));
    }
}

// True when most of the run of text bytes from a are letters and blanks.
bool mostly_letters(uint32_t a)
{
    return run_letters[a] * 100u >= text_length[a] * plain_text_letters_percent;
}

// Zero-terminated strings from a on; 0 when they do not make a text.
uint32_t zero_strings(uint32_t a)
{
    uint32_t at = a;
    uint32_t strings = 0;
    uint32_t letters = 0;
    for (;;) {
        uint32_t n = text_run(at);
        if (at + n > gap_last || memory[at + n] != 0x00)
            break;
        if (strings == 0 && n < min_first_string)
            break;
        // A string whose last letter alone has bit 7 set ends there, not at a zero behind it.
        bool high_last = n > 1 && memory[at + n - 1] >= 0x80 && plain_length[at] >= n - 1;
        if (high_last)
            break;
        if (n == 0 && (at + 1 > gap_last || text_run(at + 1) == 0))
            break; // fill bytes, not an empty string
        ++strings;
        letters += n;
        at += n + 1;
    }
    return strings > 0 && letters >= min_open_text ? at - a : 0;
}

// Strings whose last byte has bit 7 set (s+) or whose bytes before the last have it (s-).
uint32_t marked_strings(uint32_t a, bool last_high)
{
    uint32_t at = a;
    uint32_t strings = 0;
    for (;;) {
        if (at > gap_last)
            break;
        uint32_t n = last_high ? plain_length[at] : shifted_length[at];
        if (at + n > gap_last)
            break;
        uint8_t v = memory[at + n];
        bool closing =
            last_high ? (v >= 0x80 && is_text_byte(uint8_t(v & 0x7F))) : (v < 0x80 && is_text_byte(v));
        if (!closing || n + 1 < min_first_string)
            break;
        ++strings;
        at += n + 1;
    }
    return strings > 0 && at - a >= min_open_text ? at - a : 0;
}

// Appends a piece, merging it into the last one when both are plain bytes.
void add_piece(std::vector<DataPiece>& out, uint32_t start, uint32_t end, const char* keyword,
               std::string comment)
{
    if (!out.empty() && out.back().end + 1 == start && std::strcmp(keyword, "b$") == 0 &&
        std::strcmp(out.back().keyword, "b$") == 0 && comment.empty()) {
        out.back().end = end;
        return;
    }
    out.push_back({start, end, keyword, std::move(comment)});
}

// ", petscii" when the text uses shifted letters.
const char* petscii_note(uint32_t a, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        if (is_shifted(memory[a + k]))
            return ", petscii";
    return "";
}

// The comment of a stretch of plain bytes at a.
std::string bytes_comment(uint32_t a)
{
    char text[64];
    if (test(data_refs, uint16_t(a)))
        std::snprintf(text, sizeof text, "bytes, used at $%04x", data_ref_from[a]);
    else
        std::snprintf(text, sizeof text, "bytes, not reached");
    return text;
}

// False where none of the tables and texts of classify_gap can begin at a: the
// first word points nowhere a table may point, and no run of text from a ends
// as a string must. Lets the bytes between tables and texts pass quickly.
bool may_start_piece(uint32_t a, uint32_t first)
{
    if (test(text_starts, uint16_t(a)))
        return true;
    if (a < gap_last) {
        uint16_t w = word_at(a);
        if (test(table_targets, w) || (w >= first && w <= gap_last && test(string_starts, w)))
            return true;
    }
    return false;
}

} // namespace

void prepare_classify()
{
    for (uint32_t w = 0; w < 4096; ++w) {
        // Bit k of the next word, the next address beyond bit 15, shifted down by one.
        uint32_t next_low = flow_entries.words[(w + 1) & 4095] & 1u;
        uint32_t entries = flow_entries.words[w];
        uint32_t before_entries = (entries >> 1) | (next_low << 15);
        table_targets.words[w] = uint16_t(entries | before_entries | data_refs.words[w]);
    }
}

void classify_gap(uint32_t first, uint32_t last, std::vector<DataPiece>& out)
{
    gap_last = last;
    measure_text_runs(first, last);
    uint32_t a = first;
    uint32_t bytes_start = first;
    bool in_bytes = false;
    char text[80];
    auto close_bytes = [&](uint32_t end) {
        if (in_bytes)
            out.push_back({bytes_start, end, "b$", bytes_comment(bytes_start)});
        in_bytes = false;
    };
    while (a <= last) {
        if (!may_start_piece(a, first)) {
            if (!in_bytes || test(data_refs, uint16_t(a))) {
                close_bytes(a - 1);
                in_bytes = true;
                bytes_start = a;
            }
            ++a;
            continue;
        }
        uint32_t code_entries = 0;
        uint32_t n = table_words(a, 0, code_entries, first);
        if ((n >= min_code_table && code_entries > 0) || n >= min_label_table) {
            close_bytes(a - 1);
            if (code_entries == n)
                std::snprintf(text, sizeof text, "table of %u code addresses", n);
            else
                std::snprintf(text, sizeof text, "table of %u addresses", n);
            add_piece(out, a, a + 2 * n - 1, "w", text);
            a += 2 * n;
            continue;
        }
        n = table_words(a, 1, code_entries, first);
        if (n >= min_code_table) {
            close_bytes(a - 1);
            std::snprintf(text, sizeof text, "table of %u code addresses - 1", n);
            add_piece(out, a, a + 2 * n - 1, "w-", text);
            a += 2 * n;
            continue;
        }
        if ((n = zero_strings(a)) > 0) {
            close_bytes(a - 1);
            std::snprintf(text, sizeof text, "text, zero-terminated%s", petscii_note(a, n));
            add_piece(out, a, a + n - 1, "s0", text);
            a += n;
            continue;
        }
        if ((n = marked_strings(a, true)) > 0) {
            close_bytes(a - 1);
            add_piece(out, a, a + n - 1, "s+", "text, last byte of each string with bit 7 set");
            a += n;
            continue;
        }
        if ((n = marked_strings(a, false)) > 0) {
            close_bytes(a - 1);
            add_piece(out, a, a + n - 1, "s-", "text, bit 7 set but in the last byte of each string");
            a += n;
            continue;
        }
        if ((n = text_run(a)) >= min_plain_text && mostly_letters(a)) {
            close_bytes(a - 1);
            std::snprintf(text, sizeof text, "text%s", petscii_note(a, n));
            add_piece(out, a, a + n - 1, "s", text);
            a += n;
            continue;
        }
        if (!in_bytes || test(data_refs, uint16_t(a))) {
            close_bytes(a - 1);
            in_bytes = true;
            bytes_start = a;
        }
        ++a;
    }
    close_bytes(last);
}
