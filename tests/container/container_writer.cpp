// The tests' writer of T64, CRT and D64 files, from the documented layouts.
#include "tests/container/container_writer.h"

#include <algorithm>

namespace {

// Low byte first, into bytes that must already exist: 0x0801 is stored as 01 08, and bits above
// the sixteenth are lost.
void put16(Bytes& out, size_t at, unsigned value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

void put32(Bytes& out, size_t at, uint32_t value)
{
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

// High byte first, as CRT fields need, and at the end of the buffer, so the order of calls is the
// layout.
void append_be16(Bytes& out, unsigned value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void append_be32(Bytes& out, uint32_t value)
{
    append_be16(out, value >> 16);
    append_be16(out, value & 0xFFFF);
}

// ASCII as the PETSCII a C64 types in its upper-case mode.
uint8_t petscii(char c)
{
    return c >= 'a' && c <= 'z' ? uint8_t(c - 0x20) : uint8_t(c);
}

// The four speed zones of a 1541 disk: 17*21 + 7*19 + 6*18 + 5*17 = 683 sectors on 35 tracks.
unsigned sectors_on(unsigned track)
{
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

} // namespace

Bytes t64_image(const std::string& tape_name, const std::vector<TapeFile>& files)
{
    // An empty tape still gets one zeroed entry, so the header's slot count is at least 1 while
    // its used count may be 0.
    size_t slots = std::max<size_t>(files.size(), 1);
    Bytes out(64 + 32 * slots, 0);
    std::string signature = "C64S tape image file";
    std::copy(signature.begin(), signature.end(), out.begin());
    put16(out, 32, 0x0101);
    put16(out, 34, unsigned(slots));
    put16(out, 36, unsigned(files.size()));
    std::fill(out.begin() + 40, out.begin() + 64, 0x20);
    for (size_t i = 0; i < tape_name.size() && i < 24; ++i)
        out[40 + i] = petscii(tape_name[i]);
    for (size_t k = 0; k < files.size(); ++k) {
        const TapeFile& f = files[k];
        size_t e = 64 + 32 * k;
        out[e] = 1;
        out[e + 1] = f.file_type;
        put16(out, e + 2, f.load);
        // The end address is one past the last byte: load 0x0801 with 10 bytes gives 0x080B.
        put16(out, e + 4, f.end ? f.end : unsigned(f.load + f.bytes.size()));
        // The data offset is the image's size so far, so it must be taken before this file's bytes
        // are appended. With two files the first offset is 64 + 64 = 128.
        put32(out, e + 8, uint32_t(out.size()));
        std::fill(out.begin() + long(e + 16), out.begin() + long(e + 32), 0x20);
        for (size_t i = 0; i < f.name.size() && i < 16; ++i)
            out[e + 16 + i] = petscii(f.name[i]);
        out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

Bytes crt_image(const std::string& name, uint16_t hardware, uint8_t exrom, uint8_t game,
                const std::vector<ChipPacket>& packets)
{
    std::string signature = "C64 CARTRIDGE   ";
    Bytes out(signature.begin(), signature.end());
    append_be32(out, 0x40);
    append_be16(out, 0x0100);
    append_be16(out, hardware);
    out.push_back(exrom);
    out.push_back(game);
    // The fields so far take 26 bytes; zeros fill up to 0x20, where the name begins.
    out.resize(0x20, 0);
    for (size_t i = 0; i < 32; ++i)
        out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
    for (const ChipPacket& p : packets) {
        out.insert(out.end(), {'C', 'H', 'I', 'P'});
        // The packet length counts its own 16-byte header: 8192 bytes of ROM give 0x2010.
        append_be32(out, uint32_t(16 + p.bytes.size()));
        append_be16(out, 0); // ROM
        append_be16(out, p.bank);
        append_be16(out, p.address);
        append_be16(out, unsigned(p.bytes.size()));
        out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
}

size_t d64_offset(unsigned track, unsigned sector)
{
    // Sectors on the tracks before this one come first: 18/0 is sector 17 * 21 = 357, at offset
    // 0x16500.
    size_t index = 0;
    for (unsigned t = 1; t < track; ++t)
        index += sectors_on(t);
    return (index + sector) * 256;
}

Bytes d64_image(const std::vector<DiskFile>& files)
{
    Bytes disk(683 * 256, 0);
    size_t bam = d64_offset(18, 0);
    disk[bam] = 18;
    disk[bam + 1] = 1;
    disk[bam + 2] = 0x41;
    for (unsigned t = 1; t <= 35; ++t)
        disk[bam + 4 * t] = t == 18 ? 0 : uint8_t(sectors_on(t));
    std::string disk_name = "TEST DISK";
    // The padding goes in first because its range also covers the disk name and the ID bytes
    // written next.
    std::fill(disk.begin() + long(bam + 0x90), disk.begin() + long(bam + 0xAB), 0xA0);
    std::copy(disk_name.begin(), disk_name.end(), disk.begin() + long(bam + 0x90));
    disk[bam + 0xA2] = '0';
    disk[bam + 0xA3] = '1';
    disk[bam + 0xA5] = '2';
    disk[bam + 0xA6] = 'A';
    size_t dir = d64_offset(18, 1);
    // Link track 0 marks the last directory sector. One sector holds eight 32-byte entries, hence
    // the limit of the loop below.
    disk[dir + 1] = 0xFF;
    unsigned track = 1, sector = 0;
    for (size_t k = 0; k < files.size() && k < 8; ++k) {
        const DiskFile& f = files[k];
        size_t e = dir + 32 * k;
        disk[e + 2] = f.type;
        disk[e + 3] = uint8_t(track);
        disk[e + 4] = uint8_t(sector);
        std::fill(disk.begin() + long(e + 5), disk.begin() + long(e + 21), 0xA0);
        for (size_t i = 0; i < f.name.size() && i < 16; ++i)
            disk[e + 5 + i] = petscii(f.name[i]);
        unsigned blocks = 0;
        // The test on blocks gives an empty file one sector too.
        for (size_t done = 0; done < f.bytes.size() || blocks == 0;) {
            size_t s = d64_offset(track, sector);
            size_t piece = std::min<size_t>(254, f.bytes.size() - done);
            std::copy(f.bytes.begin() + long(done), f.bytes.begin() + long(done + piece), disk.begin() + long(s + 2));
            done += piece;
            ++blocks;
            // The position moves on before the link is written, so track and sector already name
            // the next block: after 1/20 comes 2/0.
            if (++sector == sectors_on(track)) {
                sector = 0;
                ++track;
            }
            if (done < f.bytes.size()) {
                disk[s] = uint8_t(track);
                disk[s + 1] = uint8_t(sector);
            } else {
                disk[s] = 0;
                // The last sector stores the index of its final used byte. A file of 300 bytes
                // takes 254 and then 46, so its second sector starts with 0, 47.
                disk[s + 1] = uint8_t(piece + 1);
            }
        }
        put16(disk, e + 30, blocks);
    }
    return disk;
}

Bytes cartridge_rom(size_t size, uint8_t mark)
{
    Bytes rom(size);
    // As 7 is odd, 256 bytes in a row hold each value once, and two different marks differ at
    // every offset.
    for (size_t i = 0; i < size; ++i)
        rom[i] = uint8_t(i * 7 + mark);
    return rom;
}
