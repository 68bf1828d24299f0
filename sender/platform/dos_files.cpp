// Directory search in the manner of MS-DOS find-first/find-next over one
// pattern, and the environment lookup.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "sender/platform/pc_platform.h"

namespace {

// Position just after the directory part of a pattern: its last '/' or '\',
// else its first ':' (a drive), else 0.
size_t directory_end(const std::string& pattern)
{
    size_t slash = pattern.find_last_of("/\\");
    if (slash != std::string::npos)
        return slash + 1;
    size_t colon = pattern.find(':');
    return colon != std::string::npos ? colon + 1 : 0;
}

// Plain wildcard match: '*' any run of characters, '?' exactly one.
bool wildcard_match(const char* pattern, size_t pattern_length, const char* name)
{
    size_t p = 0, n = 0;
    // star is the latest '*' seen and star_name the place in the name where its run ends.
    size_t star = std::string::npos, star_name = 0;
    size_t name_length = strlen(name);
    while (n < name_length) {
        if (p < pattern_length && (pattern[p] == '?' || pattern[p] == name[n])) {
            p++;
            n++;
        } else if (p < pattern_length && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (star != std::string::npos) {
            // On a mismatch the star takes one more character and matching resumes behind it. For
            // "*ab" against "aab", 'b' fails at index 1, so the run becomes "a" and "ab" then
            // fits.
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match an empty run.
    while (p < pattern_length && pattern[p] == '*')
        p++;
    return p == pattern_length;
}

} // namespace

bool name_matches(const char* pattern, const char* name)
{
    size_t length = strlen(pattern);
    if (wildcard_match(pattern, length, name))
        return true;
    // "x.*" also takes names that have no extension at all, so "*.*" takes every name.
    bool ends_any_extension = length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*';
    // Without its last two characters "read.*" becomes "read", which takes "read" but not
    // "readme".
    return ends_any_extension && strchr(name, '.') == nullptr && wildcard_match(pattern, length - 2, name);
}

std::string host_path(const std::string& path)
{
    std::string host = path;
    for (char& c : host) {
        if (c == '\\')
            c = '/';
    }
    return host;
}

int find_first(const char* pattern, FindData* found)
{
    // Ends a search still open in found, so its handle must be null or an open directory on entry.
    find_close(found);
    std::string text = pattern;
    size_t end = directory_end(text);
    found->dir = host_path(text.substr(0, end));
    found->pattern = text.substr(end);
    // A pattern that ends in its separator names no file, so nothing is opened.
    if (found->pattern.empty())
        return -1;
    DIR* dir = opendir(found->dir.empty() ? "." : found->dir.c_str());
    if (dir == nullptr)
        return -1;
    found->handle = dir;
    return find_next(found);
}

int find_next(FindData* found)
{
    DIR* dir = static_cast<DIR*>(found->handle);
    if (dir == nullptr)
        return -1;
    // Names arrive in the directory's own order, which need not be alphabetical.
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue; // hidden, and the . and .. entries
        if (!name_matches(found->pattern.c_str(), name))
            continue;
        std::string path = found->dir + name;
        struct stat info {};
        // stat follows symbolic links: a link to a regular file is taken, while a dangling one is
        // passed over and the search goes on.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        found->name = name;
        // A size of 4 GiB or more does not fit 32 bits and is reported as 4294967295.
        found->size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(info.st_size);
        return 0;
    }
    // Reaching the end closes the directory, so a further call returns -1; a caller that stops
    // earlier has to call find_close.
    find_close(found);
    return -1;
}

void find_close(FindData* found)
{
    if (found->handle != nullptr)
        closedir(static_cast<DIR*>(found->handle));
    // The null handle makes a second close do nothing.
    found->handle = nullptr;
}

bool path_exists(const char* path)
{
    struct stat info {};
    // Directories count as existing too, and any failure of stat counts as absence.
    return stat(path, &info) == 0;
}

const char* get_environment(const char* name)
{
    // Null when the variable is not set; the text belongs to the environment and must not be
    // freed.
    return getenv(name);
}
