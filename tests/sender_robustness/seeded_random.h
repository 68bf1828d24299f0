// The seeded numbers of the robustness runs: splitmix64, so that a seed names
// one run exactly, on any machine.
#pragma once

#include <cstdint>

// The next number of the sequence that state stands in.
inline uint64_t seeded_random(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
