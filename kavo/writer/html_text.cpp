// Escaping of program and user text for the page.
#include "kavo/writer/html_text.h"

#include <array>
#include <cstring>

namespace {

// The characters that text inside an element cannot hold as they are; quotes can,
// and the page puts no program or user text into attributes.
constexpr std::array<bool, 256> needs_entity = [] {
    std::array<bool, 256> table{};
    table['&'] = table['<'] = table['>'] = true;
    return table;
}();

} // namespace

void append_html(std::string& page, const char* text, size_t length)
{
    size_t plain = 0; // characters waiting to be appended as they are
    for (size_t i = 0; i < length; ++i) {
        if (!needs_entity[uint8_t(text[i])])
            continue;
        page.append(text + plain, i - plain);
        switch (text[i]) {
        case '&':
            page += "&amp;";
            break;
        case '<':
            page += "&lt;";
            break;
        default:
            page += "&gt;";
            break;
        }
        plain = i + 1;
    }
    page.append(text + plain, length - plain);
}

void append_html(std::string& page, const char* text)
{
    append_html(page, text, std::strlen(text));
}
