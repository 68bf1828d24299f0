// The libFuzzer target of the D64, D71 and D81 reader: a request byte, the
// geometry byte and the sectors that hold anything.
#include "tests/fuzz/fuzz_containers.h"

// One input through the disk reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_cbm_disk(data, size);
}
