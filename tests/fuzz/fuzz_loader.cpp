// The libFuzzer target of the program loader: arbitrary file names and file bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_entries.h"

// Makes the fuzzer's paths absolute and moves into a fresh scratch folder,
// removed again when the fuzzer ends.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    make_fuzzer_paths_absolute(*argc, *argv);
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    if (!enter_scratch_folder()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        std::abort();
    }
    std::atexit(leave_scratch_folder);
    return 0;
}

// One input through fuzz_loader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_loader(data, size); }
