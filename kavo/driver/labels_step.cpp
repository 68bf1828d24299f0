// NAME.vs written whole, like the source and the equates, from either list of names.
#include "kavo/driver/labels_step.h"

#include <cstdio>

#include "kavo/model/names.h"
#include "kavo/model/output_file.h"
#include "kavo/model/settings.h"

std::vector<MonitorLabel> assembled_labels(const SymbolTable& symbols)
{
    std::vector<MonitorLabel> labels;
    for (const SymbolEntry& entry : symbols.entries) {
        const Symbol& symbol = entry.symbol;
        // Removed names (loop counters) and names only used, never defined, are not the source's.
        if (!entry.present || symbol.defined_pass == 0 || !symbol.known || symbol.value < 0 ||
            symbol.value > 0xffff)
            continue;
        labels.push_back({uint16_t(symbol.value), std::string(symbol_name(symbols, entry))});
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
