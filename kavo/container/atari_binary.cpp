// Atari DOS binaries (.xex, .com, .obj): $FFFF, then segments of first
// address, last address and bytes, each optionally after another $FFFF.
// Segments that only set RUNAD ($02E0) or INITAD ($02E2) give the start and
// the entry points; the others are the program. Overlapping segments are
// refused unless --segment picks one.
#include <vector>

#include "kavo/container/container_bytes.h"

namespace {

constexpr uint16_t runad = 0x02E0;
constexpr uint16_t initad = 0x02E2;

// One segment as the file holds it.
struct Segment {
    unsigned number; // counted from 1
    uint16_t first, last;
    size_t offset; // of its bytes in the file
};

// True for a segment that lies within RUNAD and INITAD.
bool is_vector_segment(const Segment& s)
{
    return s.first >= runad && s.last <= initad + 1;
}

// The word at address when the segment sets both of its bytes, or -1.
int segment_word(const Bytes& bytes, const Segment& s, uint16_t address)
{
    if (address < s.first || address + 1 > s.last)
        return -1;
    return le16(bytes, s.offset + (address - s.first));
}

// Reads the segments; false with the error set when the file is damaged.
bool read_segments(const Bytes& bytes, std::vector<Segment>& segments, ContainerResult& result)
{
    size_t at = 2;
    while (at < bytes.size) {
        unsigned number = unsigned(segments.size() + 1);
        if (holds(bytes, at, 2) && le16(bytes, at) == 0xFFFF)
            at += 2;
        if (!holds(bytes, at, 4))
            return fail_unreadable(result, format_text("the header of segment %u is cut short", number));
        Segment s{number, le16(bytes, at), le16(bytes, at + 2), at + 4};
        if (s.last < s.first)
            return fail_unreadable(result, format_text("segment %u ends at $%04x, before its start $%04x", number,
                                                       s.last, s.first));
        size_t length = size_t(s.last - s.first) + 1;
        if (!holds(bytes, s.offset, length))
            return fail_unreadable(result, format_text("segment %u ($%04x-$%04x) ends past the end of the file",
                                                       number, s.first, s.last));
        segments.push_back(s);
        at = s.offset + length;
    }
    return true;
}

} // namespace

bool looks_like_atari_binary(const Bytes& bytes)
{
    if (!holds(bytes, 0, 6) || le16(bytes, 0) != 0xFFFF)
        return false;
    // A load-address file at $FFFF would hold one byte: $FFFF with a first
    // segment header is an Atari binary, whole or cut short.
    return le16(bytes, 2) <= le16(bytes, 4);
}

bool read_atari_binary(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result)
{
    result.kind = ContainerKind::atari_binary;
    result.platform = ContainerPlatform::atari;
    if (!holds(bytes, 0, 2) || le16(bytes, 0) != 0xFFFF)
        return fail_unreadable(result, "the file does not begin with $ffff");
    std::vector<Segment> segments;
    if (!read_segments(bytes, segments, result))
        return false;
    if (segments.empty())
        return fail_no_program(result, "the binary holds no segment");
    std::string binary = format_text("Atari DOS binary: %zu segment(s)", segments.size());
    if (request.list) {
        result.description = binary;
        for (const Segment& s : segments) {
            const char* role = s.first == runad && s.last == runad + 1   ? " RUNAD"
                               : s.first == initad && s.last == initad + 1 ? " INITAD"
                               : is_vector_segment(s)                      ? " RUNAD and INITAD"
                                                                           : "";
            result.listing += format_text("segment %u: $%04x-$%04x (%u bytes)%s\n", s.number, s.first, s.last,
                                          unsigned(s.last - s.first) + 1, role);
        }
        return true;
    }
    if (request.segment > int(segments.size()) || request.segment == 0)
        return fail_no_program(result, format_text("there is no segment %d: give --segment=1 to %zu", request.segment,
                                                   segments.size()));
    int run = -1;
    std::vector<uint16_t> inits;
    std::vector<Piece> pieces;
    for (const Segment& s : segments) {
        int r = segment_word(bytes, s, runad), i = segment_word(bytes, s, initad);
        if (r >= 0)
            run = r;
        if (i >= 0)
            inits.push_back(uint16_t(i));
        bool chosen = request.segment < 0 ? !is_vector_segment(s) : int(s.number) == request.segment;
        if (chosen)
            pieces.push_back({s.first, bytes.data + s.offset, size_t(s.last - s.first) + 1, s.number});
    }
    if (pieces.empty())
        return fail_no_program(result, "the binary holds only RUNAD and INITAD segments");
    size_t first = 0;
    int second = overlapping_piece(pieces, first);
    if (second >= 0) {
        const Piece& a = pieces[first];
        const Piece& b = pieces[size_t(second)];
        return fail_no_program(result, format_text("segments %u ($%04x-$%04x) and %u ($%04x-$%04x) overlap; "
                                                   "--segment=N picks one",
                                                   a.number, a.address, unsigned(a.address + a.length - 1), b.number,
                                                   b.address, unsigned(b.address + b.length - 1)));
    }
    if (!place_pieces(result, pieces))
        return false;
    uint32_t end = result.load + uint32_t(result.image.size());
    auto inside = [&](int a) { return a >= result.load && uint32_t(a) < end; };
    result.start = inside(run) ? run : inits.empty() || !inside(inits[0]) ? pieces[0].address : inits[0];
    for (uint16_t i : inits)
        if (inside(i) && i != result.start)
            result.entry_points.push_back(i);
    result.description = binary;
    if (request.segment > 0)
        result.description += format_text("; segment %d", request.segment);
    if (run >= 0)
        result.description += format_text(", RUNAD $%04x", unsigned(run));
    for (uint16_t i : inits)
        result.description += format_text(", INITAD $%04x", i);
    result.description += gaps_text(pieces);
    return true;
}
