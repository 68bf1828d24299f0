// The libFuzzer target of a whole kavo run: options, program, control file and
// symbol file from one input, every output written into a scratch folder.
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

// One input through fuzz_whole_run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_whole_run(data, size); }
