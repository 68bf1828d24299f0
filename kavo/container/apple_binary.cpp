// Apple II programs: AppleSingle files (big-endian entries: the data fork,
// the real name, the ProDOS file information whose auxiliary type is the load
// address) and DOS 3.3 binaries (load address and length before the bytes).
#include "kavo/container/container_bytes.h"

namespace {

constexpr size_t apple_single_header = 26;
constexpr size_t apple_single_entry = 12;
constexpr uint32_t data_fork = 1;
constexpr uint32_t real_name = 3;
constexpr uint32_t prodos_info = 11;

// A name as the host may show it: printable ASCII, anything else as "?".
std::string printable(const uint8_t* text, size_t length)
{
    std::string name;
    for (size_t i = 0; i < length; ++i)
        name += text[i] >= 0x20 && text[i] < 0x7F ? char(text[i]) : '?';
    return name;
}

} // namespace

bool read_apple_single(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result)
{
    result.kind = ContainerKind::apple_single;
    result.platform = ContainerPlatform::apple2;
    if (!holds(bytes, 0, apple_single_header))
        return fail_unreadable(result, "the AppleSingle header is cut short");
    unsigned count = be16(bytes, 24);
    if (!holds(bytes, apple_single_header, size_t(count) * apple_single_entry))
        return fail_unreadable(result, format_text("the table of %u entries runs past the end of the file", count));
    size_t fork_offset = 0, fork_length = 0;
    bool have_fork = false;
    int load = -1;
    std::string name;
    for (unsigned i = 0; i < count; ++i) {
        size_t e = apple_single_header + size_t(i) * apple_single_entry;
        uint32_t id = be32(bytes, e);
        size_t offset = be32(bytes, e + 4), length = be32(bytes, e + 8);
        if (!holds(bytes, offset, length))
            return fail_unreadable(result, format_text("entry %u (id %u) runs past the end of the file", i + 1, id));
        if (id == data_fork) {
            have_fork = true;
            fork_offset = offset;
            fork_length = length;
        } else if (id == real_name) {
            name = printable(bytes.data + offset, length);
        } else if (id == prodos_info && length >= 8) {
            load = be16(bytes, offset + 6); // the low half of the auxiliary type
        }
    }
    std::string file = "AppleSingle file" + (name.empty() ? std::string() : ": \"" + name + "\"");
    if (request.list) {
        result.description = file;
        result.listing = format_text("data fork: %zu bytes", fork_length);
        result.listing += load >= 0 ? format_text(", load address $%04x\n", unsigned(load)) : "\n";
        return true;
    }
    if (!have_fork || fork_length == 0)
        return fail_no_program(result, "the AppleSingle file has no data fork");
    if (load < 0)
        return fail_no_program(result, "the AppleSingle file gives no load address (no ProDOS file information)");
    result.program_name = name;
    result.description = file + format_text(" (%zu bytes at $%04x)", fork_length, unsigned(load));
    return place_program(result, uint16_t(load), bytes.data + fork_offset, fork_length);
}

bool looks_like_dos33_binary(const Bytes& bytes)
{
    return holds(bytes, 0, 5) && size_t(le16(bytes, 2)) + 4 == bytes.size;
}

bool read_dos33_binary(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result)
{
    result.kind = ContainerKind::dos33_binary;
    result.platform = ContainerPlatform::apple2;
    if (!holds(bytes, 0, 4))
        return fail_unreadable(result, "the DOS 3.3 header is cut short");
    uint16_t load = le16(bytes, 0);
    size_t length = le16(bytes, 2);
    if (!holds(bytes, 4, length))
        return fail_unreadable(result, format_text("the header claims %zu bytes, the file holds %zu", length,
                                                   bytes.size - 4));
    result.description = format_text("DOS 3.3 binary: %zu bytes at $%04x", length, load);
    if (request.list) {
        result.listing = result.description + "\n";
        return true;
    }
    return place_program(result, load, bytes.data + 4, length);
}
