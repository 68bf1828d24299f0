// The list of files that sender sends as one batch: directory prefix, name
// and size of each, sorted by name before anything is sent.
#pragma once

#include <cstdint>

// Exit code when storage for the list runs out.
constexpr int exit_out_of_storage = 2;

// One file to send; both texts are owned by the entry.
struct FileEntry {
    char* dir;     // directory prefix of the pattern, ending in its separator, or ""
    char* name;    // file name as the directory search returned it
    uint32_t size; // size the directory search reported
};

// The entries in use, file_list[0] to file_list[file_count - 1]; no fixed limit.
extern FileEntry* file_list;
extern uint32_t file_count;

// Adds a file found by the pattern and returns its index; on lack of storage
// prints "Memory allocation error\n" and exits with code 2.
uint32_t add_file(const char* pattern, const char* name, uint32_t size);
// Length of the directory prefix of a pattern: up to the last '\' or '/', else the first ':'.
uint32_t directory_prefix_length(const char* pattern);
// Shell sort of the list by name alone, byte by byte as unsigned values.
void sort_list();
// Releases every entry's texts and the list itself; file_count becomes 0.
void free_list();
