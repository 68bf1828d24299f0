// The page of --html, built in one string and written with one call.
#include "kavo/writer/html_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kavo/model/cpu.h"
#include "kavo/model/names.h"
#include "kavo/model/range_types.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/writer/html_text.h"
#include "kavo/writer/memory_map.h"

namespace {

// Holds its text from note_page_command_line until reset_page_state, and append_index copies it
// into each page. It stays empty when no command line was noted.
std::string command_line;

// The one-letter classes mark what the functions below write: d a definition, c a comment, t the
// listing columns, x a block of references. The m- and h classes set fill and background alike,
// because SVG shapes take their colour from fill and HTML boxes from background.
const char* const page_style =
    "body{font-family:sans-serif;margin:1em 2em;color:#222;background:#fff}"
    "pre{font-family:monospace;font-size:13px;line-height:1.35}"
    "a{color:#1a4fa0;text-decoration:none}a:hover{text-decoration:underline}"
    "a.d{font-weight:bold;color:#000}"
    ".c{color:#6a6a6a}.t{color:#8a6d3b}"
    ".x{display:block;white-space:normal;margin:0 0 .3em 12ch;font-family:sans-serif;font-size:12px;"
    "color:#555}"
    ".x a{font-family:monospace}"
    ":target{background:#ffef9e}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.5em}"
    "table.info td{padding:0 1em 0 0;vertical-align:top}"
    "ul.cols{columns:16em;padding-left:1.2em}"
    "ul.legend{list-style:none;padding:0}ul.legend li{display:inline-block;margin-right:1.2em}"
    ".sw{display:inline-block;width:.9em;height:.9em;margin-right:.3em;vertical-align:middle;"
    "border:1px solid #888}"
    "svg{display:block;margin:.5em 0}"
    ".m-code{fill:#3a8f4f;background:#3a8f4f}.m-text{fill:#d98a2b;background:#d98a2b}"
    ".m-bytes{fill:#9a9a9a;background:#9a9a9a}.m-words{fill:#4c7fc0;background:#4c7fc0}"
    ".m-table{fill:#8e55c9;background:#8e55c9}.m-skip{fill:#e2d9c4;background:#e2d9c4}"
    ".m-outside{fill:#f3f3f3;background:#f3f3f3}.m-io{fill:#e5a3a3;background:#e5a3a3}"
    ".m-rom{fill:#c9d3de;background:#c9d3de}"
    ".h1{fill:#fde0c5;background:#fde0c5}.h2{fill:#f9a66c;background:#f9a66c}"
    ".h3{fill:#e8590c;background:#e8590c}.h4{fill:#a12a00;background:#a12a00}";

// The page's ids of lines: "l" and the line's address for the first line at an
// address, with "-" and the line's index for any later one.
struct LineIds {
    std::vector<uint8_t> later; // 1: not the first line at its address
};

LineIds line_ids(const KeptSource& kept)
{
    // One flag per kept line, under the same index as kept.lines. Lines without a record keep 0
    // and do not count as the first at an address.
    LineIds ids;
    ids.later.assign(kept.lines.size(), 0);
    AddressBitmap seen{};
    for (size_t i = 0; i < kept.lines.size(); ++i) {
        const KeptLine& line = kept.lines[i];
        if (!line.record)
            continue;
        // The test has to come before the set, or the first line at an address would find its own
        // mark and count as a later one.
        if (test(seen, line.address))
            ids.later[i] = 1;
        set(seen, line.address);
    }
    return ids;
}

// Writes both the id attributes and the hrefs that lead to them, so the two forms cannot drift
// apart. The "l" keeps line ids distinct from the "a" ids of names at the same address.
[[gnu::always_inline]] inline void append_line_id(PageText& page, const KeptSource& kept, const LineIds& ids,
                                                  uint32_t index)
{
    page += 'l';
    append_hex4(page, kept.lines[index].address);
    if (ids.later[index]) {
        page += '-';
        append_number(page, index);
    }
}

// Appends a link to a name's definition.
void append_name_link(PageText& page, uint16_t address, const char* text, size_t length)
{
    // The target is the anchor that append_source_line writes at the definition or, for a name
    // that is not placed, the one in the equates.
    page += "<a href=\"#a";
    append_hex4(page, address);
    page += "\">";
    append_html(page, text, length);
    page += "</a>";
}

// Appends the cross-references of a name: a block under its definition.
void append_references(PageText& page, const KeptSource& kept, const LineIds& ids, const DefinedName& name)
{
    page += "<span class=\"x\">";
    if (name.reference_count == 0) {
        page += "no references</span>";
        return;
    }
    // A single reference stands without a count, so the plural word is always right.
    if (name.reference_count > 1) {
        append_number(page, name.reference_count);
        page += " references: ";
    }
    // The references of a name lie side by side in kept.references, from first_reference on.
    for (uint32_t r = 0; r < name.reference_count; ++r) {
        const CrossReference& reference = kept.references[name.first_reference + r];
        if (r != 0)
            page += ", ";
        page += "<a href=\"#";
        // The link goes to the line that holds the reference, while its text shows the address the
        // reference comes from. write_html_page marks each such line as wanted, which is what
        // makes append_source_line give it an id.
        append_line_id(page, kept, ids, reference.line);
        page += "\">";
        append_address(page, reference.from);
        page += "</a> ";
        page += reference_word(reference.kind);
    }
    page += "</span>";
}

// Appends one source line: its names as anchors and links, its comment and listing columns marked.
void append_source_line(PageText& page, const KeptSource& kept, const LineIds& ids, uint32_t index,
                        const std::vector<uint8_t>& wanted)
{
    const KeptLine& line = kept.lines[index];
    const char* text = kept.text.data() + line.text_begin;
    // A line without a record has no pieces or columns to mark, so it goes over whole, escaped and
    // without an id.
    if (!line.record) {
        append_html(page, text, line.length);
        page += '\n';
        return;
    }
    // The line's id goes on its first link, or on an anchor of its own when it has none.
    bool id_pending = wanted[index];
    // Looks ahead for a piece that will become a link. Label pieces do not count: a definition's
    // anchor already carries its "a" id, and an element can have only one.
    if (id_pending) {
        bool links = false;
        for (uint32_t p = 0; p < line.piece_count && !links; ++p)
            links = kept.pieces[line.piece_begin + p].kind != Reference::label;
        if (!links) {
            page += "<a id=\"";
            append_line_id(page, kept, ids, index);
            page += "\"></a>";
            id_pending = false;
        }
    }
    // Most lines hold nothing to escape: their pieces then go over as they are.
    bool escaped = needs_escaping(text, line.length);
    // Takes the decision made once for the whole line, so each part of the line's text has to go
    // through here rather than straight to the page.
    auto put = [&](const char* part, size_t length) {
        if (escaped)
            append_html(page, part, length);
        else
            page.append(part, length);
    };
    // Names are marked only before the comment, or before the listing when there is no comment.
    // What follows goes into the spans below as plain text.
    uint32_t names_end = line.length;
    if (line.comment_begin != no_field)
        names_end = line.comment_begin;
    else if (line.listing_begin != no_field)
        names_end = line.listing_begin;
    uint32_t at = 0;
    const DefinedName* defined = nullptr;
    for (uint32_t p = 0; p < line.piece_count; ++p) {
        const LinePiece& piece = kept.pieces[line.piece_begin + p];
        // Pieces are expected in ascending order. One that overlaps the piece before it or reaches
        // past names_end is passed over, and its text goes out with the next plain stretch.
        // Without the first test, piece.begin - at would wrap around, as both are unsigned.
        if (piece.begin < at || piece.end > names_end)
            continue;
        put(text + at, piece.begin - at);
        if (piece.kind == Reference::label) {
            const DefinedName* name = find_defined_name(kept, piece.address);
            // Only the line that defines the name gets the anchor. A label piece on any other line
            // stays plain text, so that the id does not occur twice in the page.
            if (name && name->placed && name->line == index) {
                defined = name;
                page += "<a class=\"d\" id=\"a";
                append_hex4(page, piece.address);
                page += "\">";
                put(text + piece.begin, size_t(piece.end - piece.begin));
                page += "</a>";
            } else {
                put(text + piece.begin, size_t(piece.end - piece.begin));
            }
        } else {
            // The first link carries the line's id as well as its own target; later links on the
            // line have only the target.
            if (id_pending) {
                page += "<a id=\"";
                append_line_id(page, kept, ids, index);
                page += "\" href=\"#a";
                id_pending = false;
            } else {
                page += "<a href=\"#a";
            }
            append_hex4(page, piece.address);
            page += "\">";
            put(text + piece.begin, size_t(piece.end - piece.begin));
            page += "</a>";
        }
        at = piece.end;
    }
    // The text after the last marked piece, or the whole stretch up to names_end when no piece was
    // marked.
    put(text + at, names_end - at);
    if (line.comment_begin != no_field) {
        // The listing follows the comment, so the comment ends where the listing begins, or at the
        // end of the line when there is none.
        uint32_t end = line.listing_begin != no_field ? line.listing_begin : line.length;
        page += "<span class=\"c\">";
        put(text + line.comment_begin, end - line.comment_begin);
        page += "</span>";
    }
    if (line.listing_begin != no_field) {
        page += "<span class=\"t\">";
        put(text + line.listing_begin, line.length - line.listing_begin);
        page += "</span>";
    }
    // The newline comes before the references because their span is displayed as a block, which
    // takes a line of its own and needs no newline after it.
    page += '\n';
    if (defined)
        append_references(page, kept, ids, *defined);
}

// The index of the first record line of each range that writes one, or -1.
std::vector<int64_t> range_first_lines(const KeptSource& kept)
{
    std::vector<int64_t> first(range_count, -1);
    // Filled in one pass over the lines, so that the search for each range is a plain lookup by
    // address. Only the first line at an address is kept, and that is the one whose id has no
    // index.
    std::vector<int32_t> at_address(0x10000, -1); // the first record line at each address
    for (uint32_t i = 0; i < kept.lines.size(); ++i)
        if (kept.lines[i].record && at_address[kept.lines[i].address] < 0)
            at_address[kept.lines[i].address] = int32_t(i);
    for (uint32_t r = 0; r < range_count; ++r) {
        const RangeEntry& range = range_table[r];
        if (range_kind(range.type) == RangeKind::end)
            break;
        // Walks on from the start until an address has a line: a range from $2000 whose first line
        // is at $2003 takes that one. The 32-bit counter can pass $FFFF, so a range that ends
        // there still ends the loop. A range with its end below its start keeps -1.
        for (uint32_t a = range.start; a <= range.end && first[r] < 0; ++a)
            first[r] = at_address[a];
    }
    return first;
}

// Appends a list item linking to a range's first line.
void append_range_item(PageText& page, const KeptSource& kept, const LineIds& ids, uint32_t range_index,
                       int64_t line)
{
    const RangeEntry& range = range_table[range_index];
    page += "<li>";
    // A range without a line has nothing to link to, so its name or address stands as plain text.
    // The test that closes the link has to match this one.
    if (line >= 0) {
        page += "<a href=\"#";
        append_line_id(page, kept, ids, uint32_t(line));
        page += "\">";
    }
    const DefinedName* name = find_defined_name(kept, range.start);
    if (name && name->placed)
        append_html(page, kept.text.data() + name->name_begin, name->name_length);
    else
        append_address(page, range.start);
    if (line >= 0)
        page += "</a>";
    page += " <span class=\"c\">";
    append_address(page, range.start);
    page += '-';
    append_address(page, range.end);
    page += ' ';
    // The unknown type is shown as "?" without a look into the keyword table.
    append_html(page, range.type == type_unknown ? "?" : range_keyword_table[range.type]);
    page += "</span></li>";
}

// Writes the program facts and then the lists of subroutines, tables and texts. The heading ids
// are the targets of the links at the top of the page, so a change to one needs the same change in
// write_html_page.
void append_index(PageText& page, const KeptSource& kept, const LineIds& ids,
                  const std::vector<int64_t>& first_lines, const char* name)
{
    page += "<h2 id=\"index\">Index</h2><table class=\"info\">";
    page += "<tr><td>Program</td><td>";
    append_html(page, name);
    page += "</td></tr><tr><td>Loaded</td><td>";
    append_address(page, settings.load_address);
    page += '-';
    // program_end is one past the last byte: loaded at $0801 with an end of $1000, the program
    // shows $0FFF as its last address and 2047 bytes.
    append_address(page, uint16_t(settings.program_end - 1));
    page += " (";
    append_number(page, settings.program_end - settings.load_address);
    page += " bytes)</td></tr><tr><td>Start</td><td>";
    append_address(page, settings.start_address);
    page += "</td></tr><tr><td>Processor</td><td>";
    append_html(page, cpu_selection.cpu->title);
    page += "</td></tr><tr><td>Made by</td><td><code>";
    append_html(page, command_line.c_str(), command_line.size());
    page += "</code></td></tr></table>";

    page += "<h2 id=\"subroutines\">Subroutines</h2><ul class=\"cols\">";
    bool any = false;
    // A name counts as a subroutine when at least one of its references is a call; names reached
    // only in other ways are left out.
    for (const DefinedName& defined : kept.names) {
        uint32_t callers = 0;
        // The comparison adds 1 for a call and 0 for any other kind.
        for (uint32_t r = 0; r < defined.reference_count; ++r)
            callers += kept.references[defined.first_reference + r].kind == Reference::call;
        if (callers == 0)
            continue;
        any = true;
        page += "<li>";
        append_name_link(page, defined.address, kept.text.data() + defined.name_begin, defined.name_length);
        page += " <span class=\"c\">";
        append_number(page, callers);
        page.append_text(callers == 1 ? " caller" : " callers");
        page += "</span></li>";
    }
    if (!any)
        page += "<li>none</li>";
    page += "</ul>";
    // Both lists come from the same loop over the ranges: text picks the text ranges when true and
    // the word ranges when false.
    const struct {
        const char* title;
        const char* id;
        bool text;
    } lists[] = {{"Tables", "tables", false}, {"Texts", "texts", true}};
    for (const auto& list : lists) {
        page += "<h2 id=\"";
        page.append_text(list.id);
        page += "\">";
        page.append_text(list.title);
        page += "</h2><ul class=\"cols\">";
        any = false;
        for (uint32_t r = 0; r < range_count; ++r) {
            RangeKind kind = range_kind(range_table[r].type);
            if (kind == RangeKind::end)
                break;
            // Ranges of other kinds and ranges with their end below their start are left out of
            // the lists.
            if (kind != (list.text ? RangeKind::text : RangeKind::words) || range_table[r].end < range_table[r].start)
                continue;
            any = true;
            append_range_item(page, kept, ids, r, first_lines[r]);
        }
        if (!any)
            page += "<li>none</li>";
        page += "</ul>";
    }
}

} // namespace

// Rebuilds the command line as one string, with arguments quoted in the shell's manner where the
// test below asks for it. The program name is always written as "kavo", whatever argv[0] holds,
// and any text noted earlier is replaced.
void note_page_command_line(int argc, char** argv)
{
    command_line = "kavo";
    for (int i = 1; i < argc; ++i) {
        command_line += ' ';
        std::string argument = argv[i];
        // An empty argument has to be quoted too, or it would vanish from the line.
        if (argument.find_first_of(" \t'\"\\$`") == std::string::npos && !argument.empty()) {
            command_line += argument;
            continue;
        }
        command_line += '\'';
        for (char c : argument) {
            // A single quote cannot stand inside single quotes, so the quoting is closed, an
            // escaped quote written and the quoting opened again: it's becomes 'it'\''s'.
            if (c == '\'')
                command_line += "'\\''";
            else
                command_line += c;
        }
        command_line += '\'';
    }
}

void reset_page_state()
{
    command_line.clear();
}

void write_html_page(FILE* out, const KeptSource& kept, const char* name)
{
    // Ids and first lines are worked out before anything is written, because the map and the index
    // link to source lines that come later in the page.
    LineIds ids = line_ids(kept);
    std::vector<int64_t> first_lines = range_first_lines(kept);
    // Lines that a link leads to: the first line of a range, a line that refers to a name.
    std::vector<uint8_t> wanted(kept.lines.size(), 0);
    for (int64_t line : first_lines)
        if (line >= 0)
            wanted[size_t(line)] = 1;
    // References need no test for -1, unlike the ranges above: each names a line of kept.lines.
    for (const CrossReference& reference : kept.references)
        wanted[reference.line] = 1;

    // The page goes over in blocks of its own, straight to the file: the stream needs no buffer.
    std::setvbuf(out, nullptr, _IONBF, 0);
    PageText page;
    page.stream = out;
    page.reserve_more(size_t(1) << 17);
    // The policy blocks scripts and outside resources. The style element below depends on
    // 'unsafe-inline'; without it a browser would show the page unstyled.
    page += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
            "img-src data:\"><title>";
    std::string source_name = make_name(name, ".a");
    append_html(page, source_name.c_str());
    page += "</title><style>";
    page.append_text(page_style);
    page += "</style></head><body><h1>";
    append_html(page, source_name.c_str());
    page += "</h1><p><a href=\"#map\">Memory map</a> &middot; <a href=\"#index\">Index</a> &middot; "
            "<a href=\"#subroutines\">Subroutines</a> &middot; <a href=\"#tables\">Tables</a> &middot; "
            "<a href=\"#texts\">Texts</a> &middot; <a href=\"#source\">Source</a> &middot; "
            "<a href=\"#equates\">Equates</a></p>";

    MapLinks links;
    links.kept = &kept;
    links.first_lines = &first_lines;
    // The function captures kept and ids by reference, so links must not be used after this call
    // of write_html_page returns.
    links.line_id = [&](PageText& text, uint32_t index) { append_line_id(text, kept, ids, index); };
    append_memory_map(page, links);
    append_index(page, kept, ids, first_lines, name);

    page += "<h2>Source</h2><pre id=\"source\">";
    // The index passed on is the one that ids, wanted, the references and the names' line numbers
    // all use, so lines cannot be skipped or renumbered here.
    for (uint32_t i = 0; i < kept.lines.size(); ++i)
        append_source_line(page, kept, ids, i, wanted);
    page += "</pre><h2>Equates</h2><pre id=\"equates\">";
    // Names that are not placed have no defining line in the source, so they get their anchor and
    // references here. Placed names are skipped, as their anchor is in the source.
    for (const DefinedName& defined : kept.names) {
        if (defined.placed)
            continue;
        page += "<a class=\"d\" id=\"a";
        append_hex4(page, defined.address);
        page += "\">";
        append_html(page, kept.text.data() + defined.name_begin, defined.name_length);
        page += "</a>";
        // Pads the name to 11 columns so that the equals signs line up: a name of 5 characters
        // gets 6 blanks, one of 11 or more gets none.
        for (uint32_t pad = defined.name_length; pad < 11; ++pad)
            page += ' ';
        page += " = ";
        append_address(page, defined.address);
        page += '\n';
        append_references(page, kept, ids, defined);
    }
    page += "</pre></body></html>\n";
    // Writes out what the page still holds, so it has to come after the last append.
    page.flush();
}
