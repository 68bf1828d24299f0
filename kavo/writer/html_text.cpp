// Escaping of program and user text for the page.
#include "kavo/writer/html_text.h"

#include <array>
#include <cstring>

#include "kavo/writer/line_record.h"

namespace {

// The characters that text inside an element cannot hold as they are; quotes can,
// and the page puts no program or user text into attributes.
constexpr std::array<bool, 256> needs_entity = [] {
    std::array<bool, 256> table{};
    table['&'] = table['<'] = table['>'] = true;
    return table;
}();

} // namespace

// True when one of the eight bytes of word is &, < or >: the test for a zero
// byte in the word made to differ from each of them.
inline bool holds_entity_character(uint64_t word)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    uint64_t found = 0;
    for (uint64_t c : {uint64_t('&'), uint64_t('<'), uint64_t('>')}) {
        uint64_t x = word ^ (c * ones);
        found |= (x - ones) & ~x & highs;
    }
    return found != 0;
}

bool needs_escaping(const char* text, size_t length)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        if (holds_entity_character(word))
            return true;
    }
    for (; i < length; ++i)
        if (needs_entity[uint8_t(text[i])])
            return true;
    return false;
}

void append_html(PageText& page, const char* text, size_t length)
{
    size_t plain = 0; // characters waiting to be appended as they are
    size_t i = 0;
    while (i < length) {
        // Most text holds none of the three: passed over eight characters at a time.
        if (i + 8 <= length) {
            uint64_t word;
            std::memcpy(&word, text + i, 8);
            if (!holds_entity_character(word)) {
                i += 8;
                continue;
            }
        }
        size_t stop = i + 8 < length ? i + 8 : length;
        for (; i < stop; ++i) {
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
    }
    page.append(text + plain, length - plain);
}

void append_html(PageText& page, const char* text)
{
    append_html(page, text, std::strlen(text));
}

void PageText::make_room(size_t count)
{
    if (stream && used != 0) {
        flush();
        if (size >= count)
            return;
    }
    size_t wanted = size * 2 > used + count ? size * 2 : used + count + 4096;
    std::unique_ptr<char[]> larger(new char[wanted]);
    if (used != 0)
        std::memcpy(larger.get(), data.get(), used);
    data = std::move(larger);
    size = wanted;
}

void PageText::flush()
{
    if (!stream)
        return;
    if (used != 0)
        std::fwrite(data.get(), 1, used, stream);
    used = 0;
}

void append_number(PageText& page, uint32_t value)
{
    if (value < 10) {
        page += char('0' + value);
        return;
    }
    char digits[12];
    page.append(digits, put_decimal(digits, value));
}
