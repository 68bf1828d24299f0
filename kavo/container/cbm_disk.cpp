// D64, D71 and D81 disk images: the geometry told by the image's size, the
// directory and the track/sector chains walked with every sector visited at
// most once, so a chain that loops or leaves the disk is an error, not a hang.
#include <vector>

#include "kavo/container/cbm_name.h"
#include "kavo/container/container_bytes.h"

namespace {

constexpr size_t sector_size = 256;
constexpr size_t entry_size = 32;
constexpr size_t entries_per_sector = sector_size / entry_size;

// One kind of image: drive, tracks, where the header sits, whether error bytes follow.
struct DiskGeometry {
    unsigned drive;       // 1541, 1571, 1581
    unsigned tracks;      // 35, 40, 70, 80
    unsigned sectors;     // sectors on the whole disk
    bool error_bytes;     // one byte per sector after the sectors
    unsigned header_track; // 18 or 40: the header with name, id and the first directory sector
};

constexpr DiskGeometry geometries[] = {
    {1541, 35, 683, false, 18},  {1541, 35, 683, true, 18},   {1541, 40, 768, false, 18},
    {1541, 40, 768, true, 18},   {1571, 70, 1366, false, 18}, {1571, 70, 1366, true, 18},
    {1581, 80, 3200, false, 40}, {1581, 80, 3200, true, 40},
};

// The image's size for a geometry.
size_t image_size(const DiskGeometry& g)
{
    return size_t(g.sectors) * (sector_size + (g.error_bytes ? 1 : 0));
}

// The geometry of an image of that size, or nullptr.
const DiskGeometry* find_geometry(size_t size)
{
    for (const DiskGeometry& g : geometries)
        if (image_size(g) == size)
            return &g;
    return nullptr;
}

// Sectors on a track of a 1541 or 1571 (1 to 35 as on the 1541, 36 to 70 as 1 to 35 again).
unsigned gcr_sectors(unsigned track)
{
    if (track > 35 && track <= 70 && track != 0)
        track -= 35;
    if (track <= 17)
        return 21;
    if (track <= 24)
        return 19;
    if (track <= 30)
        return 18;
    return 17;
}

// Sectors on a track of the image, 0 for a track it does not have.
unsigned sectors_on(const DiskGeometry& g, unsigned track)
{
    if (track == 0 || track > g.tracks)
        return 0;
    if (g.drive == 1581)
        return 40;
    if (g.drive == 1541 && track > 35) // the extra tracks of a 40-track image
        return 17;
    return gcr_sectors(track);
}

// The number of a sector on the disk, counted from 0, or -1 when the disk has no such sector.
long sector_index(const DiskGeometry& g, unsigned track, unsigned sector)
{
    if (sector >= sectors_on(g, track))
        return -1;
    long index = 0;
    for (unsigned t = 1; t < track; ++t)
        index += sectors_on(g, t);
    return index + long(sector);
}

// A walk along a track/sector chain that visits every sector at most once.
struct ChainWalk {
    const DiskGeometry& geometry;
    const Bytes& bytes;
    std::vector<bool> visited;
};

// The sector at track/sector, or nullptr with the error set: outside the disk, or visited before.
const uint8_t* chain_sector(ChainWalk& walk, unsigned track, unsigned sector, const char* what,
                            ContainerResult& result)
{
    long index = sector_index(walk.geometry, track, sector);
    if (index < 0) {
        fail_unreadable(result, format_text("the %s points outside the disk (track %u, sector %u)", what, track,
                                            sector));
        return nullptr;
    }
    if (walk.visited[size_t(index)]) {
        fail_unreadable(result,
                        format_text("the %s loops (track %u, sector %u comes again)", what, track, sector));
        return nullptr;
    }
    walk.visited[size_t(index)] = true;
    return walk.bytes.data + size_t(index) * sector_size;
}

// One directory entry with the place of its file.
struct DiskEntry {
    uint8_t type;
    const uint8_t* name; // 16 bytes
    unsigned track, sector;
    unsigned blocks;
};

// The disk's name, id and DOS type from its header, the first directory
// sector, and the free blocks from its BAM.
struct DiskHeader {
    std::string name, id;
    unsigned first_track, first_sector;
    unsigned free_blocks;
};

DiskHeader read_header(const DiskGeometry& g, const Bytes& bytes)
{
    DiskHeader header;
    const uint8_t* h = bytes.data + size_t(sector_index(g, g.header_track, 0)) * sector_size;
    bool d81 = g.drive == 1581;
    header.first_track = h[0];
    header.first_sector = h[1];
    header.name = cbm_name_text(h + (d81 ? 0x04 : 0x90), cbm_name_length);
    header.name.resize(cbm_name_length, ' ');
    const uint8_t* id = h + (d81 ? 0x16 : 0xA2);
    header.id = cbm_name_text(id, 2) + " " + cbm_name_text(id + 3, 2);
    header.free_blocks = 0;
    if (d81) {
        for (unsigned side = 0; side < 2; ++side) {
            const uint8_t* bam = bytes.data + size_t(sector_index(g, 40, 1 + side)) * sector_size;
            for (unsigned t = 0; t < 40; ++t)
                if (side * 40 + t + 1 != 40)
                    header.free_blocks += bam[0x10 + 6 * t];
        }
        return header;
    }
    for (unsigned t = 1; t <= 35; ++t)
        if (t != 18)
            header.free_blocks += h[4 * (t - 1) + 4];
    if (g.drive == 1571) {
        // The second side's free sectors as its bitmap on track 53 has them,
        // three bytes a track (some writers leave the counts in 18/0 at zero).
        const uint8_t* bam = bytes.data + size_t(sector_index(g, 53, 0)) * sector_size;
        for (unsigned t = 36; t <= 70; ++t)
            for (unsigned bit = 0; t != 53 && bit < gcr_sectors(t); ++bit)
                header.free_blocks += (bam[3 * (t - 36) + bit / 8] >> (bit % 8)) & 1;
    }
    return header;
}

// Reads every entry of the directory chain; false with the error set when the chain is damaged.
bool read_directory(const DiskGeometry& g, const Bytes& bytes, const DiskHeader& header,
                    std::vector<DiskEntry>& entries, ContainerResult& result)
{
    ChainWalk walk{g, bytes, std::vector<bool>(g.sectors)};
    unsigned track = header.first_track, sector = header.first_sector;
    while (track != 0) {
        const uint8_t* s = chain_sector(walk, track, sector, "directory chain", result);
        if (!s)
            return false;
        for (size_t i = 0; i < entries_per_sector; ++i) {
            const uint8_t* e = s + i * entry_size;
            if (e[2] == 0)
                continue;
            entries.push_back({e[2], e + 5, e[3], e[4], unsigned(e[30] | (e[31] << 8))});
        }
        track = s[0];
        sector = s[1];
    }
    return true;
}

// The bytes of the file whose chain starts at the entry's track/sector.
bool read_file_chain(const DiskGeometry& g, const Bytes& bytes, const DiskEntry& entry,
                     std::vector<uint8_t>& data, ContainerResult& result)
{
    ChainWalk walk{g, bytes, std::vector<bool>(g.sectors)};
    unsigned track = entry.track, sector = entry.sector;
    do { // the first sector is one even on track 0, which no disk has
        const uint8_t* s = chain_sector(walk, track, sector, "file's track/sector chain", result);
        if (!s)
            return false;
        // The last sector tells in its second byte the last byte it uses.
        size_t end = s[0] == 0 ? (s[1] < 2 ? 2 : size_t(s[1]) + 1) : sector_size;
        data.insert(data.end(), s + 2, s + end);
        track = s[0];
        sector = s[1];
    } while (track != 0);
    return true;
}

// True for the entries that can be loaded as a program: PRG, SEQ and USR.
bool loadable(uint8_t type)
{
    unsigned kind = type & 0x0F;
    return kind >= 1 && kind <= 3;
}

} // namespace

bool looks_like_cbm_disk(const Bytes& bytes)
{
    const DiskGeometry* g = find_geometry(bytes.size);
    if (!g)
        return false;
    // The header names its directory on its own track (the 1541 and 1571 on
    // 18, the 1581 on 40); a zero-filled image of that size is no disk.
    const uint8_t* h = bytes.data + size_t(sector_index(*g, g->header_track, 0)) * sector_size;
    return h[0] == g->header_track && sector_index(*g, h[0], h[1]) >= 0;
}

bool read_cbm_disk(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result)
{
    result.kind = ContainerKind::cbm_disk;
    result.platform = ContainerPlatform::c64;
    const DiskGeometry* g = find_geometry(bytes.size);
    if (!g)
        return fail_unreadable(result, format_text("the image is %zu bytes long, cut short or too long for a disk "
                                                   "image (a 35-track 1541 image has 174848)",
                                                   bytes.size));
    DiskHeader header = read_header(*g, bytes);
    std::vector<DiskEntry> entries;
    if (!read_directory(*g, bytes, header, entries, result))
        return false;
    std::string disk = format_text("Disk image: %u, %u tracks%s", g->drive, g->tracks,
                                   g->error_bytes ? " with error bytes" : "");

    if (request.list) {
        result.listing = "0 \"" + header.name + "\" " + header.id + "\n";
        for (const DiskEntry& e : entries)
            result.listing += cbm_listing_line(e.blocks, cbm_name_text(e.name, cbm_name_length), e.type) + "\n";
        result.listing += format_text("%u blocks free.\n", header.free_blocks);
        result.description = disk;
        return true;
    }

    const DiskEntry* chosen = nullptr;
    for (const DiskEntry& e : entries) {
        if (cbm_entry_wanted(e.type, e.name, request.file_name)) {
            chosen = &e;
            break;
        }
    }
    if (!chosen) {
        if (request.file_name.empty())
            return fail_no_program(result, "the disk holds no PRG file (--list shows the directory)");
        return fail_no_program(result, format_text("no file on the disk matches \"%s\" (--list shows the directory)",
                                                   request.file_name.c_str()));
    }
    std::string name = cbm_name_text(chosen->name, cbm_name_length);
    if (!loadable(chosen->type))
        return fail_no_program(result, format_text("\"%s\" is a %s file, not a program", name.c_str(),
                                                   cbm_type_name(chosen->type)));
    std::vector<uint8_t> data;
    if (!read_file_chain(*g, bytes, *chosen, data, result))
        return false;
    result.program_name = name;
    result.description = format_text("%s; file \"%s\" (%s, %u blocks)", disk.c_str(), name.c_str(),
                                     cbm_type_name(chosen->type), chosen->blocks);
    if (data.size() < 3)
        return fail_no_program(result, format_text("the file \"%s\" holds no load address and bytes", name.c_str()));
    return place_program(result, uint16_t(data[0] | (data[1] << 8)), data.data() + 2, data.size() - 2);
}
