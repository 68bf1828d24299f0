// The libFuzzer target of the control-file reader: arbitrary text as a control file.
#include "tests/fuzz/fuzz_entries.h"

// Readies the fuzzer: absolute paths, a fixed date, a fresh scratch folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    start_fuzz_target(*argc, *argv);
    return 0;
}

// One input through fuzz_control_reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_control_reader(data, size);
}
