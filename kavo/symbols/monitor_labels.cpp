// The monitor label lines of --labels: "al", the address in the computer's
// memory space, and the name after a dot, as emulator monitors read them.
#include "kavo/symbols/monitor_labels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "kavo/symbols/label_naming.h"

std::vector<MonitorLabel> marked_labels(const AddressBitmap& marked)
{
    std::vector<MonitorLabel> labels;
    constexpr uint32_t word_bits = 16;
    for (uint32_t w = 0; w < std::size(marked.words); ++w) {
        for (uint32_t bits = marked.words[w]; bits != 0; bits &= bits - 1) {
            uint16_t a = uint16_t(w * word_bits + uint32_t(std::countr_zero(bits)));
            const char* name = label_name(a);
            if (!std::strchr(name, '+') && !std::strchr(name, '-'))
                labels.push_back({a, name});
        }
    }
    return labels;
}

void write_monitor_labels(FILE* stream, std::vector<MonitorLabel> labels)
{
    std::sort(labels.begin(), labels.end(), [](const MonitorLabel& a, const MonitorLabel& b) {
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    });
    for (const MonitorLabel& label : labels)
        std::fprintf(stream, "al C:%04x .%s\n", label.address, label.name.c_str());
}
