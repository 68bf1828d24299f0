// Placeholder until the reader is written.
#include "kavo/control/control_reader.h"

uint32_t read_control_file(FILE*) { return 0; }
int lookup_range_type(const char*) { return -1; }
const char* range_text(uint32_t) { return ""; }
void reset_control_tables() {}
void init_call_tables() {}
