// The frame of a source in the syntaxes of the other assemblers.
#include "kavo/writer/source_frame.h"

#include <cstring>
#include <string>

#include "kavo/model/range_types.h"
#include "kavo/model/names.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/writer/line_record.h"
#include "kavo/writer/listing.h"
#include "kavo/writer/source_out.h"

namespace {

// The blanks before an operation: the empty label field.
const char* const operation_indent = "            ";

// Writes a pattern whose "%1$04x" is value, each of its lines (split by "\n"
// followed by the indent) indented to the operation column.
void write_operation_lines(SourceOut& out, const char* format, unsigned value)
{
    if (!*format)
        return;
    emit_text(out, operation_indent);
    emit_format(out, format, value);
    emit_blank(out);
}

// The name of the rebuilt file that the header suggests; a raw file keeps
// the extension of the program file (".bin" when it has none).
std::string rebuilt_name(const char* name)
{
    if (settings.raw_load) {
        const char* extension = std::strchr(file_part(settings.program_path.c_str()), '.');
        return std::string(name) + ".rebuilt" + (extension ? extension : ".bin");
    }
    return std::string(name) + (settings.object_file ? ".rebuilt.o" : ".rebuilt.prg");
}

// The start of the first range, unless the walk ends before any.
bool first_written_start(uint16_t& start)
{
    for (uint32_t i = 0; i < range_count; ++i) {
        RangeKind kind = range_kind(range_table[i].type);
        if (kind == RangeKind::end)
            return false;
        if (range_table[i].end < range_table[i].start)
            continue;
        start = range_table[i].start;
        return true;
    }
    return false;
}

// Writes a ";Not rebuilt:" line for every left-out range whose bytes differ,
// and for the bytes of the program that no range covers or that the ranges
// add behind its end.
void write_unrebuilt_ranges(SourceOut& out)
{
    bool any = false;
    uint32_t first = 0;
    uint32_t reach = 0; // the first address behind every range
    for (uint32_t i = 0; i < range_count; ++i) {
        const RangeEntry& range = range_table[i];
        RangeKind kind = range_kind(range.type);
        if (kind == RangeKind::end)
            break;
        if (range.end < range.start)
            continue;
        if (!any)
            first = range.start;
        any = true;
        if (uint32_t(range.end) + 1 > reach)
            reach = uint32_t(range.end) + 1;
        bool left_out = kind == RangeKind::skip || kind == RangeKind::unknown;
        if (left_out && !is_one_value(range.start, range.end))
            emit_format(out, ";Not rebuilt: $%04x-$%04x is skipped and holds different bytes\n", range.start,
                         range.end);
    }
    if (!any)
        return;
    if (first < settings.load_address)
        emit_format(out, ";Not rebuilt: $%04x-$%04x lies before the start of the program\n", unsigned(first),
                     unsigned(settings.load_address - 1));
    if (reach < settings.program_end)
        emit_format(out, ";Not rebuilt: $%04x-$%04x lies behind the last range\n", unsigned(reach),
                     unsigned(settings.program_end - 1));
    if (reach > settings.program_end)
        emit_format(out, ";Not rebuilt: $%04x-$%04x lies beyond the end of the program\n",
                     unsigned(settings.program_end), unsigned(reach - 1));
}

} // namespace

bool is_one_value(uint16_t start, uint16_t end)
{
    for (uint32_t a = start; a <= end; ++a)
        if (memory[a] != memory[start])
            return false;
    return true;
}

void write_source_opening(SourceOut& out, const SyntaxForms& forms, const char* name)
{
    std::string out_name = rebuilt_name(name);
    emit_text(out, ";Rebuild: ");
    const char* rebuild = settings.object_file ? forms.rebuild_object_format
                          : settings.raw_load  ? forms.rebuild_raw_format
                                               : forms.rebuild_load_format;
    emit_format(out, rebuild, name, out_name.c_str());
    emit_blank(out);
    write_unrebuilt_ranges(out);
    emit_blank(out);
    if (settings.object_file) {
        write_operation_lines(out, forms.object_start_format, unsigned(settings.program_end));
    } else {
        // Ranges that start before the program keep their addresses; the file then starts there.
        uint16_t origin = settings.load_address;
        uint16_t first = 0;
        if (first_written_start(first) && first < origin)
            origin = first;
        // A raw file has no load address: the source writes none either.
        write_operation_lines(out, settings.raw_load ? forms.raw_origin_format : forms.load_origin_format, origin);
    }
    if (*cpu_line(forms))
        emit_format(out, "%s%s\n", operation_indent, cpu_line(forms));
    // A preprocessor line ("#include") starts in the first column.
    if (forms.include_format[0] != '#')
        emit_text(out, operation_indent);
    emit_format(out, forms.include_format, make_name(name, ".lb"));
    emit_blank(out);
    if (settings.convert_petscii)
        for (const char* const* line = forms.petscii_setup; *line; ++line)
            emit_format(out, "%s%s\n", operation_indent, *line);
    emit_blank(out);
    // Bytes of the program before the first range stay in place like a skipped range.
    uint16_t first = 0;
    if (first_written_start(first) && first > settings.load_address)
        write_skipped_range(out, forms, settings.load_address, uint16_t(first - 1));
}

void write_skipped_range(SourceOut& out, const SyntaxForms& forms, uint16_t start, uint16_t end)
{
    if (end < start)
        return;
    LineRecord line;
    append_text(line, operation_indent);
    line.operation_begin = uint16_t(line.length);
    line.address = start;
    line.byte_count = uint32_t(end - start + 1);
    if (is_one_value(start, end)) {
        char text[64];
        std::snprintf(text, sizeof text, forms.fill_format, unsigned(end - start + 1), memory[start]);
        append_text(line, text);
        if (settings.listing)
            append_listing(line, start, uint32_t(end - start + 1));
        emit_line(out, line);
    } else if (end != 0xFFFF) {
        char text[160];
        std::snprintf(text, sizeof text,
                      settings.object_file ? forms.object_origin_format : forms.origin_change_format,
                      unsigned(end + 1));
        append_text(line, text);
        emit_line(out, line);
    } else {
        return;
    }
    emit_blank(out);
}

void write_source_closing(SourceOut& out, const SyntaxForms& forms)
{
    emit_blank(out);
    if (settings.object_file)
        write_operation_lines(out, forms.object_end_line, 0);
    if (*forms.end_line)
        emit_format(out, "%s%s\n\n", operation_indent, forms.end_line);
}

void write_linker_config(FILE* out, const char* name)
{
    std::string config_name = make_name(name, ".cfg");
    std::string source_name = make_name(name, ".a");
    std::fprintf(out,
                 "# %s: the ld65 configuration of %s. The source sets its own addresses;\n"
                 "# the file holds its bytes in source order, load address or byte count first.\n"
                 "MEMORY { FILE: start = $0000, size = $10002, file = %%O; }\n"
                 "SEGMENTS { CODE: load = FILE, type = rw; }\n",
                 config_name.c_str(), source_name.c_str());
}
