// NAME.vs written whole, like the source and the equates, from either list of names.
#include "kavo/driver/labels_step.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "kavo/model/files.h"
#include "kavo/model/names.h"
#include "kavo/model/output_file.h"
#include "kavo/model/settings.h"
#include "kavo/verify/name_scopes.h"

namespace {

// The text of a file of the assembly, read once.
struct FileText {
    bool read = false;
    std::string text;
};

// The word at the start of a line (after blanks) when it is key but for the
// case of its letters, else key: the name as the source spells it.
std::string spelled_as_defined(std::string_view key, const std::string& text, uint32_t line)
{
    size_t at = 0;
    for (uint32_t n = 1; n < line && at != std::string::npos; ++n) {
        at = text.find('\n', at);
        if (at != std::string::npos)
            ++at;
    }
    if (at == std::string::npos)
        return std::string(key);
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (text.size() - at < key.size())
        return std::string(key);
    std::string word = text.substr(at, key.size());
    for (size_t i = 0; i < key.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != key[i])
            return std::string(key);
    return word;
}

} // namespace

std::vector<MonitorLabel> assembled_labels(const Assembly& assembly, bool ignore_case)
{
    const SymbolTable& symbols = assembly.symbols;
    std::vector<FileText> files(assembly.files.size());
    std::vector<MonitorLabel> labels;
    for (const SymbolEntry& entry : symbols.entries) {
        const Symbol& symbol = entry.symbol;
        // Removed names (loop counters) and names only used, never defined, are not the source's.
        if (!entry.present || symbol.defined_pass == 0 || !symbol.known || symbol.value < 0 ||
            symbol.value > 0xffff)
            continue;
        std::string_view key = scoped_name(symbol_name(symbols, entry)); // a local name as written
        std::string name(key);
        int file = symbol.place.file;
        if (ignore_case && file >= 0 && size_t(file) < files.size()) {
            FileText& source = files[size_t(file)];
            if (!source.read) {
                source.read = true;
                if (FILE* stream = std::fopen(assembly.files[size_t(file)].c_str(), "rb")) {
                    read_whole_file(stream, text_file_limit, source.text);
                    std::fclose(stream);
                }
            }
            name = spelled_as_defined(key, source.text, symbol.place.line);
        }
        labels.push_back({uint16_t(symbol.value), name});
    }
    return labels;
}

bool write_labels_file(const std::vector<MonitorLabel>& labels)
{
    if (settings.console_output) {
        write_monitor_labels(stdout, labels);
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    OutputFile file;
    if (open_output_file(file, make_name(settings.base_name.c_str(), ".vs"))) {
        write_monitor_labels(file.stream, labels);
        if (close_output_file(file))
            return true;
    }
    report_output_failure(file, "Can't open label file", "Can't write label file");
    return false;
}
