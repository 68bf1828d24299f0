// The source file: its header with the date, the include line for the
// equates, each range handed to its writer by keyword, and the end line.
#include "kavo/writer/source_writer.h"

#include <cerrno>
#include <cstdlib>

#include "kavo/control/control_reader.h"
#include "kavo/model/names.h"
#include "kavo/model/tables.h"
#include "kavo/writer/code_writer.h"
#include "kavo/writer/data_writer.h"
#include "kavo/writer/label_use.h"

namespace {

const char* const month_names[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const day_names[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Parses SOURCE_DATE_EPOCH: decimal seconds since 1970, nothing else; false when absent or malformed.
bool epoch_from_environment(std::time_t& seconds)
{
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || *text < '0' || *text > '9')
        return false;
    char* stop = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(text, &stop, 10);
    if (errno != 0 || *stop != '\0' || value > 253402300799ull) // at most the end of year 9999
        return false;
    seconds = std::time_t(value);
    return true;
}

// Writes the ranges in table order until an "end" record.
void write_ranges(FILE* out)
{
    for (uint32_t i = 0; i < range_count; ++i) {
        int type = lookup_range_type(range_table[i].keyword);
        switch (type) {
        case type_s:
        case type_s0:
        case type_s_plus:
        case type_s_minus:
            write_text_range(out, i);
            break;
        case type_c:
            write_code_range(out, i);
            break;
        case type_w:
        case type_w_minus:
        case type_w_hex:
        case type_lo_hi:
        case type_hi_lo:
        case type_lo_hi_minus:
        case type_hi_lo_minus:
        case type_bw:
        case type_wb:
        case type_bw_minus:
        case type_w_minus_b:
            write_word_range(out, i);
            break;
        case type_b:
        case type_b_hex:
        case type_b_binary:
            write_byte_range(out, i);
            break;
        case type_end:
            return;
        default: // "skip" and unknown types write nothing
            break;
        }
    }
}

} // namespace

std::tm source_date()
{
    std::time_t seconds;
    std::tm when{};
    if (epoch_from_environment(seconds) && gmtime_r(&seconds, &when))
        return when;
    seconds = std::time(nullptr);
    if (!localtime_r(&seconds, &when))
        when = std::tm{};
    return when;
}

void write_source_text(FILE* out, const char* name, const std::tm& when)
{
    std::fprintf(out, ";%s\n", make_name(name, ".a"));
    std::fprintf(out, ";============================================\n");
    std::fprintf(out, ";Disassembled %s %02u%s%02u at %02u:%02u\n", day_names[when.tm_wday % 7],
                 unsigned(when.tm_mday), month_names[when.tm_mon % 12 + 1], unsigned(when.tm_year),
                 unsigned(when.tm_hour), unsigned(when.tm_min));
    std::fprintf(out, ";============================================\n\n");
    std::fprintf(out, "            include %s\n\n", make_name(name, ".lb"));
    write_ranges(out);
    std::fprintf(out, "\n%11s .end\n\n", "");
    // Names used but not defined go to the equates file.
    settle_used_names();
}

int write_source(const char* name)
{
    FILE* out = stdout;
    if (*name != '\0') {
        out = std::fopen(make_name(name, ".a"), "w");
        if (!out) {
            std::fprintf(stderr, "\nCan't open output file.\n");
            return -1;
        }
        // glibc takes a size only with a buffer of the caller's; the stream is closed below.
        static char out_buffer[1 << 16];
        std::setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);
    } else {
        name = "stdout";
    }
    std::tm when = source_date();
    ++pass_number;
    std::fprintf(stderr, "Pass - %u - Writing code\n", pass_number);
    write_source_text(out, name, when);
    bool failed = std::ferror(out) != 0;
    if (out == stdout)
        failed = std::fflush(out) != 0 || failed;
    else
        failed = std::fclose(out) != 0 || failed;
    if (failed) {
        std::fprintf(stderr, "\nCan't write output file.\n");
        return -1;
    }
    return 0;
}

void reset_writer_state()
{
    reset_code_writer();
    reset_label_use();
}
