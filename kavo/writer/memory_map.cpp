// The memory map and the references strip of the page, as inline SVG.
#include "kavo/writer/memory_map.h"

#include <string>

#include "kavo/model/platform_facts.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/writer/html_text.h"

namespace {

// The word for a colour class in titles and the legend.
const char* class_word(const char* map_class)
{
    // Skips the two characters "m-", so "m-code" gives "code"; every class passed in needs a
    // prefix of that length.
    return map_class + 2;
}

// Appends the shape of start..end in class: one path, a rectangle a row of 256 bytes ("M x y h width v1 h-width z").
void append_shape(PageText& page, const char* colour, uint32_t start, uint32_t end)
{
    page += "<path class=\"";
    page.append_text(colour);
    page += "\" d=\"";
    // One subpath a row: $0810-$0A05 gives x 16, y 8, width 240, then a full row of 256 at y 9,
    // then width 6 at y 10. The address is 32 bits wide so that an end of $FFFF leads to $10000
    // and ends the loop; 16 bits would wrap to 0 and never stop.
    for (uint32_t a = start; a <= end;) {
        uint32_t row_end = (a | 0xFF) < end ? (a | 0xFF) : end;
        page += 'M';
        append_number(page, a & 0xFF);
        page += ' ';
        append_number(page, a >> 8);
        page += 'h';
        append_number(page, row_end - a + 1);
        page += "v1h-";
        append_number(page, row_end - a + 1);
        page += 'z';
        a = row_end + 1;
    }
    page += "\"/>";
}

// The heat class of a count of references into one page.
const char* heat_class(uint32_t count)
{
    // Tested from the highest limit down, so 4 to 15 gives "h3". A count of 0 would give "h1" as
    // well, so the caller leaves out pages without references.
    return count >= 16 ? "h4" : count >= 4 ? "h3" : count >= 2 ? "h2" : "h1";
}

} // namespace

const char* map_class(RangeType type)
{
    switch (range_kind(type)) {
    case RangeKind::code:
        return "m-code";
    case RangeKind::text:
        return "m-text";
    case RangeKind::bytes:
        return "m-bytes";
    case RangeKind::words:
        // Among the word kinds only type_w_hex has the plain words colour; the others share the
        // table colour.
        return type == type_w_hex ? "m-words" : "m-table";
    case RangeKind::skip:
    case RangeKind::unknown:
    case RangeKind::end:
        break;
    }
    return "m-skip";
}

// SVG paints later elements over earlier ones, so the order here matters: background, platform
// areas, then ranges. The pointers and line_id in links must be set, and first_lines needs an
// entry for each range up to the end entry, by index in range_table.
void append_memory_map(PageText& page, const MapLinks& links)
{
    // One unit of the view box is one byte across and one row down, so x is the low byte of an
    // address and y the high byte. At 512 pixels each byte is a square of two by two.
    page += "<h2 id=\"map\">Memory map</h2>"
            "<svg id=\"memory-map\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 256\" width=\"512\" "
            "height=\"512\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"memory map\">"
            "<rect class=\"m-outside\" x=\"0\" y=\"0\" width=\"256\" height=\"256\"><title>outside the program"
            "</title></rect>";
    // The platform's I/O and ROM, under the ranges: what shows is the part outside the program.
    for (const KnownArea& area : known_areas) {
        page += "<g class=\"area\"><title>";
        append_address(page, area.start);
        page += '-';
        append_address(page, area.end);
        page += ' ';
        page += area.io ? "I/O: " : "ROM: ";
        page.append_text(area.what);
        page += "</title>";
        append_shape(page, area.io ? "m-io" : "m-rom", area.start, area.end);
        page += "</g>";
    }
    for (uint32_t r = 0; r < range_count; ++r) {
        const RangeEntry& range = range_table[r];
        if (range_kind(range.type) == RangeKind::end)
            break;
        // A range that ends before it starts holds no bytes. It is passed over, but r still counts
        // it, which keeps the index into first_lines in step.
        if (range.end < range.start)
            continue;
        // Signed, because -1 marks a range without a line of its own; such a range is drawn in a
        // plain group, not a link.
        int64_t line = (*links.first_lines)[r];
        const char* colour = map_class(range.type);
        if (line >= 0) {
            page += "<a class=\"range\" href=\"#";
            links.line_id(page, uint32_t(line));
            page += "\">";
        } else {
            page += "<g class=\"range\">";
        }
        page += "<title>";
        append_address(page, range.start);
        page += '-';
        append_address(page, range.end);
        page += ' ';
        // An unknown type is shown as "?" and its keyword is not looked up.
        page.append_text(range.type == type_unknown ? "?" : range_keyword_table[range.type]); // a keyword of ours
        page += ": ";
        page.append_text(class_word(colour));
        page += "</title>";
        append_shape(page, colour, range.start, range.end);
        // Must make the same choice as the opening tag above, or the elements no longer nest.
        page += line >= 0 ? "</a>" : "</g>";
    }
    page += "</svg>";

    // Where the references go: calls in the upper row, every other use of data in the lower.
    uint32_t calls[256] = {};
    // Both tables are indexed by the high byte of the target: a read of $D020 counts in data[208].
    uint32_t data[256] = {};
    for (const CrossReference& reference : links.kept->references) {
        // Jumps and branches count in neither row. Whatever else is not a call is a data use,
        // including table entries, inline parameters and immediate halves.
        if (reference.kind == Reference::call)
            ++calls[reference.target >> 8];
        else if (reference.kind != Reference::jump && reference.kind != Reference::branch)
            ++data[reference.target >> 8];
    }
    // The view box is 256 by 2 but the picture 512 by 32; without preserveAspectRatio="none" the
    // cells would not stretch to 2 by 16 pixels.
    page += "<svg id=\"reference-strip\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 2\" width=\"512\" preserveAspectRatio=\"none\" "
            "height=\"32\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"references by page\">"
            "<rect class=\"m-outside\" x=\"0\" y=\"0\" width=\"256\" height=\"2\"/>";
    for (int row = 0; row < 2; ++row) {
        const uint32_t* counts = row == 0 ? calls : data;
        for (uint32_t p = 0; p < 256; ++p) {
            // A page without references gets no cell, so the background shows through.
            if (counts[p] == 0)
                continue;
            page += "<rect class=\"";
            page.append_text(heat_class(counts[p]));
            page += "\" x=\"";
            append_number(page, p);
            page += "\" y=\"";
            append_number(page, row);
            page += "\" width=\"1\" height=\"1\"><title>";
            // The first and last address of the page: p = 208 gives $D000 and $D0FF.
            append_address(page, uint16_t(p << 8));
            page += '-';
            append_address(page, uint16_t(p << 8 | 0xFF));
            page += ": ";
            append_number(page, counts[p]);
            page.append_text(row == 0 ? (counts[p] == 1 ? " call" : " calls") : (counts[p] == 1 ? " data use" : " data uses"));
            page += "</title></rect>";
        }
    }
    page += "</svg><p class=\"c\">Each row of the map is 256 bytes, $0000 at the top left. The strip below it "
            "shows, page by page, how many calls (upper row) and data uses (lower row) go there.</p>"
            "<ul class=\"legend\">";
    // The classes that map_class can return, and the background; a new class there needs an entry
    // here too.
    for (const char* colour : {"m-code", "m-text", "m-bytes", "m-words", "m-table", "m-skip", "m-outside"}) {
        page += "<li><span class=\"sw ";
        page.append_text(colour);
        page += "\"></span>";
        page.append_text(class_word(colour));
        page += "</li>";
    }
    if (!known_areas.empty())
        page += "<li><span class=\"sw m-io\"></span>I/O of the platform</li>"
                "<li><span class=\"sw m-rom\"></span>ROM of the platform</li>";
    // These limits repeat those in heat_class by hand, so the two must change together.
    page += "<li><span class=\"sw h1\"></span>1</li><li><span class=\"sw h2\"></span>2-3</li>"
            "<li><span class=\"sw h3\"></span>4-15</li><li><span class=\"sw h4\"></span>16+ references</li></ul>";
}
