// Bounded reading of a container's bytes and the small helpers every reader
// shares: words of either byte order, errors into the result, the placing of
// a program's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kavo/container/container.h"

// A container's bytes; every read checks the bounds.
struct Bytes {
    const uint8_t* data;
    size_t size;
};

// True when count bytes from offset lie inside bytes.
inline bool holds(const Bytes& bytes, size_t offset, size_t count)
{
    return offset <= bytes.size && count <= bytes.size - offset;
}

// The little-endian word at offset (the caller checked the bounds).
inline uint16_t le16(const Bytes& bytes, size_t offset)
{
    return uint16_t(bytes.data[offset] | (bytes.data[offset + 1] << 8));
}

// The big-endian word at offset (the caller checked the bounds).
inline uint16_t be16(const Bytes& bytes, size_t offset)
{
    return uint16_t((bytes.data[offset] << 8) | bytes.data[offset + 1]);
}

// The big-endian 32-bit number at offset (the caller checked the bounds).
inline uint32_t be32(const Bytes& bytes, size_t offset)
{
    return (uint32_t(be16(bytes, offset)) << 16) | be16(bytes, offset + 2);
}

// The little-endian 32-bit number at offset (the caller checked the bounds).
inline uint32_t le32(const Bytes& bytes, size_t offset)
{
    return uint32_t(le16(bytes, offset)) | (uint32_t(le16(bytes, offset + 2)) << 16);
}

// Sets the error of a damaged container (exit code 2); returns false for the caller to return.
bool fail_unreadable(ContainerResult& result, const std::string& why);
// Sets the error of a container without the program asked for (exit code 3); returns false.
bool fail_no_program(ContainerResult& result, const std::string& why);
// Places count bytes from data at load: refuses (exit code 3) what would run
// past $FFFF or is empty; true when placed.
bool place_program(ContainerResult& result, uint16_t load, const uint8_t* data, size_t count);
// One piece of a program that comes in several (segments, CHIP packets).
struct Piece {
    uint16_t address;
    const uint8_t* data;
    size_t length;
    unsigned number; // as the container's listing counts it
};

// Places the pieces in one image from the lowest address to the end of the
// highest piece, zeros between them; refuses (exit code 3) what would run
// past $FFFF. The caller has refused overlaps.
bool place_pieces(ContainerResult& result, const std::vector<Piece>& pieces);
// The index of a piece that overlaps an earlier one, with the earlier one's
// index in first; -1 when none overlap.
int overlapping_piece(const std::vector<Piece>& pieces, size_t& first);
// "; zeros in the gaps $1000-$1fff, ..." for the gaps between pieces, "" when there are none.
std::string gaps_text(const std::vector<Piece>& pieces);
// Text made with a printf format.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The readers, one per format; each fills result and returns false on an error.
bool read_cbm_disk(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result);
bool read_t64(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result);
bool read_pc64(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result);
bool read_crt(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result);
bool read_ines(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result);
bool read_atari_binary(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result);
bool read_apple_single(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result);
bool read_dos33_binary(const Bytes& bytes, const ContainerRequest& request, ContainerResult& result);

// The recognisers behind detect_container, one per format that has no plain signature.
// True when size and layout are those of a D64, D71 or D81 image.
bool looks_like_cbm_disk(const Bytes& bytes);
// True when the bytes are a DOS 3.3 binary: its length word matches the file.
bool looks_like_dos33_binary(const Bytes& bytes);
// True when the bytes are an Atari DOS binary: $FFFF and a first segment header.
bool looks_like_atari_binary(const Bytes& bytes);
