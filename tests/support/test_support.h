// Helpers shared by the kavo tests: fresh temporary directories, whole files
// read and written, and a program run in a directory with its output captured.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Whether a TempDir becomes the current directory while it lives.
enum class Enter { no, yes };

// A fresh directory under the system's temporary directory (path is empty
// when it could not be made), removed with everything in it at the end; an
// entered one is the current directory until then.
struct TempDir {
    explicit TempDir(Enter enter = Enter::no);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The full path of a file in the directory.
    std::string file(const std::string& name) const;
    // Writes bytes to a file in the directory and returns its full path.
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    // Writes text to a file in the directory and returns its full path.
    std::string write_text(const std::string& name, const std::string& text) const;
    // Goes back to the previous directory if entered and removes the directory; false when that fails.
    bool remove();

    std::filesystem::path path;
    std::filesystem::path previous; // the current directory before an entered one
};

// Exit code by which CTest counts a test binary as skipped (SKIP_RETURN_CODE).
constexpr int skip_exit_code = 77;
// Prints why (the tool and the package to install) on standard output and
// ends the test binary as skipped.
[[noreturn]] void skip_test_binary(const std::string& why);

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::string& path);
// Writes text to a file, replacing it; false when that fails.
bool write_file(const std::string& path, const std::string& text);
// Writes bytes to a file, replacing it; false when that fails.
bool write_file(const std::string& path, const std::vector<unsigned char>& bytes);
// True when something of that name exists.
bool file_exists(const std::string& path);

// What a finished program left behind.
struct RunResult {
    int exit_code = -1; // -1 when it did not end normally or could not be started
    std::string out;
    std::string err;
};

// Runs program (a path, no shell) with args in directory dir, standard input
// from /dev/null and the "NAME=value" settings of environment added to its
// own. Standard output and error are captured; standard output goes to
// stdout_file instead when one is named, and out then stays empty.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const std::vector<std::string>& environment = {},
                      const std::string& stdout_file = "");
// The full path of a program found on PATH, or "" when there is none.
std::string find_on_path(const std::string& program);

// Everything write puts on the stream it is given.
std::string capture_stream(const std::function<void(FILE*)>& write);

// kavo's usage text, as it stands on standard error after a bad command line.
extern const char kavo_usage_text[];
