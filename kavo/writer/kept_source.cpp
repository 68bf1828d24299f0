// The kept lines of a written source and the cross-references read from them.
#include "kavo/writer/kept_source.h"

#include <algorithm>
#include <cstring>

#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"

namespace {

void keep_line(void* context, const LineRecord& line)
{
    KeptSource& kept = *static_cast<KeptSource*>(context);
    KeptLine kept_line{};
    kept_line.text_begin = uint32_t(kept.text.size());
    kept_line.length = uint16_t(line.length);
    kept_line.piece_begin = uint32_t(kept.pieces.size());
    kept_line.piece_count = line.piece_count;
    kept_line.record = true;
    kept_line.operation_begin = line.operation_begin;
    kept_line.comment_begin = line.comment_begin;
    kept_line.listing_begin = line.listing_begin;
    kept_line.address = line.address;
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
        // A line of the header or frame: far shorter than a record's text.
        kept.lines.back().length = uint16_t(kept.lines.back().length + (stop - text));
        if (stop == end)
            break;
        kept.line_open = false;
        text = stop + 1;
    }
}

} // namespace

LineReader keeping_reader(KeptSource& kept, uint32_t program_bytes)
{
    // Room for a line and a name for every byte, and for long lines: reserved
    // memory costs nothing until it is used, and the vectors never move.
    kept.lines.reserve(program_bytes + 64);
    kept.pieces.reserve(program_bytes + 64);
    kept.text.reserve(size_t(program_bytes) * 24 + 4096);
    return LineReader{keep_line, keep_text, &kept};
}

void settle_cross_references(KeptSource& kept)
{
    constexpr int32_t unnamed = -1;
    constexpr int32_t named = -2; // in the first walk: a name to be made
    kept.name_index.assign(0x10000, unnamed);
    std::vector<uint32_t> counts(0x10000, 0); // references of each target, then where each target's begin
    // First walk: which addresses have names, and how many references each.
    for (const LinePiece& piece : kept.pieces) {
        kept.name_index[piece.address] = named;
        if (piece.kind != Reference::label)
            ++counts[piece.address];
    }
    // The equates that no line names (the scan marked them, the writer wrote the bytes instead).
    for (uint32_t a = next_set(label_map, 0, 0xFFFF); a <= 0xFFFF; a = next_set(label_map, a + 1, 0xFFFF)) {
        kept.name_index[a] = named;
        if (a == 0xFFFF)
            break;
    }
    // The names in address order, and where each target's references begin.
    kept.names.clear();
    uint32_t total = 0;
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        uint32_t here = counts[a];
        counts[a] = total;
        if (kept.name_index[a] == named) {
            kept.name_index[a] = int32_t(kept.names.size());
            kept.names.push_back({uint16_t(a), false, 0, 0, 0, total, here});
        }
        total += here;
    }
    // Second walk: each name from the label piece that defines it, else from the
    // first piece that uses it; the references in place, in source order for each target.
    kept.references.assign(total, CrossReference{});
    std::vector<uint8_t> has_text(kept.names.size(), 0);
    for (uint32_t i = 0; i < kept.lines.size(); ++i) {
        const KeptLine& line = kept.lines[i];
        for (uint32_t p = 0; p < line.piece_count; ++p) {
            const LinePiece& piece = kept.pieces[line.piece_begin + p];
            size_t n = size_t(kept.name_index[piece.address]);
            DefinedName& name = kept.names[n];
            bool placed = piece.kind == Reference::label;
            if (!has_text[n] || (placed && !name.placed)) {
                name.placed = placed;
                name.name_begin = line.text_begin + piece.begin;
                name.name_length = uint32_t(piece.end - piece.begin);
                name.line = i;
                has_text[n] = 1;
            }
            if (!placed)
                kept.references[counts[piece.address]++] = {piece.address, line.address, piece.kind, i};
        }
    }
    for (size_t n = 0; n < kept.names.size(); ++n) {
        if (has_text[n])
            continue;
        DefinedName& name = kept.names[n];
        const char* text = label_name(name.address);
        name.name_begin = uint32_t(kept.text.size());
        name.name_length = uint32_t(std::strlen(text));
        kept.text += text;
    }
}

const DefinedName* find_defined_name(const KeptSource& kept, uint16_t address)
{
    if (kept.name_index.empty() || kept.name_index[address] < 0)
        return nullptr;
    return &kept.names[size_t(kept.name_index[address])];
}

std::string_view name_text(const KeptSource& kept, const DefinedName& name)
{
    return std::string_view(kept.text.data() + name.name_begin, name.name_length);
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

std::string_view reference_word(Reference kind)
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
