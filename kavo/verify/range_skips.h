// Which addresses of the program the source is not meant to hold: skip
// ranges, ranges of unknown type and everything from the first end range on.
#pragma once

#include <cstdint>
#include <vector>

// The addresses that no written range of range_table covers: bit a % 64 of word a / 64.
std::vector<uint64_t> skipped_addresses();
// The start of the first written range, or fallback when there is none.
uint16_t first_written_address(uint16_t fallback);
