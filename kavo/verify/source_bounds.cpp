// The bounds of source_limits.h looked at while the assembly runs: the lines
// and text read, the memory kept, and the stop of an assembly that passed one.
#include <algorithm>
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

// The memory that the assembly keeps, as counted against its bound, and with it the largest
// block that it may ask for next: the growth of its largest table.
size_t assembly_memory(const Assembler& as, size_t* next_growth)
{
    const Assembly& out = *as.out;
    size_t largest = 0;
    auto table = [&largest](size_t bytes) {
        largest = std::max(largest, bytes);
        return bytes;
    };
    size_t bytes = as.file_bytes + as.files.size() * sizeof(SourceFile);
    for (const std::string& name : out.files)
        bytes += name.capacity();
    bytes += table(as.records.capacity() * sizeof(LineRecord)) + table(as.line_bytes.capacity());
    bytes += table(as.fixups.capacity() * sizeof(Fixup)) + table(as.first_decisions.capacity());
    // A node of the map of decisions holds its key, its value and the link to the next.
    bytes += as.decisions.size() * (sizeof(std::pair<const uint64_t, uint8_t>) + 2 * sizeof(void*)) +
             table(as.decisions.bucket_count() * sizeof(void*));
    bytes += table(out.output.capacity()) + table(out.output_places.capacity() * sizeof(SourcePlace));
    bytes += as.position_bytes.capacity() + as.position_written.capacity() +
             as.position_places.capacity() * sizeof(SourcePlace);
    bytes += table(as.symbols.entries.capacity() * sizeof(SymbolEntry)) + table(as.symbols.keys.capacity()) +
             table(as.symbols.slots.capacity() * sizeof(uint64_t));
    // An encoding: its table, its node and a short name (a long one is text already counted).
    bytes += as.encodings.size() * (sizeof(CharMap) + 96);
    bytes += table(as.pseudo_pc_stack.capacity() * sizeof(int64_t));
    *next_growth = largest; // a table grows to twice its size
    return bytes;
}

// Looks at every bound of what the assembly read and keeps; false, with the assembly stopped, when
// the line at the place passed one.
bool within_bounds(Assembler& as, std::string_view line, const SourcePlace& place)
{
    const SourceBound* passed = nullptr;
    if (line.size() > line_length_bound.limit)
        passed = &line_length_bound;
    else if (as.lines_read > as.line_limit)
        passed = &line_count_bound;
    else if (as.text_read > as.text_limit)
        passed = &text_bound;
    else {
        size_t next_growth = 0;
        size_t memory = assembly_memory(as, &next_growth);
        if (memory + next_growth > as.memory_limit)
            passed = &memory_bound;
    }
    if (passed) {
        stop(as, place, bound_message(*passed));
        return false;
    }
    as.next_text_check = as.text_read + text_between_checks;
    as.next_bytes_check = as.line_bytes.size() + as.out->output.size() + bytes_between_checks;
    return true;
}

} // namespace verify_detail
