// One timed run of a program for the benchmarks: wall-clock and CPU time and
// peak memory of the whole process, its output thrown away.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// One sample of a finished run.
struct Sample {
    double wall_ms;
    double cpu_ms; // user and system time of the process
    long peak_kib;
    bool failed; // not ended normally with exit code 0
};

// Runs argv (a path or a name on the search path) in dir once, standard output and errors to /dev/null.
Sample run_sample(const std::vector<std::string>& argv, const std::filesystem::path& dir);
