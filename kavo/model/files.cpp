// File existence, opening for reading with directories refused, and the
// bounded reading of a whole file.
#include "kavo/model/files.h"

#include <sys/stat.h>

// Wraps stat and stdio for input files; a directory counts as existing here, yet open_for_reading
// refuses it.
bool file_exists(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

FILE* open_for_reading(const char* name, const char* mode)
{
    FILE* file = std::fopen(name, mode);
    if (!file)
        return nullptr;
    struct stat st;
    // On Linux fopen can open a directory for reading, and only later reads fail.
    if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool read_whole_file(FILE* file, size_t limit, std::string& text)
{
    text.clear();
    struct stat st;
    // Refuses an oversized regular file before reading; pipes report no usable size, so the loop
    // checks again.
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && (unsigned long long)st.st_size > limit)
        return false;
    char block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        // Exactly limit bytes still pass.
        if (text.size() + got > limit)
            return false;
        text.append(block, got);
    }
    return true;
}
