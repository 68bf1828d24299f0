// Which addresses of the program the source is not meant to hold: skip
// ranges, ranges of unknown type and everything from the first end range on.
#pragma once

#include <cstdint>
#include <vector>

// 65536 flags, 1 at every address that no written range of range_table covers.
std::vector<uint8_t> skipped_addresses();
// The start of the first written range, or fallback when there is none.
uint16_t first_written_address(uint16_t fallback);
