// CRT cartridge files: a header with the hardware type and the EXROM and GAME
// lines, then CHIP packets, each with its bank and load address. The packets
// of one bank are placed where the hardware maps them; the start comes from
// the cartridge's own start vector.
#include <algorithm>
#include <vector>

#include "kavo/container/container_bytes.h"

namespace {

constexpr size_t least_header_size = 0x40;
constexpr size_t packet_header_size = 16;
constexpr uint16_t normal_cartridge = 0;

// One CHIP packet.
struct ChipPacket {
    unsigned number; // counted from 1 in the file's order
    uint16_t type, bank, address;
    size_t offset, length; // of the data in the file
};

// The cartridge's name: text up to its first zero, unprintable bytes as "?".
std::string cartridge_name(const Bytes& bytes)
{
    std::string name;
    for (size_t i = 0x20; i < 0x40 && bytes.data[i] != 0; ++i)
        name += bytes.data[i] >= 0x20 && bytes.data[i] < 0x7F ? char(bytes.data[i]) : '?';
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// How the EXROM and GAME lines map a normal cartridge.
const char* mapping_name(uint8_t exrom, uint8_t game)
{
    if (exrom == 0 && game == 0)
        return "16 KiB";
    if (exrom == 0)
        return "8 KiB";
    if (game == 0)
        return "Ultimax";
    return "not mapped";
}

// The word at address in the placed image, or -1 when the image does not hold it.
int image_word(const ContainerResult& result, uint32_t address)
{
    if (address < result.load || address + 2 > result.load + result.image.size())
        return -1;
    size_t at = address - result.load;
    return result.image[at] | (result.image[at + 1] << 8);
}

// True when the image holds address.
bool in_image(const ContainerResult& result, int address)
{
    return address >= result.load && size_t(address) < result.load + result.image.size();
}

// The start and the entry points: a cartridge at $8000 with the CBM80 mark
// starts at its cold-start vector and has its warm start (NMI) as an entry;
// an Ultimax cartridge starts at the reset vector, NMI and IRQ as entries.
void find_start(ContainerResult& result)
{
    static const uint8_t cbm80[5] = {0xC3, 0xC2, 0xCD, 0x38, 0x30};
    bool marked = in_image(result, 0x8000) && in_image(result, 0x8008);
    for (size_t i = 0; marked && i < 5; ++i)
        marked = result.image[0x8004 - result.load + i] == cbm80[i];
    int vectors[3] = {image_word(result, 0x8000), image_word(result, 0x8002), -1};
    if (!marked) {
        vectors[0] = image_word(result, 0xFFFC);
        vectors[1] = image_word(result, 0xFFFA);
        vectors[2] = image_word(result, 0xFFFE);
    }
    if (in_image(result, vectors[0]))
        result.start = vectors[0];
    for (int k = 1; k < 3; ++k)
        if (in_image(result, vectors[k]) && vectors[k] != result.start)
            result.entry_points.push_back(uint16_t(vectors[k]));
}

} // namespace

bool read_crt(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result)
{
    result.kind = ContainerKind::crt;
    result.platform = ContainerPlatform::c64;
    if (!holds(bytes, 0, least_header_size))
        return fail_unreadable(result, "the cartridge header is cut short");
    size_t header_size = be32(bytes, 0x10);
    if (header_size < least_header_size) // older files give $20 and still start their packets at $40
        header_size = least_header_size;
    uint16_t hardware = be16(bytes, 0x16);
    uint8_t exrom = bytes.data[0x18], game = bytes.data[0x19];
    std::string name = cartridge_name(bytes);

    std::vector<ChipPacket> packets;
    size_t offset = header_size;
    while (offset < bytes.size) {
        unsigned number = unsigned(packets.size() + 1);
        if (!holds(bytes, offset, packet_header_size))
            return fail_unreadable(result, format_text("CHIP packet %u at offset $%zx is cut short", number, offset));
        if (std::string(reinterpret_cast<const char*>(bytes.data + offset), 4) != "CHIP")
            return fail_unreadable(result, format_text("no CHIP packet at offset $%zx", offset));
        size_t packet_length = be32(bytes, offset + 4);
        ChipPacket p{number, be16(bytes, offset + 8), be16(bytes, offset + 10), be16(bytes, offset + 12),
                     offset + packet_header_size, be16(bytes, offset + 14)};
        if (!holds(bytes, p.offset, p.length) || !holds(bytes, offset, packet_length))
            return fail_unreadable(result, format_text("CHIP packet %u at offset $%zx is longer than the file", number,
                                                       offset));
        if (packet_length < packet_header_size + p.length)
            return fail_unreadable(result, format_text("CHIP packet %u at offset $%zx is shorter than its data",
                                                       number, offset));
        packets.push_back(p);
        offset += packet_length;
    }
    unsigned banks = 0;
    for (const ChipPacket& p : packets)
        banks = std::max<unsigned>(banks, p.bank + 1u);
    std::string kind = hardware == normal_cartridge
                           ? format_text("type 0 (normal, %s)", mapping_name(exrom, game))
                           : format_text("type %u (bank-switched)", hardware);
    std::string cartridge = "Cartridge: \"" + name + "\", " + kind;

    if (request.list) {
        result.description = cartridge;
        if (packets.empty())
            result.listing = "no CHIP packets\n";
        for (const ChipPacket& p : packets)
            result.listing += format_text("bank %u: $%04x-$%04x (%zu bytes, %s)\n", p.bank, p.address,
                                          unsigned(p.address + p.length - 1) & 0xFFFF, p.length,
                                          p.type == 1 ? "RAM" : "ROM");
        return true;
    }
    unsigned bank = request.bank >= 0 ? unsigned(request.bank) : 0;
    std::vector<Piece> pieces;
    for (const ChipPacket& p : packets)
        if (p.bank == bank && p.type != 1 && p.length > 0)
            pieces.push_back({p.address, bytes.data + p.offset, p.length, p.number});
    if (pieces.empty()) {
        if (packets.empty())
            return fail_no_program(result, "the cartridge holds no CHIP packet");
        return fail_no_program(result, format_text("the cartridge has no ROM in bank %u (banks 0 to %u; --list shows "
                                                   "them)",
                                                   bank, banks - 1));
    }
    size_t first = 0;
    int second = overlapping_piece(pieces, first);
    if (second >= 0)
        return fail_unreadable(result, format_text("CHIP packets %u and %u of bank %u overlap", pieces[first].number,
                                                   pieces[size_t(second)].number, bank));
    if (!place_pieces(result, pieces))
        return false;
    result.program_name = name;
    std::string where = format_text("$%04x-$%04x", result.load, unsigned(result.load + result.image.size() - 1));
    if (banks > 1)
        result.description = format_text("%s; bank %u of %u at %s%s", cartridge.c_str(), bank, banks, where.c_str(),
                                         request.bank < 0 ? " (--bank picks another)" : "");
    else
        result.description = cartridge + " at " + where;
    result.description += gaps_text(pieces);
    find_start(result);
    return true;
}
