// The bounds of what the verifying assembler reads and keeps, each beside its
// message. A source that passes one ends the assembly at once with the message
// and the place of the line that reached it (exit code 5 for --verify and --check).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace verify_detail {

// A bound and the message of a source that passes it; %s in the message stands for a file name.
struct SourceBound {
    uint64_t limit;
    const char* message;
};

// Only regular files are read: a folder, a device, a FIFO or a socket is refused before it is read.
constexpr SourceBound folder_bound{0, "%s is a folder, not a source file"};
constexpr SourceBound special_file_bound{0, "%s is not a regular file (a device, FIFO or socket)"};
// Each file, the source and every file it includes.
constexpr SourceBound file_size_bound{uint64_t(64) << 20, "%s is larger than 64 MiB"};
// The files of one assembly, each counted once however often it is included.
constexpr SourceBound file_count_bound{4096, "%s would be the 4097th file of the assembly"};
// Files that include files: the source at the bottom and 16 more above it.
constexpr SourceBound include_depth_bound{16, "including %s nests more than 16 files deep"};
// A file that includes itself, directly or through others (their names follow the message).
constexpr SourceBound include_cycle_bound{0, "%s includes itself"};
// One line.
constexpr SourceBound line_length_bound{uint64_t(1) << 20, "a line longer than 1 MiB"};
// The lines and statements read, over every pass, each as often as a repeat, an include or a pass reads it.
constexpr SourceBound line_count_bound{16000000,
                                       "the assembly reads more than 16 million lines (repeats and passes counted)"};
// The text of those lines.
constexpr SourceBound text_bound{uint64_t(1) << 30,
                                 "the assembly reads more than 1 GiB of text (repeats and passes counted)"};
// What the assembly keeps: the files, what it notes of each line, names, bytes and output.
constexpr SourceBound memory_bound{uint64_t(256) << 20, "the assembly needs more than 256 MiB of memory"};

// The message of a bound, the file name put in for its %s.
inline std::string bound_message(const SourceBound& bound, std::string_view name = {})
{
    std::string text = bound.message;
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

} // namespace verify_detail
