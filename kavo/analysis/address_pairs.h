// The immediate loads that carry the two halves of one address: found in the
// code ranges of an analysis, for the default control file and the source.
#pragma once

#include <cstdint>

// Finds in the code ranges of range_table the pairs of immediate loads that
// form an address inside load..end-1 or one that known_name (may be null)
// says has a name, and adds them to address_pair_table.
void find_address_pairs(uint16_t load, uint32_t end, bool (*known_name)(uint16_t address));
