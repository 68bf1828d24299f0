// Placeholder until the tracers are written.
#include "kavo/analysis/tracer.h"

int trace_assume_data(uint16_t, uint32_t, uint16_t) { return 0; }
int trace_assume_code(uint16_t, uint32_t, uint16_t) { return 0; }
int ends_flow(uint16_t, uint16_t, uint16_t) { return 0; }
