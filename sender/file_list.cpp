// The list of files to send: entries added from the directory search, the
// Shell sort by name, and their release.
#include "sender/file_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Entries are collected in one growing array, put in order by name in place, and released
// together. Adding copies the name and the directory part of the pattern into storage the entry
// owns, so sorting can swap whole entries and releasing frees each text once. An index from
// add_file holds until the sort, but a pointer to an entry only until the next add, which may move
// the array.
FileEntry* file_list = nullptr;
uint32_t file_count = 0;

namespace {

uint32_t list_capacity = 0;

[[noreturn]] void out_of_storage()
{
    printf("Memory allocation error\n");
    exit(exit_out_of_storage);
}

// A copy of the first length characters of a text in storage of its own.
char* copy_text(const char* text, size_t length)
{
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy == nullptr)
        out_of_storage();
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

} // namespace

uint32_t directory_prefix_length(const char* pattern)
{
    const char* separator = nullptr;
    for (const char* c = pattern; *c != '\0'; c++) {
        if (*c == '\\' || *c == '/')
            separator = c;
    }
    if (separator == nullptr)
        separator = strchr(pattern, ':');
    // The separator itself is counted: "a/b*.c" and "c:x" both give 2.
    return separator == nullptr ? 0 : uint32_t(separator - pattern + 1);
}

uint32_t add_file(const char* pattern, const char* name, uint32_t size)
{
    if (file_count == list_capacity) {
        uint32_t capacity = list_capacity == 0 ? 128 : list_capacity * 2;
        void* grown = realloc(file_list, size_t(capacity) * sizeof(FileEntry));
        // A capacity of 2^31 doubles to 0 in 32 bits; the comparison ends the program before that
        // value is stored.
        if (grown == nullptr || capacity <= list_capacity)
            out_of_storage();
        file_list = static_cast<FileEntry*>(grown);
        list_capacity = capacity;
    }
    FileEntry& entry = file_list[file_count];
    entry.name = copy_text(name, strlen(name));
    entry.dir = copy_text(pattern, directory_prefix_length(pattern));
    entry.size = size;
    return file_count++;
}

void sort_list()
{
    // The indexes are signed so that j can fall below zero and end the inner loop.
    int64_t count = file_count;
    for (int64_t gap = count / 2; gap != 0; gap /= 2) {
        for (int64_t i = 0; i < count - gap; i++) {
            // Carries a smaller name down in steps of gap until its neighbour is not greater. Five
            // entries are passed over with gap 2, then 1.
            for (int64_t j = i; j >= 0; j -= gap) {
                FileEntry& low = file_list[j];
                FileEntry& high = file_list[j + gap];
                if (strcmp(low.name, high.name) <= 0)
                    break;
                FileEntry swapped = low;
                low = high;
                high = swapped;
            }
        }
    }
}

void free_list()
{
    for (uint32_t i = 0; i < file_count; i++) {
        free(file_list[i].name);
        free(file_list[i].dir);
    }
    free(file_list);
    file_list = nullptr;
    file_count = 0;
    list_capacity = 0;
}
