// The dispatcher: a container's format recognised by its signature, size and
// structure (the extension only where two readings remain), handed to its
// reader; and the helpers every reader shares.
#include "kavo/container/container.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "kavo/container/container_bytes.h"

namespace {

// True when the bytes begin with the signature of length bytes.
bool starts_with(const Bytes& bytes, const char* signature, size_t length)
{
    // The bounds test comes first, so memcmp never reads past a short file. The length is passed
    // in because some signatures contain zero bytes, at which strlen would stop.
    return holds(bytes, 0, length) && std::memcmp(bytes.data, signature, length) == 0;
}

// True when a T64 signature stands at the start: "C64" and the word "tape" within the first 32 bytes.
bool has_tape_signature(const Bytes& bytes)
{
    // Asking for 32 bytes here also covers the loop below, which therefore needs no check of its
    // own.
    if (!starts_with(bytes, "C64", 3) || !holds(bytes, 0, 32))
        return false;
    // The last position tried is 28, where the four letters still end within the 32 bytes. Case is
    // ignored, so "TAPE" and "tape" both count.
    for (size_t i = 3; i + 4 <= 32; ++i)
        if (strncasecmp(reinterpret_cast<const char*>(bytes.data + i), "tape", 4) == 0)
            return true;
    return false;
}

// The extension of a file name, from its last "." on, or "".
const char* extension_of(const char* file_name)
{
    const char* dot = file_name ? std::strrchr(file_name, '.') : nullptr;
    // A separator after the last dot means that the dot belongs to a directory: "disks.d64/game"
    // has no extension. The result points into file_name, or to a literal, and is not to be freed.
    return dot && !std::strpbrk(dot, "/\\:") ? dot : "";
}

} // namespace

// The first test that matches decides, so the order matters: exact signatures come before the
// tests of size and structure, which different formats could satisfy by chance.
ContainerKind detect_container(const uint8_t* data, size_t size, const char* file_name)
{
    Bytes bytes{data, size};
    // This has to come before the tape test. A PC64 file also begins with "C64", and its name lies
    // within the first 32 bytes, so a program called "TAPE" would otherwise be taken for a T64
    // image.
    if (starts_with(bytes, "C64File\0", 8))
        return ContainerKind::pc64;
    if (has_tape_signature(bytes))
        return ContainerKind::t64;
    if (starts_with(bytes, "C64 CARTRIDGE   ", 16))
        return ContainerKind::crt;
    if (starts_with(bytes, "NES\x1A", 4))
        return ContainerKind::ines;
    if (starts_with(bytes, "\x00\x05\x16\x00", 4))
        return ContainerKind::apple_single;
    // A disk image is told by its size; one cut short by its extension, so
    // that its reader can say what is wrong.
    const char* extension = extension_of(file_name);
    if (looks_like_cbm_disk(bytes) || strcasecmp(extension, ".d64") == 0 || strcasecmp(extension, ".d71") == 0 ||
        strcasecmp(extension, ".d81") == 0)
        return ContainerKind::cbm_disk;
    if (looks_like_atari_binary(bytes))
        return ContainerKind::atari_binary;
    // A load-address file can happen to have its first two bytes equal to its
    // length: the C64's own extension keeps it a plain program.
    if (looks_like_dos33_binary(bytes) && strcasecmp(extension, ".prg") != 0)
        return ContainerKind::dos33_binary;
    return ContainerKind::none;
}

ContainerResult read_container(ContainerKind kind, const uint8_t* data, size_t size,
                               const ContainerRequest& request)
{
    // Starts from the defaults, exit code 0 and no start address. The bool that a reader returns
    // is dropped below; the caller learns of a failure from exit_code and error.
    ContainerResult result;
    Bytes bytes{data, size};
    switch (kind) {
    case ContainerKind::cbm_disk:
        read_cbm_disk(bytes, request, result);
        break;
    case ContainerKind::t64:
        read_t64(bytes, request, result);
        break;
    case ContainerKind::pc64:
        read_pc64(bytes, request, result);
        break;
    case ContainerKind::crt:
        read_crt(bytes, request, result);
        break;
    case ContainerKind::ines:
        read_ines(bytes, request, result);
        break;
    case ContainerKind::atari_binary:
        read_atari_binary(bytes, request, result);
        break;
    case ContainerKind::apple_single:
        read_apple_single(bytes, request, result);
        break;
    case ContainerKind::dos33_binary:
        read_dos33_binary(bytes, request, result);
        break;
    case ContainerKind::none:
        // A plain program has no reader, so asking for one ends with exit code 3.
        fail_no_program(result, "no container");
        break;
    }
    return result;
}

const char* container_kind_name(ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::cbm_disk:
        return "disk image";
    case ContainerKind::t64:
        return "T64 tape image";
    case ContainerKind::pc64:
        return "PC64 file";
    case ContainerKind::crt:
        return "CRT cartridge";
    case ContainerKind::ines:
        return "iNES header";
    case ContainerKind::atari_binary:
        return "Atari DOS binary";
    case ContainerKind::apple_single:
        return "AppleSingle file";
    case ContainerKind::dos33_binary:
        return "DOS 3.3 binary";
    case ContainerKind::none:
        break;
    }
    return "";
}

const char* container_platform_name(ContainerPlatform platform)
{
    switch (platform) {
    case ContainerPlatform::c64:
        return "c64";
    case ContainerPlatform::atari:
        return "atari";
    case ContainerPlatform::apple2:
        return "apple2";
    case ContainerPlatform::nes:
        return "nes";
    case ContainerPlatform::none:
        break;
    }
    return "";
}

// Builds the name one character at a time. For example "-My  Game!" gives "my_game": the leading
// "-" is dropped, the two spaces become one "_", and the "_" made from "!" is trimmed at the end.
std::string safe_base_name(const std::string& name)
{
    constexpr size_t longest = 64;
    std::string safe;
    for (char c : name) {
        bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
            kept = true;
        }
        if (kept && !(safe.empty() && (c == '-' || c == '_'))) // no name that reads as an option
            safe += c;
        else if (!safe.empty() && safe.back() != '_')
            safe += '_';
        // Each pass adds at most one character, so testing for equality cannot miss the limit.
        if (safe.size() == longest)
            break;
    }
    // A name that ends in replaced characters, or is cut at the limit just after one, leaves a "_"
    // here.
    while (!safe.empty() && safe.back() == '_')
        safe.pop_back();
    return safe;
}

bool place_pieces(ContainerResult& result, const std::vector<Piece>& pieces)
{
    if (pieces.empty())
        return fail_no_program(result, "the program is empty");
    // low starts above every 16-bit address, so the first piece always replaces it. high is the
    // address after the last byte: pieces of $2000 bytes at $8000 and $E000 give low $8000, high
    // $10000 and an image of $8000 bytes.
    uint32_t low = 0x10000, high = 0;
    for (const Piece& p : pieces) {
        low = std::min<uint32_t>(low, p.address);
        // The sum is made in 32 bits; in 16 bits an end of $10000 would wrap to 0 and slip past
        // the check below.
        high = std::max<uint32_t>(high, p.address + uint32_t(p.length));
    }
    if (high > 0x10000)
        return fail_no_program(result, "the program would run past $ffff");
    result.load = uint16_t(low);
    // The image is filled with zeros first, which is what the gaps keep. Where pieces overlapped,
    // the later one in the list would silently win.
    result.image.assign(high - low, 0);
    for (const Piece& p : pieces)
        std::copy(p.data, p.data + p.length, result.image.begin() + (p.address - low));
    return true;
}

int overlapping_piece(const std::vector<Piece>& pieces, size_t& first)
{
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const Piece& a = pieces[i];
            const Piece& b = pieces[j];
            // The ends are exclusive, so a piece of $2000 bytes at $8000 and another at $A000
            // touch without overlapping.
            if (a.address < b.address + b.length && b.address < a.address + a.length) {
                first = i;
                return int(j);
            }
        }
    return -1;
}

std::string gaps_text(const std::vector<Piece>& pieces)
{
    // Sorts a copy, since the caller's order must stay as it is. Comparing only neighbours is
    // enough as long as no pieces overlap.
    std::vector<Piece> sorted = pieces;
    std::sort(sorted.begin(), sorted.end(), [](const Piece& a, const Piece& b) { return a.address < b.address; });
    std::string text;
    for (size_t i = 1; i < sorted.size(); ++i) {
        uint32_t end = sorted[i - 1].address + uint32_t(sorted[i - 1].length);
        // A piece of $1000 bytes at $8000 followed by one at $A000 gives "$9000-$9fff"; pieces
        // that touch give nothing.
        if (end < sorted[i].address)
            text += format_text("%s$%04x-$%04x", text.empty() ? "" : ", ", end, sorted[i].address - 1);
    }
    return text.empty() ? text : "; zeros in the gaps " + text;
}

// Only the exit code and the error change; whatever a reader has already filled in, such as the
// kind or description, stays.
bool fail_unreadable(ContainerResult& result, const std::string& why)
{
    result.exit_code = container_unreadable;
    result.error = why;
    return false;
}

bool fail_no_program(ContainerResult& result, const std::string& why)
{
    result.exit_code = container_no_program;
    result.error = why;
    return false;
}

bool place_program(ContainerResult& result, uint16_t load, const uint8_t* data, size_t count)
{
    if (count == 0)
        return fail_no_program(result, "the program is empty");
    // A program may end exactly at $FFFF: $1000 bytes at $F000 fit, one more is refused.
    if (load + count > 0x10000)
        return fail_no_program(result, format_text("a program of %zu byte(s) at $%04x would run past $ffff", count,
                                                   load));
    result.load = load;
    // The bytes are copied, so the result stays valid after the file's buffer is gone.
    result.image.assign(data, data + count);
    return true;
}

std::string format_text(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 511 characters and still ends in a zero, so a long name shortens the
    // message and cannot overrun the buffer.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}
