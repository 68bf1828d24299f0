// The libFuzzer target of the CRT cartridge reader: a request byte and the file's bytes.
#include "tests/fuzz/fuzz_containers.h"

// One input through the reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_container(ContainerKind::crt, data, size);
}
