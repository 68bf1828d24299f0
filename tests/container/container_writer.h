// Containers made by the tests from the formats' documented layouts: T64 tape
// images and CRT cartridges, which no Debian tool writes, and small 1541 disk
// images whose chains the tests can damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One file of a tape: its name, load address, bytes and end address (0: load + size).
struct TapeFile {
    std::string name;
    uint16_t load;
    Bytes bytes;
    uint16_t end = 0;
    uint8_t file_type = 0x82;
};

// A T64 image: the 64-byte header, one 32-byte entry per file, the files' bytes.
Bytes t64_image(const std::string& tape_name, const std::vector<TapeFile>& files);

// One CHIP packet of a cartridge.
struct ChipPacket {
    uint16_t bank;
    uint16_t address;
    Bytes bytes;
};

// A CRT file: the 64-byte header with hardware type and the EXROM and GAME lines, then the packets.
Bytes crt_image(const std::string& name, uint16_t hardware, uint8_t exrom, uint8_t game,
                const std::vector<ChipPacket>& packets);

// A 35-track D64 image named "TEST DISK" whose directory (at 18/1) lists the
// files, each stored from track 1 on in consecutive sectors.
struct DiskFile {
    std::string name; // ASCII, stored as PETSCII capitals
    Bytes bytes;      // load address first
    uint8_t type = 0x82;
};
Bytes d64_image(const std::vector<DiskFile>& files);
// The offset of track/sector in a 35-track D64 image.
size_t d64_offset(unsigned track, unsigned sector);

// A program at $c000 of 8 KiB for cartridges: code at its start, the rest
// counting bytes, each byte also telling the piece it belongs to.
Bytes cartridge_rom(size_t size, uint8_t mark);
