// The default control file: range_table written in the control file format,
// with the previous file kept as the backup.
#include "kavo/control/control_writer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kavo/model/files.h"
#include "kavo/model/hex_text.h"
#include "kavo/model/names.h"
#include "kavo/model/tables.h"

namespace {

// The rule line of the header: a semicolon and 42 equals signs.
constexpr const char* rule_line = ";==========================================\n";

// Reports that the control file could not be written.
int write_failed()
{
    std::fprintf(stderr, "\nCan't write control file.\n");
    return -1;
}

} // namespace

int write_control_file(const char* name)
{
    std::string control = make_name(name, ".ct");
    if (file_exists(control.c_str())) {
        std::string backup = make_name(name, ".ctt");
        std::remove(backup.c_str());
        std::rename(control.c_str(), backup.c_str());
    }
    FILE* file = std::fopen(control.c_str(), "w");
    if (!file)
        return write_failed();
    std::fprintf(file, ";%s\n", control.c_str());
    std::fputs(rule_line, file);
    std::fprintf(file, "; KAVO control file for: %s\n", name);
    std::fprintf(file, "%s\n", rule_line);
    // One "$%04x,%s\n" line a range, made by hand into one buffer.
    std::string lines;
    lines.reserve(size_t(range_count) * 12);
    for (uint32_t i = 0; i < range_count; ++i) {
        char number[5] = {'$'};
        put_hex_word(number + 1, range_table[i].start);
        lines.append(number, sizeof number);
        lines += ',';
        lines.append(range_table[i].keyword, strnlen(range_table[i].keyword, sizeof range_table[i].keyword));
        lines += '\n';
    }
    std::fwrite(lines.data(), 1, lines.size(), file);
    bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed)
        return write_failed();
    return 0;
}
