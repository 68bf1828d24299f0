// Monitor label files as sets of address and name pairs, for the tests that
// compare kavo's label files with one another and with ld65's.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "kavo/symbols/label_table.h"

using LabelSet = std::set<std::pair<uint32_t, std::string>>;

// The address and name pairs of a monitor label file; a line that is no label line counts as {0, line}.
inline LabelSet read_labels(const std::string& text)
{
    LabelSet labels;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        MonitorLabelLine parts;
        if (split_monitor_label(line, parts))
            labels.insert({parts.address, std::string(parts.name)});
        else
            labels.insert({0, line});
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return labels;
}
