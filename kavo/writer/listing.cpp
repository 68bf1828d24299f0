// Listing comments, built in the line record like the rest of the line.
#include "kavo/writer/listing.h"

#include "kavo/model/tables.h"

void append_listing(LineRecord& line, uint16_t address, uint32_t count)
{
    do
        append_char(line, ' ');
    while (line.length < listing_column);
    line.listing_begin = uint16_t(line.length);
    append_text(line, "; $");
    append_hex_word(line, address);
    append_char(line, ' ');
    uint32_t shown = count < listing_byte_limit ? count : listing_byte_limit;
    for (uint32_t i = 0; i < shown; ++i) {
        append_char(line, ' ');
        append_hex_byte(line, memory[uint16_t(address + i)]);
    }
    if (shown < count)
        append_text(line, " ...");
}
