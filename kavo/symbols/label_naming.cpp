// Placeholder until label naming is written.
#include "kavo/symbols/label_naming.h"

void write_equates(FILE*) {}
void reset_label_naming() {}
