// The bounds of source_limits.h looked at while the assembly runs: the lines
// and text read, the memory kept, and the stop of an assembly that passed one.
#include <string>
#include <utility>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/source_limits.h"

namespace verify_detail {

namespace {

// Text read, and bytes placed, between two looks at the bounds: few enough lines that what they
// keep stays well below the bound of memory.
constexpr uint64_t text_between_checks = 65536;
constexpr size_t bytes_between_checks = size_t(1) << 20;

} // namespace

// Ends the assembly at once with the message at the place (no place: the source file itself).
void stop(Assembler& as, const SourcePlace& place, const std::string& message)
{
    // Past the bound of messages too: this is the one that tells why the assembly ended.
    as.errors.push_back(place.file < 0 ? message : place_text(*as.out, place) + ": " + message);
    as.stopped = true;
    as.ended = true;
}

// The memory that the assembly keeps, as counted against its bound.
size_t assembly_memory(const Assembler& as)
{
    const Assembly& out = *as.out;
    size_t bytes = as.file_bytes + as.files.size() * sizeof(SourceFile);
    for (const std::string& name : out.files)
        bytes += name.capacity();
    bytes += as.records.capacity() * sizeof(LineRecord) + as.line_bytes.capacity();
    bytes += as.fixups.capacity() * sizeof(Fixup) + as.first_decisions.capacity();
    // A node of the map of decisions holds its key, its value and the link to the next.
    bytes += as.decisions.size() * (sizeof(std::pair<const uint64_t, uint8_t>) + 2 * sizeof(void*)) +
             as.decisions.bucket_count() * sizeof(void*);
    bytes += out.output.capacity() + out.output_places.capacity() * sizeof(SourcePlace);
    bytes += as.position_bytes.capacity() + as.position_written.capacity() +
             as.position_places.capacity() * sizeof(SourcePlace);
    bytes += as.symbols.entries.capacity() * sizeof(SymbolEntry) + as.symbols.keys.capacity() +
             as.symbols.slots.capacity() * sizeof(uint64_t);
    // An encoding: its table, its node and a short name (a long one is text already counted).
    bytes += as.encodings.size() * (sizeof(CharMap) + 96);
    bytes += as.pseudo_pc_stack.capacity() * sizeof(int64_t);
    return bytes;
}

// Looks at every bound of what the assembly read and keeps; false, with the assembly stopped, when
// the line at the place passed one.
bool within_bounds(Assembler& as, std::string_view line, const SourcePlace& place)
{
    const SourceBound* passed = nullptr;
    if (line.size() > line_length_bound.limit)
        passed = &line_length_bound;
    else if (as.lines_read > line_count_bound.limit)
        passed = &line_count_bound;
    else if (as.text_read > text_bound.limit)
        passed = &text_bound;
    else if (assembly_memory(as) > memory_bound.limit)
        passed = &memory_bound;
    if (passed) {
        stop(as, place, bound_message(*passed));
        return false;
    }
    as.next_text_check = as.text_read + text_between_checks;
    as.next_bytes_check = as.line_bytes.size() + as.out->output.size() + bytes_between_checks;
    return true;
}

} // namespace verify_detail
