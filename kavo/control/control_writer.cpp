// The default control file: range_table written in the control file format,
// with the previous file kept as the backup, the new one put in place whole.
#include "kavo/control/control_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kavo/model/call_tables.h"
#include "kavo/model/hex_text.h"
#include "kavo/model/names.h"
#include "kavo/model/output_file.h"
#include "kavo/model/tables.h"

namespace {

// The rule line of the header: a semicolon and 42 equals signs.
constexpr const char* rule_line = ";==========================================\n";

// Reports that the control file could not be written; returns -1.
int write_failed(const OutputFile& file)
{
    report_output_failure(file, "Can't write control file", "Can't write control file");
    return -1;
}

// Pairs on one option line of the default control file.
constexpr uint32_t pairs_per_option_line = 4;

} // namespace

std::vector<std::string> address_pair_option_lines()
{
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < address_pair_count; i += pairs_per_option_line) {
        std::string line = ".#";
        for (uint32_t k = i; k < address_pair_count && k < i + pairs_per_option_line; ++k) {
            char pair[16];
            std::snprintf(pair, sizeof pair, "%s$%04x:$%04x", k == i ? "" : ",", address_pair_table[k].low_load,
                          address_pair_table[k].high_load);
            line += pair;
        }
        lines.push_back(line + " ; immediate loads of the low and the high byte of one address");
    }
    return lines;
}

int write_control_file(const char* name)
{
    return write_control_file(name, {}, {});
}

int write_control_file(const char* name, const std::vector<std::string>& option_lines,
                       const std::vector<std::string>& comments)
{
    std::string control = make_name(name, ".ct");
    std::string backup = make_name(name, ".ctt");
    OutputFile file;
    if (!open_output_file(file, control))
        return write_failed(file);
    std::fprintf(file.stream, ";%s\n", control.c_str());
    std::fputs(rule_line, file.stream);
    std::fprintf(file.stream, "; KAVO control file for: %s\n", name);
    std::fprintf(file.stream, "%s\n", rule_line);
    for (const std::string& option : option_lines)
        std::fprintf(file.stream, "%s\n", option.c_str());
    if (!option_lines.empty())
        std::fputs("\n", file.stream);
    // One "$%04x,%s\n" line a range, made by hand into a buffer that is
    // written out whenever it fills; a comment goes behind the keyword, padded
    // to four characters, after "; ".
    char chunk[4096];
    size_t used = 0;
    bool any_comments = !comments.empty(); // kept in a register: stores into chunk may alias the vector
    for (uint32_t i = 0; i < range_count; ++i) {
        const RangeEntry& range = range_table[i];
        if (sizeof chunk - used < 6 + sizeof range.keyword + 1) {
            std::fwrite(chunk, 1, used, file.stream);
            used = 0;
        }
        char* line = chunk + used;
        line[0] = '$';
        put_hex_word(line + 1, range.start);
        line[5] = ',';
        size_t length = 0;
        while (length < sizeof range.keyword && range.keyword[length] != '\0') {
            line[6 + length] = range.keyword[length];
            ++length;
        }
        if (any_comments && i < comments.size() && !comments[i].empty()) {
            used += 6 + length;
            for (; length < 4; ++length)
                chunk[used++] = ' ';
            std::fwrite(chunk, 1, used, file.stream);
            used = 0;
            std::fputs(" ; ", file.stream);
            std::fwrite(comments[i].data(), 1, comments[i].size(), file.stream);
            std::fputc('\n', file.stream);
            continue;
        }
        line[6 + length] = '\n';
        used += 6 + length + 1;
    }
    std::fwrite(chunk, 1, used, file.stream);
    // The old file becomes the backup just before the new one takes its name.
    if (!close_output_file(file, backup.c_str()))
        return write_failed(file);
    return 0;
}
