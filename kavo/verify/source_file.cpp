// Reads the source files of the verifying assembler from disk: whole, or in
// pieces through a window for a first pass that is the last.
#include "kavo/verify/source_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/fresh_pages.h"

namespace verify_detail {

// The whole content of a file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::unique_ptr<char[]>* bytes, size_t* size)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    // Read at once into a buffer of the file's size, left as it is until the read fills
    // it; a file that is not seekable, or grows, is read on in pieces.
    size_t capacity = 0;
    if (std::fseek(in, 0, SEEK_END) == 0) {
        long length = std::ftell(in);
        if (std::fseek(in, 0, SEEK_SET) != 0) {
            std::fclose(in);
            return false;
        }
        if (length > 0)
            capacity = size_t(length);
    }
    std::unique_ptr<char[]> buffer(new char[capacity ? capacity : 1]);
    size_t used = 0;
    for (;;) {
        if (used < capacity) {
            size_t count = std::fread(buffer.get() + used, 1, capacity - used, in);
            if (count == 0)
                break;
            used += count;
            continue;
        }
        char piece[65536];
        size_t count = std::fread(piece, 1, sizeof piece, in);
        if (count == 0)
            break;
        size_t grown = std::max(capacity * 2, used + count);
        std::unique_ptr<char[]> larger(new char[grown]);
        std::memcpy(larger.get(), buffer.get(), used);
        std::memcpy(larger.get() + used, piece, count);
        buffer = std::move(larger);
        capacity = grown;
        used += count;
    }
    bool read = !std::ferror(in);
    std::fclose(in);
    *bytes = std::move(buffer);
    *size = used;
    return read;
}

// Adds the file at path to the files of the assembly, or finds it there; its index, -1 when it cannot be read.
int load_file(Assembler& as, const std::string& path)
{
    for (size_t i = 0; i < as.files.size(); ++i) {
        if (as.files[i].path == path) {
            if (as.in_pieces) {
                // A file read in pieces is read once: it must be read whole to be read again.
                as.files[i].went_back = true;
                return -1;
            }
            return int(i);
        }
    }
    if (as.in_pieces) {
        FILE* stream = std::fopen(path.c_str(), "rb");
        if (!stream)
            return -1;
        as.files.emplace_back();
        SourceFile& file = as.files.back();
        file.path = path;
        file.stream = stream;
        if (std::fseek(stream, 0, SEEK_END) == 0) {
            long length = std::ftell(stream);
            file.length = length > 0 ? size_t(length) : 0;
            if (std::fseek(stream, 0, SEEK_SET) != 0)
                file.went_back = true;
        }
        file.bytes.reset(new char[source_window]);
        file.capacity = source_window;
        prepare_pages(file.bytes.get(), std::min(source_window, file.length));
        file.read_more(0);
    } else {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        if (!read_whole_file(path, &bytes, &size))
            return -1;
        as.files.emplace_back();
        SourceFile& file = as.files.back();
        file.path = path;
        file.bytes = std::move(bytes);
        file.size = size;
        file.length = size;
    }
    as.out->files.push_back(path);
    return int(as.files.size() - 1);
}

} // namespace verify_detail
