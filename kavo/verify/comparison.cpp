// Byte by byte comparison of a rebuilt file with the program, and its messages.
#include "kavo/verify/comparison.h"

#include <cstring>

namespace {

// Checks the output of an assembly against the bytes of a program file and turns the outcome into
// messages. compare_with_program finds how long the header is and which address the first byte
// after it has, then picks one of two walks: compare_stream for the kavo syntax, compare_file for
// the others. Both go up through the program's addresses and fill the same Comparison. They pass
// each mismatch to note_difference, which counts them all but keeps the details of the first
// alone. report_comparison prints from that result, and its return value is the verdict.
void note_difference(Comparison* result, uint32_t address, const SourcePlace& place, int source, int program)
{
    ++result->differing;
    if (result->found_difference)
        return;
    result->found_difference = true;
    result->first_address = address;
    result->first_place = place;
    result->source_byte = source;
    result->program_byte = program;
}

// The line of output byte offset, none when the assembly kept no places.
SourcePlace place_of(const Assembly& assembly, size_t offset)
{
    return offset < assembly.output_places.size() ? assembly.output_places[offset] : SourcePlace();
}

inline bool is_skipped(const ProgramBytes& program, uint32_t address)
{
    // The bound is tested first because the bit set may be empty or short; an address beyond it
    // counts as not skipped. Address 130, for example, is bit 2 of word 2.
    return address / 64 < program.skipped.size() &&
           (program.skipped.data()[address / 64] >> (address % 64) & 1);
}

// True when none of the 64 addresses from address (a multiple of 64) is skipped.
inline bool none_skipped(const ProgramBytes& program, uint32_t address)
{
    return address / 64 >= program.skipped.size() || program.skipped.data()[address / 64] == 0;
}

// The sources that have no origin: their bytes follow each other over the ranges they hold.
void compare_stream(const Assembly& assembly, const ProgramBytes& program, uint32_t base, uint32_t length,
                    size_t header, Comparison* result)
{
    // Runs apart from i, since a skipped address uses up no output byte. After 16 skipped
    // addresses, program byte 20 is compared with output byte 4.
    size_t offset = 0;
    uint32_t last_address = base;
    const uint8_t* bytes = program.file.data() + header;
    const uint8_t* output = assembly.output.data();
    size_t output_size = assembly.output.size();
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t address = base + i;
        // 64 addresses at once where none is skipped and the bytes are the same.
        if (address % 64 == 0 && i + 64 <= length && offset + 64 <= output_size &&
            none_skipped(program, address) && std::memcmp(output + offset, bytes + i, 64) == 0) {
            // A block with a mismatch or a skipped address takes the single-byte path below
            // instead, which finds the exact address.
            result->identical += 64;
            offset += 64;
            last_address = address + 63;
            // The loop's own increment adds the 64th step.
            i += 63;
            continue;
        }
        if (is_skipped(program, address)) {
            ++result->skipped;
            continue;
        }
        int expected = bytes[i];
        last_address = address;
        // The output has run out, but the walk goes on, so that each remaining address that is not
        // skipped counts as differing.
        if (offset >= output_size) {
            note_difference(result, address, SourcePlace(), -1, expected);
            continue;
        }
        int got = output[offset];
        if (got == expected)
            ++result->identical;
        else
            note_difference(result, address, place_of(assembly, offset), got, expected);
        ++offset;
    }
    // Output left over after the last program address. All of it is noted at one address, which is
    // enough because only a first difference keeps its address.
    for (; offset < assembly.output.size(); ++offset)
        note_difference(result, last_address + 1, place_of(assembly, offset), assembly.output[offset], -1);
}

// The sources that write the whole file: the header (header bytes, 2 or
// none), then one byte per address.
void compare_file(const Assembly& assembly, const ProgramBytes& program, uint32_t base, uint32_t length,
                  size_t header, Comparison* result)
{
    const std::vector<uint8_t>& out = assembly.output;
    if (header != 0) {
        // An output shorter than two bytes leaves source_header at -1, which no program header
        // equals, so the header then counts as different.
        if (out.size() >= 2)
            result->source_header = out[0] | out[1] << 8;
        result->header_differs = result->source_header != result->program_header;
    }
    // Starts at the header, unlike in compare_stream, so that one offset serves both the file and
    // the output.
    const uint8_t* bytes = program.file.data();
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t address = base + i;
        // Depends on i alone: here a skipped address still has its byte in the output, which is
        // passed over with it.
        size_t offset = header + size_t(i);
        // 64 addresses at once where none is skipped and the bytes are the same.
        if (address % 64 == 0 && i + 64 <= length && offset + 64 <= out.size() &&
            none_skipped(program, address) && std::memcmp(out.data() + offset, bytes + offset, 64) == 0) {
            result->identical += 64;
            i += 63;
            continue;
        }
        if (is_skipped(program, address)) {
            ++result->skipped;
            continue;
        }
        int expected = bytes[offset];
        if (offset >= out.size()) {
            note_difference(result, address, SourcePlace(), -1, expected);
            continue;
        }
        if (out[offset] == expected)
            ++result->identical;
        else
            note_difference(result, address, place_of(assembly, offset), out[offset], expected);
    }
    // Surplus bytes carry on the address count. With base $0801, a header of 2 and a length of 10,
    // output byte 12 is noted at $080b.
    for (size_t offset = header + size_t(length); offset < out.size(); ++offset)
        note_difference(result, uint32_t(base + offset - header), place_of(assembly, offset), out[offset], -1);
}

} // namespace

Comparison compare_with_program(const Assembly& assembly, SourceSyntax syntax, const ProgramBytes& program)
{
    Comparison result;
    size_t header = program.raw_address >= 0 ? 0 : 2;
    if (program.file.size() < header)
        return result;
    // Without a raw address this converts -1 and means nothing, but the header is then 2 and base
    // is replaced below.
    uint32_t base = uint32_t(program.raw_address);
    if (header != 0) {
        // Low byte first: the bytes $01 $08 give $0801.
        result.program_header = program.file[0] | program.file[1] << 8;
        // In object form the header is a byte count, not an address, so the addresses start at 0.
        base = program.object_form ? 0 : uint32_t(result.program_header);
    }
    uint32_t length = uint32_t(program.file.size() - header);
    if (syntax == SourceSyntax::kavo)
        compare_stream(assembly, program, base, length, header, &result);
    else
        compare_file(assembly, program, base, length, header, &result);
    return result;
}

bool report_comparison(FILE* out, const Assembly& assembly, const Comparison& comparison)
{
    // With errors the comparison is not looked at, whatever it holds.
    if (!assembly.errors.empty()) {
        for (const std::string& error : assembly.errors)
            std::fprintf(out, "%s\n", error.c_str());
        std::fprintf(out, "Verify: the source does not assemble (%u errors)\n",
                     unsigned(assembly.errors.size()));
        return false;
    }
    // Skipped bytes do not count against the verdict; they are only reported further down.
    bool same = !comparison.header_differs && comparison.differing == 0;
    if (comparison.header_differs) {
        if (comparison.source_header < 0)
            std::fprintf(out, "Verify: the source gives no %s, the program has $%04x\n",
                         "load address or byte count", unsigned(comparison.program_header));
        else
            std::fprintf(out,
                         "Verify: the source gives $%04x as load address or byte count, the program $%04x\n",
                         unsigned(comparison.source_header), unsigned(comparison.program_header));
    }
    if (comparison.found_difference) {
        std::string where = comparison.first_place.file < 0 ? std::string("no line")
                                                            : place_text(assembly, comparison.first_place);
        char source[16], program[16];
        if (comparison.source_byte < 0)
            std::snprintf(source, sizeof source, "no byte");
        else
            std::snprintf(source, sizeof source, "$%02x", unsigned(comparison.source_byte));
        if (comparison.program_byte < 0)
            std::snprintf(program, sizeof program, "no byte");
        else
            std::snprintf(program, sizeof program, "$%02x", unsigned(comparison.program_byte));
        std::fprintf(out, "Verify: first difference at $%04x (%s): source %s, program %s\n",
                     unsigned(comparison.first_address), where.c_str(), source, program);
        std::fprintf(out, "Verify: %u bytes differ\n", unsigned(comparison.differing));
    }
    if (comparison.skipped)
        std::fprintf(out, "Verify: %u bytes in skipped ranges not compared\n", unsigned(comparison.skipped));
    if (same)
        std::fprintf(out, "Verified: %u bytes identical\n", unsigned(comparison.identical));
    return same;
}
