// T64 tape images: a 64-byte header with the tape's name, 32-byte directory
// entries with load address, end address and the offset of the bytes in the
// file. Many tapes carry a wrong end address, so a file's length is the
// smaller of what its addresses and the file itself allow.
#include <cstring>
#include <vector>

#include "kavo/container/cbm_name.h"
#include "kavo/container/container_bytes.h"

namespace {

constexpr size_t header_size = 64;
constexpr size_t entry_size = 32;
constexpr uint8_t normal_file = 1;

// One used directory entry.
struct TapeEntry {
    unsigned number;  // counted from 1, as the directory stands
    uint8_t file_type; // 1541 type byte, PRG when the tape gives none
    uint16_t start;
    size_t offset, length;
    std::string name;
};

// A tape's name or a file's name: PETSCII padded with spaces.
std::string padded_name(const uint8_t* name, size_t length)
{
    std::string text = cbm_name_text(name, length);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

bool read_t64(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result)
{
    result.kind = ContainerKind::t64;
    result.platform = ContainerPlatform::c64;
    if (!holds(bytes, 0, header_size))
        return fail_unreadable(result, "the tape's header is cut short");
    unsigned slots = le16(bytes, 34);
    if (slots == 0)
        slots = 1; // some writers leave the count 0 for one entry
    if (!holds(bytes, header_size, size_t(slots) * entry_size))
        return fail_unreadable(result,
                               format_text("the tape's directory of %u entries runs past the end of the file", slots));
    std::vector<TapeEntry> entries;
    for (unsigned i = 0; i < slots; ++i) {
        size_t e = header_size + size_t(i) * entry_size;
        if (bytes.data[e] == 0)
            continue;
        TapeEntry entry;
        entry.number = i + 1;
        entry.file_type = (bytes.data[e + 1] & 0x80) ? bytes.data[e + 1] : 0x82;
        entry.start = le16(bytes, e + 2);
        uint32_t end = le16(bytes, e + 4);
        entry.offset = le32(bytes, e + 8);
        entry.name = padded_name(bytes.data + e + 16, cbm_name_length);
        if (entry.offset > bytes.size)
            return fail_unreadable(result, format_text("entry %u of the tape starts past the end of the file",
                                                       entry.number));
        if (end == 0)
            end = 0x10000;
        size_t claimed = end > entry.start ? end - entry.start : 0;
        size_t there = bytes.size - entry.offset;
        entry.length = claimed != 0 && claimed <= there ? claimed : there;
        if (bytes.data[e] == normal_file || bytes.data[e] == 2 || request.list)
            entries.push_back(entry);
    }
    std::string tape = "Tape image: \"" + padded_name(bytes.data + 40, 24) + "\"";

    if (request.list) {
        result.listing = "0 \"" + padded_name(bytes.data + 40, 24) + "\"\n";
        for (const TapeEntry& e : entries)
            result.listing += cbm_listing_line(unsigned((e.length + 253) / 254), e.name, e.file_type) + "\n";
        result.description = tape;
        return true;
    }
    const TapeEntry* chosen = nullptr;
    for (const TapeEntry& e : entries) {
        // The tape pads its names with spaces, the 1541's matching stops at $A0.
        uint8_t name[cbm_name_length];
        std::memcpy(name, bytes.data + header_size + size_t(e.number - 1) * entry_size + 16, cbm_name_length);
        for (size_t i = cbm_name_length; i > 0 && name[i - 1] == 0x20; --i)
            name[i - 1] = 0xA0;
        if (cbm_entry_wanted(e.file_type, name, request.file_name)) {
            chosen = &e;
            break;
        }
    }
    if (!chosen) {
        if (request.file_name.empty())
            return fail_no_program(result, "the tape holds no program file (--list shows its directory)");
        return fail_no_program(result, format_text("no file on the tape matches \"%s\" (--list shows its directory)",
                                                   request.file_name.c_str()));
    }
    result.program_name = chosen->name;
    result.description = format_text("%s; file \"%s\" (%s, %zu bytes at $%04x)", tape.c_str(), chosen->name.c_str(),
                                     cbm_type_name(chosen->file_type), chosen->length, chosen->start);
    return place_program(result, chosen->start, bytes.data + chosen->offset, chosen->length);
}
