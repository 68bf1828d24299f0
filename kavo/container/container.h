// The files that 6502 programs come in (disk images, tapes, PC64 files,
// cartridges, console ROMs, DOS binaries): what a reader takes and what it
// hands back, and the dispatcher that recognises a format by its contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The container formats kavo reads.
enum class ContainerKind : uint8_t {
    none,         // a plain program file
    cbm_disk,     // D64, D71, D81
    t64,          // tape image
    pc64,         // .p00 and the like
    crt,          // cartridge
    ines,         // iNES and NES 2.0 ROM
    atari_binary, // Atari DOS binary (.xex, .com)
    apple_single, // AppleSingle
    dos33_binary, // Apple DOS 3.3 binary: address and length before the bytes
};

// The machine a container was made for; strong evidence for the platform.
enum class ContainerPlatform : uint8_t { none, c64, atari, apple2, nes };

// Exit codes of a container that cannot be used.
constexpr int container_unreadable = 2; // damaged: truncated, a loop, out of bounds
constexpr int container_no_program = 3; // sound, but without the program asked for

// Largest container file kavo reads, in bytes (16 MiB: the largest disk images
// and ROMs fit many times over).
constexpr size_t container_size_limit = size_t(16) << 20;

// What the user asked of the container: the options --file, --bank, --segment, --list.
struct ContainerRequest {
    std::string file_name; // --file=NAME: the file in a disk image or tape, 1541 patterns; "" for the first PRG
    int bank = -1;         // --bank=N; -1 when not given
    int segment = -1;      // --segment=N; -1 when not given
    bool list = false;     // --list: only the directory or the banks, in listing
};

// What a reader found: the program placed in the address space, or why not.
struct ContainerResult {
    ContainerKind kind = ContainerKind::none;
    ContainerPlatform platform = ContainerPlatform::none;
    int exit_code = 0;         // 0, container_unreadable or container_no_program
    std::string error;         // the reason when exit_code is not 0
    std::string description;   // what was found, one line without its end
    std::string listing;       // with list: the directory, the banks or the segments, lines with "\n"
    std::string program_name;  // the program's name in the container (ASCII), "" when it has none
    uint16_t load = 0;         // address of image[0]
    std::vector<uint8_t> image; // the program bytes from load on; load + size never passes $10000
    int start = -1;            // where execution starts; -1 for the load address
    std::vector<uint16_t> entry_points; // further addresses that execution reaches (vectors, INITAD)
};

// The format of a file from its bytes; the name (its extension) only breaks
// ties. ContainerKind::none for a plain program file.
ContainerKind detect_container(const uint8_t* data, size_t size, const char* file_name);
// Reads the container of the kind detect_container gave; the result holds the
// program or the error.
ContainerResult read_container(ContainerKind kind, const uint8_t* data, size_t size,
                               const ContainerRequest& request);
// What the format is called in messages ("CRT cartridge"), "" for none.
const char* container_kind_name(ContainerKind kind);
// The name of a platform as the --platform option spells it ("c64"), "" for none.
const char* container_platform_name(ContainerPlatform platform);
// The program's name made safe as an output base name: lower case letters,
// digits, "-" and "_", runs of anything else one "_", none at either end, at
// most 64 characters; "" when nothing is left.
std::string safe_base_name(const std::string& name);
