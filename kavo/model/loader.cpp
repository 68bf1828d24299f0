// The program file loader: a load-address file goes to its load address, an
// object file to $0000, a raw file (--load) to the address given; sizes and
// the 64 KiB boundary are checked.
#include "kavo/model/loader.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <sys/stat.h>

#include "kavo/model/files.h"
#include "kavo/model/names.h"
#include "kavo/model/output_file.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"

namespace {

constexpr long long address_space_size = 65536;

// Reads a little-endian word; false when the file ends within it.
bool read_word(FILE* file, uint16_t& word)
{
    int low = std::fgetc(file);
    int high = low == EOF ? EOF : std::fgetc(file);
    if (high == EOF)
        return false;
    word = uint16_t(low | (high << 8));
    return true;
}

// Reads the program bytes from the file's position on into memory from load
// on, at most program_size_limit + 1 of them, which is enough to refuse a file
// as too long (a device such as /dev/zero never ends); bytes beyond $FFFF are
// counted but not stored. Returns the count.
long long read_program_bytes(FILE* file, uint16_t load)
{
    // Up to $FFFF straight into memory, in one read where the stream allows it.
    long long room = std::min<long long>(address_space_size - load, program_size_limit + 1);
    long long count = (long long)std::fread(memory + load, 1, size_t(room), file);
    if (count < room)
        return count;
    uint8_t block[4096];
    while (count <= program_size_limit) {
        size_t wanted = size_t(std::min<long long>(sizeof block, program_size_limit + 1 - count));
        size_t got = std::fread(block, 1, wanted, file);
        count += (long long)got;
        if (got < wanted)
            break;
    }
    return count;
}

// The program bytes of a file of header bytes and n read, for the message: n
// within the limit; past it, the file's size less its header when it is a
// regular file, else -1 (a device or a pipe is not read to its end).
long long program_size(FILE* file, long long header, long long n)
{
    struct stat st;
    if (n <= program_size_limit)
        return n;
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode))
        return (long long)st.st_size - header;
    return -1;
}

// Reads n and n bytes to $0000 on; a byte the file lacks reads as $FF. Returns
// n; present is how many of the n bytes the file held.
long long read_object_file(FILE* file, long long& present)
{
    uint16_t n;
    present = 0;
    if (!read_word(file, n))
        return 0;
    size_t got = std::fread(memory, 1, n, file);
    for (uint32_t a = uint32_t(got); a < n; ++a)
        memory[a] = 0xFF;
    present = (long long)got;
    return n;
}

} // namespace

bool is_object_file_name(const char* path)
{
    const char* part = file_part(path);
    const char* dot = part;
    while (*dot && *dot != '.')
        ++dot;
    return strcasecmp(dot, ".o") == 0 || strcasecmp(dot, ".obj") == 0;
}

int load_program(const char* path)
{
    FILE* file = open_for_reading(path, "rb");
    if (!file) {
        std::fprintf(stderr, "\nCan't open source file: %s\n", path);
        return exit_cannot_open;
    }
    note_input_file(file);
    settings.base_name = base_name(path);
    settings.control_name = make_name(settings.base_name.c_str(), ".ct");
    settings.program_path = path;
    settings.object_file = !settings.raw_load && is_object_file_name(path) ? 1 : 0;

    uint16_t load = 0;
    long long n = 0;
    long long header = 2;
    long long present = 0;
    if (settings.raw_load) {
        load = settings.raw_load_address;
        header = 0;
        n = read_program_bytes(file, load);
    } else if (settings.object_file) {
        n = read_object_file(file, present);
        settings.start_address = 0;
    } else if (read_word(file, load)) {
        n = read_program_bytes(file, load);
    }
    long long size = settings.object_file ? n : program_size(file, header, n);
    std::fclose(file);

    if (n == 0 || n > program_size_limit) {
        if (size < 0)
            std::fprintf(stderr, "\nSorry, I can't handle a file of more than %lld bytes.\n",
                         program_size_limit);
        else
            std::fprintf(stderr, "\nSorry, I can't handle a file %lld byte(s) long.\n", size);
        return exit_bad_size;
    }
    if (load + n > address_space_size) {
        std::fprintf(stderr, "\nSorry, a program of %lld byte(s) loaded at $%04x would run past $ffff.\n", n,
                     load);
        return exit_bad_size;
    }

    // The padded image is what control files of such a program were made
    // from, so it stays; the user learns that the file was short.
    if (settings.object_file && present < n)
        std::fprintf(stderr, "%s holds %lld bytes after its length word %lld: the rest reads as $ff\n", path,
                     present, n);

    settings.load_address = load;
    settings.program_end = uint32_t(load + n);
    settings.end_address = uint16_t(settings.program_end);
    settings.program_loaded = 1;
    if (settings.start_address == 0)
        settings.start_address = load;
    return 0;
}
