// The libFuzzer target of the verifying assembler: a source and its equates
// file in any of the six syntaxes, assembled in every way --verify uses.
#include "tests/fuzz/fuzz_entries.h"

// Readies the fuzzer: absolute paths, a fixed date, a fresh scratch folder.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    start_fuzz_target(*argc, *argv);
    return 0;
}

// One input through fuzz_verifier.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_verifier(data, size);
}
