// The source file: its header with the date, the include line for the
// equates, each range handed to its writer by keyword, and the end line.
#include "kavo/writer/source_writer.h"

#include <cerrno>
#include <cstdlib>

#include "kavo/model/cpu.h"
#include "kavo/model/names.h"
#include "kavo/model/output_file.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"
#include "kavo/writer/code_writer.h"
#include "kavo/writer/data_writer.h"
#include "kavo/writer/html_page.h"
#include "kavo/model/settings.h"
#include "kavo/writer/label_rename.h"
#include "kavo/writer/label_use.h"
#include "kavo/writer/source_frame.h"
#include "kavo/writer/source_out.h"
#include "kavo/writer/syntax.h"

namespace {

// Writes one complete source: a dated comment header, then the ranges of range_table, each passed
// to the writer for its kind. write_source picks the time and write_source_text does the rest with
// a SourceOut of its own, which it opens, fills and flushes. The current syntax decides the frame:
// rows with writes_origin get their opening and closing lines from the frame functions, and the
// others a plain include line and .end.
const char* const month_names[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const day_names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Parses SOURCE_DATE_EPOCH: decimal seconds since 1970, nothing else; false when absent or malformed.
bool epoch_from_environment(std::time_t& seconds)
{
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    // strtoull by itself would accept leading blanks and a sign, and would turn "-1" into a huge
    // number. Asking for a digit first rules these out, and the empty string too.
    if (!text || *text < '0' || *text > '9')
        return false;
    char* stop = nullptr;
    // strtoull sets errno on overflow but leaves it alone on success, so an older error would make
    // a good value look bad.
    errno = 0;
    unsigned long long value = std::strtoull(text, &stop, 10);
    if (errno != 0 || *stop != '\0' || value > 253402300799ull) // at most the end of year 9999
        return false;
    seconds = std::time_t(value);
    return true;
}

// Writes the ranges in table order until an "end" record.
void write_ranges(SourceOut& out, const SyntaxForms& forms)
{
    for (uint32_t i = 0; i < range_count; ++i) {
        const RangeEntry& range = range_table[i];
        switch (range_kind(range.type)) {
        case RangeKind::text:
            write_text_range(out, range.start, range.end, range.type);
            break;
        case RangeKind::code:
            write_code_range(out, range.start, range.end);
            break;
        case RangeKind::words:
            write_word_range(out, range.start, range.end, range.type);
            break;
        case RangeKind::bytes:
            write_byte_range(out, range.start, range.end, range.type);
            break;
        // Leaves the whole function, not just the switch: records behind an end record are not
        // written even when range_count covers them.
        case RangeKind::end:
            return;
        case RangeKind::skip: // nothing, or what keeps the bytes after it in place
        case RangeKind::unknown:
            // Without origin lines the range leaves no trace in the source; with them, the gap has
            // to be filled or stepped over.
            if (forms.writes_origin)
                write_skipped_range(out, forms, range.start, range.end);
            break;
        }
    }
}

} // namespace

std::tm source_date()
{
    std::time_t seconds;
    std::tm when{};
    // A valid epoch is read as UTC, so the header does not depend on the time zone: 0 gives
    // Thursday 01Jan70 at 00:00. A malformed one falls through to the clock without a message.
    if (epoch_from_environment(seconds) && gmtime_r(&seconds, &when))
        return when;
    seconds = std::time(nullptr);
    if (!localtime_r(&seconds, &when))
        when = std::tm{};
    return when;
}

void write_source_text(FILE* stream, const char* name, const std::tm& when, const LineReader* reader)
{
    SourceOut out;
    open_source_out(out, stream, reader);
    emit_format(out, ";%s\n", make_name(name, ".a"));
    emit_format(out, ";============================================\n");
    // tm_mon counts from 0 while month_names keeps an empty entry 0, so November, 10, picks entry
    // 11. The remainders keep both indexes inside their tables.
    emit_format(out, ";Disassembled %s %02u%s%02u at %02u:%02u\n", day_names[when.tm_wday % 7],
                 unsigned(when.tm_mday), month_names[when.tm_mon % 12 + 1], unsigned(when.tm_year),
                 unsigned(when.tm_hour), unsigned(when.tm_min));
    if (cpu_selection.cpu->type != CpuType::nmos_6502)
        emit_format(out, ";Processor: %s\n", cpu_selection.cpu->title);
    const SyntaxForms& forms = current_syntax();
    // Has to come before the first range is written, since text already in the output is not
    // changed afterwards.
    rename_reserved_labels(forms);
    if (forms.writes_origin) {
        emit_format(out, ";============================================\n");
        write_source_opening(out, forms, name);
        write_ranges(out, forms);
        write_expression_bases(out);
        write_source_closing(out, forms);
    } else {
        emit_format(out, ";============================================\n\n");
        emit_format(out, "%-*s include %s\n\n", label_field_width, "", make_name(name, ".lb"));
        write_ranges(out, forms);
        emit_format(out, "\n%-*s .end\n\n", label_field_width, "");
    }
    // out is local and SourceOut has no destructor that writes, so without this call the text
    // still in the buffer would be lost on return.
    flush_source_out(out);
    // Names used but not defined go to the equates file.
    settle_used_names();
}

FILE* open_source(OutputFile& file, const char* name)
{
    if (!open_output_file(file, make_name(name, ".a"))) {
        report_output_failure(file);
        return nullptr;
    }
    return file.stream;
}

void write_source(FILE* out, const char* name, const LineReader* reader)
{
    std::tm when = source_date();
    write_source_text(out, name, when, reader);
}

void reset_writer_state()
{
    reset_code_writer();
    reset_label_use();
    reset_page_state();
}
