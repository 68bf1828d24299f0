// Code tracing from the start address: decides which bytes of the program are
// code, assuming all data ("-d") or all code ("-c").
#pragma once

#include <cstdint>

// "-d": marks every legal instruction met on the two sweeps; 0, or -1 when the start is refused.
int trace_assume_data(uint16_t load, uint32_t end, uint16_t start);
// "-c": clears what follows the last flow-ending instruction of each run; 0, or -1 when refused.
int trace_assume_code(uint16_t load, uint32_t end, uint16_t start);
