// The listing comment of --listing: the address and the bytes of a source
// line at the end of the line, in one column for every line.
#pragma once

#include <cstdint>

#include "kavo/writer/line_record.h"

// Column of the ";" that starts a listing comment (counting from 0).
constexpr size_t listing_column = 60;
// Bytes shown in one listing comment; more are shown as " ...".
constexpr uint32_t listing_byte_limit = 8;

// Appends "; $0812  a9 00" for count bytes from address, padded to listing_column.
void append_listing(LineRecord& line, uint16_t address, uint32_t count);
