// Placeholder until the writer is written.
#include "kavo/control/control_writer.h"

int write_control_file(const char*) { return 0; }
