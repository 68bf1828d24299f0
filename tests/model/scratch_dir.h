// A fresh temporary directory per test, with helpers to write fixture files
// into it; removed again with everything in it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct ScratchDir {
    std::filesystem::path path;

    // Makes a new directory under the system's temporary directory.
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavo-test-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            path = made;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The full path of a file in the directory.
    std::string file(const std::string& name) const { return (path / name).string(); }

    // Writes bytes to a file in the directory and returns its full path.
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const
    {
        std::string full = file(name);
        if (FILE* f = std::fopen(full.c_str(), "wb")) {
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return full;
    }

    // Writes text to a file in the directory and returns its full path.
    std::string write_text(const std::string& name, const std::string& text) const
    {
        return write(name, std::vector<unsigned char>(text.begin(), text.end()));
    }
};
