// The libFuzzer target of the symbol-file reader and its line splitter: arbitrary text.
#include "tests/fuzz/fuzz_entries.h"

// Readies the fuzzer: absolute paths, a fixed date, a fresh scratch folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    start_fuzz_target(*argc, *argv);
    return 0;
}

// One input through fuzz_symbol_reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_symbol_reader(data, size);
}
