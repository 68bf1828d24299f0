// The libFuzzer target of a whole kavo run: options, program, control file and
// symbol file from one input, every output written into a scratch folder.
#include "tests/fuzz/fuzz_entries.h"

// Readies the fuzzer: absolute paths, a fixed date, a fresh scratch folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    start_fuzz_target(*argc, *argv);
    return 0;
}

// One input through fuzz_whole_run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_whole_run(data, size);
}
