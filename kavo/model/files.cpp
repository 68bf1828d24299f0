// File existence and opening for reading, with directories refused.
#include "kavo/model/files.h"

#include <sys/stat.h>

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
    if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}
