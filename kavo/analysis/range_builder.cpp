// Placeholder until range building is written.
#include "kavo/analysis/range_builder.h"

void build_ranges(uint16_t, uint32_t) {}
