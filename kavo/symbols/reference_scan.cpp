// Placeholder until the reference scan is written.
#include "kavo/symbols/reference_scan.h"

void scan_references() {}
