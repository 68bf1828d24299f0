// Reads the source files of the verifying assembler from disk: whole, or in
// pieces through a window for a first pass that is the last.
#include "kavo/verify/source_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/fresh_pages.h"

namespace verify_detail {

// Opens a source file to read: only a regular file within its bound, a FIFO
// opened without waiting for a writer. nullptr when it cannot be opened or is
// refused; then *refusal is the bound it passes, or nullptr when it cannot be opened.
FILE* open_source(const std::string& path, const SourceBound** refusal, SourceFile* identity)
{
    *refusal = nullptr;
    // Looked at by name first, so that a device is not even opened; then the file opened is looked
    // at again, since another may have taken the name in between.
    struct stat named;
    if (stat(path.c_str(), &named) != 0)
        return nullptr;
    auto refused = [](const struct stat& st) -> const SourceBound* {
        if (S_ISDIR(st.st_mode))
            return &folder_bound;
        if (!S_ISREG(st.st_mode))
            return &special_file_bound;
        if (uint64_t(st.st_size) > file_size_bound.limit)
            return &file_size_bound;
        return nullptr;
    };
    if ((*refusal = refused(named)))
        return nullptr;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || (*refusal = refused(opened)) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        close(fd);
        return nullptr;
    }
    identity->device = uint64_t(opened.st_dev);
    identity->inode = uint64_t(opened.st_ino);
    identity->length = size_t(opened.st_size);
    return stream;
}

// The whole content of a file opened by open_source, which it closes; false
// when it cannot be read, or (*too_large) grew past its bound while it was read.
bool read_whole_file(FILE* in, std::unique_ptr<char[]>* bytes, size_t* size, bool* too_large)
{
    // Read at once into a buffer of the file's size, left as it is until the read fills
    // it; a file that grows is read on in pieces, up to its bound.
    struct stat st;
    size_t capacity = fstat(fileno(in), &st) == 0 && st.st_size > 0 ? size_t(st.st_size) : 0;
    std::unique_ptr<char[]> buffer(new char[capacity ? capacity : 1]);
    size_t used = 0;
    bool within = true;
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
        if (used + count > file_size_bound.limit) {
            within = false;
            break;
        }
        size_t grown = std::min<size_t>(std::max(capacity * 2, used + count), file_size_bound.limit);
        std::unique_ptr<char[]> larger(new char[grown]);
        std::memcpy(larger.get(), buffer.get(), used);
        std::memcpy(larger.get() + used, piece, count);
        buffer = std::move(larger);
        capacity = grown;
        used += count;
    }
    *too_large = !within;
    bool read = !std::ferror(in) && within;
    std::fclose(in);
    *bytes = std::move(buffer);
    *size = used;
    return read;
}

// Adds the file at path to the files of the assembly, or finds it there (*fresh tells which), the
// file named name at the place of the line that reads it; its index, -1 when it cannot be read,
// with the assembly stopped when the file is refused.
int load_file(Assembler& as, const std::string& path, const std::string& name, const SourcePlace& place,
              bool* fresh)
{
    *fresh = false;
    for (size_t i = 0; i < as.files.size(); ++i) {
        if (as.files[i].path == path)
            return int(i);
    }
    const SourceBound* refusal = nullptr;
    SourceFile identity;
    FILE* stream = open_source(path, &refusal, &identity);
    if (!stream) {
        if (refusal)
            stop(as, place, bound_message(*refusal, name));
        return -1;
    }
    // The same file by another name.
    for (size_t i = 0; i < as.files.size(); ++i) {
        if (as.files[i].device == identity.device && as.files[i].inode == identity.inode) {
            std::fclose(stream);
            return int(i);
        }
    }
    if (as.files.size() >= file_count_bound.limit) {
        std::fclose(stream);
        stop(as, place, bound_message(file_count_bound, name));
        return -1;
    }
    if (as.file_bytes + identity.length > as.memory_limit) {
        std::fclose(stream);
        stop(as, place, bound_message(memory_bound));
        return -1;
    }
    *fresh = true;
    if (as.in_pieces) {
        as.files.emplace_back();
        SourceFile& file = as.files.back();
        file.path = path;
        file.stream = stream;
        file.length = identity.length;
        file.device = identity.device;
        file.inode = identity.inode;
        file.bytes.reset(new char[source_window]);
        file.capacity = source_window;
        prepare_pages(file.bytes.get(), std::min(source_window, file.length));
        file.read_more(0);
        as.file_bytes += source_window;
    } else {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        bool too_large = false;
        if (!read_whole_file(stream, &bytes, &size, &too_large)) {
            if (too_large)
                stop(as, place, bound_message(file_size_bound, name));
            return -1;
        }
        as.files.emplace_back();
        SourceFile& file = as.files.back();
        file.path = path;
        file.bytes = std::move(bytes);
        file.size = size;
        file.length = size;
        file.device = identity.device;
        file.inode = identity.inode;
        as.file_bytes += size;
    }
    as.out->files.push_back(path);
    return int(as.files.size() - 1);
}

} // namespace verify_detail
