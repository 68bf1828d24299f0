// Placeholder until the source writer is written.
#include "kavo/writer/source_writer.h"

int write_source(const char*) { return 0; }
void reset_writer_state() {}
