// Helpers of the analysis tests: a fresh temporary directory to work in, file
// contents as text, and running a program with its output captured.
#pragma once

#include <string>
#include <vector>

// Creates a fresh temporary directory and makes it the current one; the
// destructor returns to the previous directory and removes it with its files.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string previous;
};

// The whole content of a file, or "<missing>" when it cannot be opened.
std::string read_file(const std::string& name);
// Writes bytes to a file; false when that fails.
bool write_file(const std::string& name, const std::vector<unsigned char>& bytes);
// True when something of that name exists.
bool file_exists(const std::string& name);

// What a finished program left behind.
struct RunResult {
    int exit_code = -1;  // -1 when it did not end normally
    std::string out;
    std::string err;
};

// Runs program with args in directory dir, standard output and error captured.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir);
// The full path of a program found on PATH, or "" when there is none.
std::string find_on_path(const char* program);
