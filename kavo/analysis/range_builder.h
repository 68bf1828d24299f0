// Alternating code and data ranges cut from the analysis map.
#pragma once

#include <cstdint>

// Fills range_table from code_map over load..end-1 (end may be 65536), the "end" record counted.
void build_ranges(uint16_t load, uint32_t end);
// Cuts the stretches of known_data inside load..end-1 out of the ranges that
// build_ranges made, each a range of its own type; the rest keep their types.
void place_known_data(uint16_t load, uint32_t end);
