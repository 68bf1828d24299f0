// PC64 files (.p00, .s00 and the like): an 8-byte signature, the file's
// 16-character PETSCII name, the record size of a REL file, then the file
// itself with its load address.
#include "kavo/container/cbm_name.h"
#include "kavo/container/container_bytes.h"

namespace {

constexpr size_t header_size = 26;
constexpr size_t name_offset = 8;

} // namespace

bool read_pc64(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result)
{
    result.kind = ContainerKind::pc64;
    result.platform = ContainerPlatform::c64;
    if (!holds(bytes, 0, header_size))
        return fail_unreadable(result, "the PC64 header is cut short");
    std::string name = cbm_name_text(bytes.data + name_offset, cbm_name_length);
    size_t length = bytes.size - header_size;
    if (request.list) {
        result.listing = cbm_listing_line(unsigned((length + 253) / 254), name, 0x82) + "\n";
        result.description = "PC64 file";
        return true;
    }
    if (!request.file_name.empty() && !cbm_name_matches(bytes.data + name_offset, cbm_name_length, request.file_name))
        return fail_no_program(result, format_text("the PC64 file holds \"%s\", which does not match \"%s\" (--list "
                                                   "shows it)",
                                                   name.c_str(), request.file_name.c_str()));
    result.program_name = name;
    result.description = format_text("PC64 file: \"%s\" (%zu bytes)", name.c_str(), length);
    if (length < 3)
        return fail_no_program(result, "the PC64 file holds no load address and bytes");
    return place_program(result, le16(bytes, header_size), bytes.data + header_size + 2, length - 2);
}
