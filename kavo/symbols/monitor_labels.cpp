// The monitor label format: "al", the address with its memory space, and the
// name after a dot, as emulator monitors save their labels and as linkers
// write them for those monitors.
#include "kavo/symbols/monitor_labels.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <iterator>

#include "kavo/symbols/label_naming.h"

namespace {

// Most hexadecimal digits an address may have (linkers write six).
constexpr size_t address_digit_limit = 8;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Passes over blanks from at on; returns how many there were.
size_t skip_blanks(std::string_view text, size_t& at)
{
    size_t start = at;
    while (at < text.size() && is_blank(text[at]))
        ++at;
    return at - start;
}

} // namespace

bool split_monitor_label(std::string_view line, MonitorLabelLine& parts)
{
    parts = MonitorLabelLine{};
    size_t cut = line.find_first_of("\r\n");
    if (cut != std::string_view::npos)
        line = line.substr(0, cut);
    size_t at = 0;
    skip_blanks(line, at);
    if (line.size() - at < 2 || (line[at] != 'a' && line[at] != 'A') ||
        (line[at + 1] != 'l' && line[at + 1] != 'L'))
        return false;
    at += 2;
    if (skip_blanks(line, at) == 0)
        return false;
    // The memory space: letters or digits before a colon ("C:", "8:"); none is the computer's.
    size_t colon = line.find(':', at);
    size_t word_end = at;
    while (word_end < line.size() && !is_blank(line[word_end]))
        ++word_end;
    if (colon != std::string_view::npos && colon < word_end) {
        std::string_view space = line.substr(at, colon - at);
        if (space.empty())
            return false;
        for (char c : space)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                return false;
        parts.other_space = !(space == "c" || space == "C");
        at = colon + 1;
    }
    size_t digits = 0;
    for (; at < line.size() && hex_value(line[at]) >= 0; ++at, ++digits) {
        if (digits == address_digit_limit)
            return false;
        parts.address = parts.address * 16 + uint32_t(hex_value(line[at]));
    }
    if (digits == 0 || skip_blanks(line, at) == 0 || at >= line.size() || line[at] != '.')
        return false;
    size_t name_start = ++at;
    while (at < line.size() && !is_blank(line[at]))
        ++at;
    parts.name = line.substr(name_start, at - name_start);
    skip_blanks(line, at);
    return !parts.name.empty() && at == line.size();
}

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
