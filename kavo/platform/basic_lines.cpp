// Reading the Commodore BASIC lines at a program's start: the link chain, the
// keyword tokens spelt out and the SYS statements with a decimal address.
#include "kavo/platform/basic_lines.h"

#include <cstdio>

#include "kavo/model/tables.h"

namespace {

// Bytes from $80 up are tokens outside quotes. The five named here need handling of their own;
// token_pi lies past the keyword table, since $FF - $80 = 127 and the table has 76 entries.
constexpr uint8_t token_first = 0x80;
constexpr uint8_t token_data = 0x83;
constexpr uint8_t token_rem = 0x8F;
constexpr uint8_t token_sys = 0x9E;
constexpr uint8_t token_pi = 0xFF;
// The longest line the BASIC editor takes, in tokens.
constexpr uint32_t basic_line_bytes = 255;

// The keywords of BASIC 2, token $80 on; every Commodore BASIC shares them.
constexpr const char* keywords[] = {
    "END",   "FOR",    "NEXT",  "DATA",  "INPUT#", "INPUT", "DIM",   "READ",    "LET",    "GOTO",
    "RUN",   "IF",     "RESTORE", "GOSUB", "RETURN", "REM", "STOP",  "ON",      "WAIT",   "LOAD",
    "SAVE",  "VERIFY", "DEF",   "POKE",  "PRINT#", "PRINT", "CONT",  "LIST",    "CLR",    "CMD",
    "SYS",   "OPEN",   "CLOSE", "GET",   "NEW",    "TAB(",  "TO",    "FN",      "SPC(",   "THEN",
    "NOT",   "STEP",   "+",     "-",     "*",      "/",     "^",     "AND",     "OR",     ">",
    "=",     "<",      "SGN",   "INT",   "ABS",    "USR",   "FRE",   "POS",     "SQR",    "RND",
    "LOG",   "EXP",    "COS",   "SIN",   "TAN",    "ATN",   "PEEK",  "LEN",     "STR$",   "VAL",
    "ASC",   "CHR$",   "LEFT$", "RIGHT$", "MID$",  "GO",
};
constexpr uint32_t keyword_count = sizeof keywords / sizeof keywords[0];
// A keyword's place is its token minus $80, so SYS, token $9E, must stay at index 30. The
// assertion notices a missing or extra string, not two that changed places.
static_assert(keyword_count == 0xCC - token_first, "BASIC 2 has the tokens $80 to $cb");

// Low byte first, as the 6502 stores words: $0B $08 gives $080B. The masks wrap $FFFF + 1 to
// $0000.
uint16_t word_at(uint32_t a)
{
    return uint16_t(memory[a & 0xFFFF] | memory[(a + 1) & 0xFFFF] << 8);
}

bool is_blank(uint8_t c)
{
    return c == ' ';
}

// Reads the statement after a SYS token from p to its end (":" or the line's
// zero byte): blanks, a decimal address, maybe in parentheses, and nothing
// else; the address, or -1 for anything else.
int32_t sys_argument(uint32_t p, uint32_t last)
{
    while (p < last && is_blank(memory[p]))
        ++p;
    bool parenthesis = p < last && memory[p] == '(';
    if (parenthesis)
        ++p;
    while (p < last && is_blank(memory[p]))
        ++p;
    uint32_t value = 0;
    uint32_t digits = 0;
    // The bound on value ends the loop before 32 bits can overflow: 99999 leaves it at five
    // digits, and the range test below turns it down.
    while (p < last && memory[p] >= '0' && memory[p] <= '9' && value <= 0xFFFF) {
        value = value * 10 + uint32_t(memory[p] - '0');
        ++digits;
        ++p;
    }
    while (p < last && is_blank(memory[p]))
        ++p;
    if (parenthesis) {
        if (p >= last || memory[p] != ')')
            return -1;
        ++p;
        while (p < last && is_blank(memory[p]))
            ++p;
    }
    // Whatever follows the number must end the statement, so "SYS 2061+1" gives -1 because the
    // token for "+" is left over.
    bool statement_end = p >= last || memory[p] == ':';
    if (digits == 0 || value > 0xFFFF || !statement_end)
        return -1;
    return int32_t(value);
}

// Looks at the SYS statements of one line (tokens from first to last - 1).
void read_sys_statements(const BasicLine& line, uint32_t first, uint32_t last, BasicStart& start,
                         int& sys_count)
{
    // Both flags start afresh on each line. Inside quotes or DATA a $9E byte is plain text, not a
    // SYS; a colon ends DATA but not a quote.
    bool quoted = false;
    bool data = false;
    for (uint32_t p = first; p < last; ++p) {
        uint8_t c = memory[p];
        if (c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == ':')
            data = false;
        if (data)
            continue;
        // REM takes the rest of the line, colons included, so nothing after it can be a statement.
        if (c == token_rem)
            return;
        if (c == token_data)
            data = true;
        if (c != token_sys)
            continue;
        // The caller keeps the count across lines, so a second SYS is noticed on a later line too.
        // Counting goes on after a problem, but the first problem's message stays.
        ++sys_count;
        int32_t address = sys_argument(p + 1, last);
        if (!start.problem.empty())
            continue;
        if (sys_count > 1) {
            start.problem = "BASIC line " + line.text + " holds a second SYS";
            start.sys = -1;
        } else if (address < 0) {
            start.problem = "BASIC line " + line.text + " calls SYS with an expression, not an address";
        } else {
            start.sys = address;
            start.sys_text = line.text;
        }
    }
}

} // namespace

std::string basic_text(uint32_t first, uint32_t last)
{
    std::string text;
    bool quoted = false;
    for (uint32_t p = first; p < last; ++p) {
        uint8_t c = memory[p];
        if (c == '"')
            quoted = !quoted;
        // Tokens from $CC to $FE have no BASIC 2 keyword and come out as codes such as {$cc}.
        if (!quoted && c >= token_first && uint32_t(c - token_first) < keyword_count) {
            text += keywords[c - token_first];
        } else if (!quoted && c == token_pi) {
            text += "{pi}";
        } else if (c >= 0x20 && c < 0x7F) {
            text += char(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "{$%02x}", c);
            text += code;
        }
    }
    return text;
}

// All or nothing: a broken chain returns an empty BasicStart and drops the lines already read.
BasicStart read_basic_lines(uint16_t load, uint32_t end)
{
    BasicStart start;
    int sys_count = 0;
    uint32_t at = load;
    // The extra pass lets the zero link follow a 64th line; a 65th line is refused below.
    for (size_t count = 0; count <= basic_line_limit; ++count) {
        if (at + 2 > end)
            return BasicStart{};
        uint16_t link = word_at(at);
        if (link == 0) {
            if (start.lines.empty())
                return BasicStart{};
            start.found = true;
            start.end = uint16_t(at + 2);
            break;
        }
        if (count == basic_line_limit || at + 5 > end)
            return BasicStart{};
        uint32_t first = at + 4;
        uint32_t zero = first;
        while (zero < end && zero - first < basic_line_bytes && memory[zero] != 0)
            ++zero;
        // The link must point just past the zero byte. For "10 SYS2061" at $0801 the tokens fill
        // $0805 to $0809, the zero is at $080A and the link must be $080B.
        if (zero >= end || memory[zero] != 0 || link != zero + 1)
            return BasicStart{};
        BasicLine line{uint16_t(at), uint16_t(zero + 1), word_at(at + 2), ""};
        line.text = std::to_string(line.number) + " " + basic_text(first, zero);
        read_sys_statements(line, first, zero, start, sys_count);
        start.lines.push_back(std::move(line));
        at = zero + 1;
    }
    // This waits for the loop because start.end is known only at the zero link. In the example
    // above that is $080D, or 2061, the lowest address SYS may name.
    if (start.sys >= 0 && (uint32_t(start.sys) < start.end || uint32_t(start.sys) >= end)) {
        char text[96];
        std::snprintf(text, sizeof text, "BASIC line %s starts outside the program's machine code",
                      start.sys_text.c_str());
        start.problem = text;
        start.sys = -1;
    }
    return start;
}
