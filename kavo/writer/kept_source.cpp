// The kept lines of a written source and the cross-references read from them.
#include "kavo/writer/kept_source.h"

#include <algorithm>

#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"

namespace {

void keep_line(void* context, const LineRecord& line)
{
    KeptSource& kept = *static_cast<KeptSource*>(context);
    KeptLine kept_line{};
    kept_line.text_begin = uint32_t(kept.text.size());
    kept_line.length = uint32_t(line.length);
    kept_line.piece_begin = uint32_t(kept.pieces.size());
    kept_line.piece_count = line.piece_count;
    kept_line.record = true;
    kept_line.operation_begin = line.operation_begin;
    kept_line.operand_begin = line.operand_begin;
    kept_line.comment_begin = line.comment_begin;
    kept_line.listing_begin = line.listing_begin;
    kept_line.address = line.address;
    kept_line.byte_count = line.byte_count;
    kept.text.append(line.text, line.length);
    kept.pieces.insert(kept.pieces.end(), line.pieces, line.pieces + line.piece_count);
    kept.lines.push_back(kept_line);
    kept.line_open = false;
}

void keep_text(void* context, const char* text, size_t length)
{
    KeptSource& kept = *static_cast<KeptSource*>(context);
    const char* end = text + length;
    while (text < end) {
        const char* stop = std::find(text, end, '\n');
        if (!kept.line_open) {
            KeptLine line{};
            line.text_begin = uint32_t(kept.text.size());
            line.piece_begin = uint32_t(kept.pieces.size());
            kept.lines.push_back(line);
            kept.line_open = true;
        }
        kept.text.append(text, size_t(stop - text));
        kept.lines.back().length += uint32_t(stop - text);
        if (stop == end)
            break;
        kept.line_open = false;
        text = stop + 1;
    }
}

} // namespace

LineReader keeping_reader(KeptSource& kept)
{
    return LineReader{keep_line, keep_text, &kept};
}

void settle_cross_references(KeptSource& kept)
{
    kept.references.clear();
    kept.names.clear();
    for (uint32_t i = 0; i < kept.lines.size(); ++i) {
        const KeptLine& line = kept.lines[i];
        for (uint32_t p = 0; p < line.piece_count; ++p) {
            const LinePiece& piece = kept.pieces[line.piece_begin + p];
            std::string name = kept.text.substr(line.text_begin + piece.begin, size_t(piece.end - piece.begin));
            if (piece.kind == Reference::label)
                kept.names.push_back({piece.address, name, true, i, 0, 0});
            else {
                kept.references.push_back({piece.address, line.address, piece.kind, i});
                kept.names.push_back({piece.address, name, false, 0, 0, 0});
            }
        }
    }
    std::stable_sort(kept.references.begin(), kept.references.end(),
                     [](const CrossReference& a, const CrossReference& b) { return a.target < b.target; });
    // One name an address: the label line's where there is one.
    std::stable_sort(kept.names.begin(), kept.names.end(), [](const DefinedName& a, const DefinedName& b) {
        return a.address != b.address ? a.address < b.address : a.placed > b.placed;
    });
    kept.names.erase(std::unique(kept.names.begin(), kept.names.end(),
                                 [](const DefinedName& a, const DefinedName& b) { return a.address == b.address; }),
                     kept.names.end());
    // The equates that no line names (the scan marked them, the writer wrote the bytes instead).
    size_t named = kept.names.size();
    for (uint32_t a = next_set(label_map, 0, 0xFFFF); a <= 0xFFFF; a = next_set(label_map, a + 1, 0xFFFF)) {
        if (!find_defined_name(kept, uint16_t(a), named))
            kept.names.push_back({uint16_t(a), label_name(uint16_t(a)), false, 0, 0, 0});
        if (a == 0xFFFF)
            break;
    }
    std::inplace_merge(kept.names.begin(), kept.names.begin() + long(named), kept.names.end(),
                       [](const DefinedName& a, const DefinedName& b) { return a.address < b.address; });
    size_t r = 0;
    for (DefinedName& name : kept.names) {
        while (r < kept.references.size() && kept.references[r].target < name.address)
            ++r;
        name.first_reference = uint32_t(r);
        while (r < kept.references.size() && kept.references[r].target == name.address)
            ++r;
        name.reference_count = uint32_t(r - name.first_reference);
    }
}

const DefinedName* find_defined_name(const KeptSource& kept, uint16_t address, size_t count)
{
    auto end = kept.names.begin() + long(std::min(count, kept.names.size()));
    auto at = std::lower_bound(kept.names.begin(), end, address,
                               [](const DefinedName& name, uint16_t a) { return name.address < a; });
    return at != end && at->address == address ? &*at : nullptr;
}

std::string instruction_text(const KeptSource& kept, const KeptLine& line)
{
    uint32_t begin = line.operation_begin != no_field ? line.operation_begin : 0;
    uint32_t end = line.length;
    if (line.comment_begin != no_field)
        end = line.comment_begin;
    else if (line.listing_begin != no_field)
        end = line.listing_begin;
    const char* text = kept.text.data() + line.text_begin;
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    return std::string(text + begin, end - begin);
}

const char* reference_word(Reference kind)
{
    switch (kind) {
    case Reference::label:
        return "label";
    case Reference::call:
        return "call";
    case Reference::jump:
        return "jump";
    case Reference::branch:
        return "branch";
    case Reference::read:
        return "read";
    case Reference::write:
        return "write";
    case Reference::modify:
        return "read-modify-write";
    case Reference::table:
        return "pointer in a table";
    case Reference::parameter:
        return "inline parameter";
    case Reference::half:
        return "address half";
    }
    return "";
}
