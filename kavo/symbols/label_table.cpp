// Placeholder until the label table is written.
#include "kavo/symbols/label_table.h"

int read_symbol_file(const char*) { return 0; }
void reset_label_table() {}
