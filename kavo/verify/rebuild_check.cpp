// The program file read back, the source assembled, the comparison reported.
#include "kavo/verify/rebuild_check.h"

#include <utility>

#include "kavo/verify/comparison.h"
#include "kavo/verify/fresh_pages.h"
#include "kavo/verify/source_file.h"

namespace {

// A program file is read back only when it is a regular file of at most this size.
constexpr size_t program_file_bound = 1 << 20;

// Reads the program file into bytes; false when it cannot be read, is not a regular file of at most
// program_file_bound bytes, or holds fewer than minimum bytes.
bool read_program_file(const char* path, size_t minimum, std::vector<uint8_t>* bytes)
{
    const verify_detail::SourceBound* refusal = nullptr;
    verify_detail::SourceFile identity;
    FILE* in = verify_detail::open_source(path, &refusal, &identity);
    if (!in || identity.length > program_file_bound) {
        if (in)
            std::fclose(in);
        return false;
    }
    // Straight into the vector, a piece at a time: a program file is at most some 64 KiB.
    bytes->reserve(bytes->size() + 65536 + 16384);
    prepare_pages(bytes->data(), 65536 + 16384);
    for (;;) {
        size_t used = bytes->size();
        bytes->resize(used + 16384);
        size_t count = std::fread(bytes->data() + used, 1, 16384, in);
        bytes->resize(used + count);
        if (count == 0 || bytes->size() > program_file_bound)
            break;
    }
    bool read = !std::ferror(in) && bytes->size() <= program_file_bound;
    std::fclose(in);
    return read && bytes->size() >= minimum;
}

} // namespace

bool verify_rebuild(const AssemblyRequest& request, const char* program_path, std::vector<uint64_t> skipped,
                    FILE* out, Assembly* kept)
{
    ProgramBytes program;
    // A raw file holds the bytes alone, and so does what its rebuild command writes.
    program.raw_address = request.raw_program_address;
    if (!read_program_file(program_path, program.raw_address >= 0 ? 1 : 2, &program.file)) {
        std::fprintf(out, "Verify: cannot read the program file %s\n", program_path);
        return false;
    }
    return verify_rebuild_bytes(request, std::move(program.file), std::move(skipped), out, kept);
}

bool verify_rebuild_bytes(const AssemblyRequest& request, std::vector<uint8_t> program_file,
                          std::vector<uint64_t> skipped, FILE* out, Assembly* kept)
{
    ProgramBytes program;
    program.raw_address = request.raw_program_address;
    program.file = std::move(program_file);
    program.object_form = request.object_form;
    program.skipped = std::move(skipped);
    // The lines that made the bytes matter only for a difference: a first
    // assembly without them, and a second one that keeps them when it is needed.
    AssemblyRequest without_places = request;
    without_places.record_places = false;
    Assembly assembly;
    assemble_source(without_places, &assembly);
    Comparison comparison = compare_with_program(assembly, request.syntax, program);
    if (assembly.errors.empty() && comparison.found_difference) {
        assembly = Assembly();
        assemble_source(request, &assembly);
        comparison = compare_with_program(assembly, request.syntax, program);
    }
    bool rebuilt = report_comparison(out, assembly, comparison);
    if (kept)
        *kept = std::move(assembly);
    return rebuilt;
}
