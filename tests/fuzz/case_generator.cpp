// Seeded generation of programs, control files and symbol files for the
// property checks; the same seed always gives the same case.
#include "tests/fuzz/case_generator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "kavo/model/opcode_table.h"

namespace {

// Builds random test cases from one random engine passed by reference through every function.
// generate_program first draws the subroutines and writes their option lines, then appends pieces
// of code, text, tables or noise to a Builder until the wanted length is reached, noting the
// start, length and keyword of each. generate_control_file and generate_symbol_file then describe
// that finished program, and load_address_file turns it into file bytes. Since all draws come from
// the same sequence, adding, removing or reordering one changes everything generated after it for
// a given seed.
constexpr uint8_t op_jsr = 0x20;
constexpr uint8_t op_lda_immediate = 0xA9;
constexpr uint8_t op_ldx_immediate = 0xA2;
constexpr uint8_t op_ldy_immediate = 0xA0;

// The opcodes with legal set, in table order.
const std::vector<uint8_t>& legal_opcodes()
{
    // Built on the first call and kept, so the table is scanned once and the returned reference
    // stays valid.
    static std::vector<uint8_t> opcodes = [] {
        std::vector<uint8_t> list;
        for (int op = 0; op < 256; ++op)
            if (opcode_table[op].legal)
                list.push_back(uint8_t(op));
        return list;
    }();
    return opcodes;
}

bool chance(std::mt19937& random, uint32_t percent)
{
    // Of the draws 1 to 100, a percent of 8 accepts 1 to 8; 0 never succeeds and 100 always does.
    // One number is drawn in either case.
    return pick(random, 1, 100) <= percent;
}

// A subroutine whose calls carry an inline parameter of the kind.
struct InlineSub {
    uint16_t address;
    char kind;
};

// A subroutine that takes an address in the register pair.
struct RegSub {
    uint16_t address;
    // Register letters a, x or y, or '0' for a half that is not loaded. Letter case matters when
    // both name the same register: lower case is the low half, upper case the high half.
    char first;
    char second;
};

// What generating one program keeps while it adds bytes.
struct Builder {
    std::mt19937& random;
    uint16_t load;
    uint32_t length; // wanted size
    std::vector<uint8_t> bytes;
    std::vector<InlineSub> inline_subs;
    std::vector<RegSub> reg_subs;

    // Kept in 32 bits because a program that fills memory to the top ends at $10000, which a
    // 16-bit address would turn into 0.
    uint32_t here() const { return load + uint32_t(bytes.size()); }
    void put(uint8_t b) { bytes.push_back(b); }
    void put_word(uint16_t w)
    {
        put(uint8_t(w));
        put(uint8_t(w >> 8));
    }
    // An address a program would refer to: mostly its own, else zero page, I/O or anywhere.
    uint16_t some_address()
    {
        // Half the draws fall inside the program, two in ten in zero page, one in $FF00-$FFFF and
        // two anywhere. The first case needs length to be at least 1, which generate_program
        // ensures, and uses the wanted length, so the address may lie in bytes not yet generated.
        uint32_t kind = pick(random, 1, 10);
        if (kind <= 5)
            return uint16_t(load + pick(random, 0, length - 1));
        if (kind <= 7)
            return uint16_t(pick(random, 0, 0xFF));
        if (kind == 8)
            return uint16_t(pick(random, 0xFF00, 0xFFFF));
        return uint16_t(pick(random, 0, 0xFFFF));
    }
};

// A text byte: letters of both cases, digits, punctuation, quotes, sometimes anything.
uint8_t text_byte(std::mt19937& random)
{
    static const char printable[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,!?-\"'\\;:";
    if (chance(random, 8))
        return uint8_t(pick(random, 0, 255));
    // The last usable index is the array size less 2, as the array also holds the terminating
    // zero.
    return uint8_t(printable[pick(random, 0, sizeof printable - 2)]);
}

// The inline parameter of a call, in the layout its kind names.
void put_inline_parameter(Builder& b, char kind)
{
    // Up to six bytes plus a terminator make seven, and with the three bytes of the jsr ten: the
    // room put_code asks for before a call. Raising this limit means raising that one too.
    uint32_t n = pick(b.random, 0, 6);
    switch (kind) {
    // Bit 7 marks the end: '+' has it set on the last byte's predecessors and clear on the last
    // byte, '-' the other way round. Each loop keeps to values that cannot end the parameter
    // early.
    case '+':
        for (uint32_t i = 0; i < n; ++i)
            b.put(uint8_t(0x80 | pick(b.random, 0, 0x7F)));
        b.put(uint8_t(pick(b.random, 0, 0x7F)));
        break;
    case '-':
        for (uint32_t i = 0; i < n; ++i)
            b.put(uint8_t(pick(b.random, 0, 0x7F)));
        b.put(uint8_t(0x80 | pick(b.random, 0, 0x7F)));
        break;
    case '0':
        for (uint32_t i = 0; i < n; ++i)
            b.put(uint8_t(pick(b.random, 1, 255)));
        b.put(0);
        break;
    case 'b':
        b.put(uint8_t(pick(b.random, 0, 255)));
        break;
    default: // 'w'
        b.put_word(b.some_address());
        break;
    }
}

// Loads of the two halves of an address as a register-address subroutine wants them.
void put_register_loads(Builder& b, const RegSub& sub)
{
    // For $1234 the pair "ax" gives lda #$34, ldx #$12 and "xa" gives ldx #$34, lda #$12. With one
    // register, "aA" gives lda #$34, lda #$12 and "Aa" the reverse order.
    uint16_t address = b.some_address();
    auto load_op = [](char r) {
        char lower = char(std::tolower(static_cast<unsigned char>(r)));
        return lower == 'a' ? op_lda_immediate : lower == 'x' ? op_ldx_immediate : op_ldy_immediate;
    };
    bool one_register = std::tolower(static_cast<unsigned char>(sub.first)) ==
                        std::tolower(static_cast<unsigned char>(sub.second));
    auto half = [&](char r, bool low_when_two) {
        bool low = one_register ? std::islower(static_cast<unsigned char>(r)) != 0 : low_when_two;
        return uint8_t(low ? address : address >> 8);
    };
    for (int i = 0; i < 2; ++i) {
        char r = i == 0 ? sub.first : sub.second;
        // A '0' still takes its place in the pair: "a0" loads the low half alone and "0a" the high
        // half alone, because the half follows from the position.
        if (r == '0')
            continue;
        b.put(load_op(r));
        b.put(half(r, i == 0));
    }
    b.put(op_jsr);
    b.put_word(sub.address);
}

// Instructions of every addressing mode, with calls to the subroutines now and then.
void put_code(Builder& b, uint32_t size)
{
    // A position in bytes, not an address. Apart from calls with an inline parameter, the last
    // item may run past it: a register call begun one byte before the end overshoots by six.
    // generate_program therefore measures the piece afterwards.
    uint32_t end = uint32_t(b.bytes.size()) + size;
    while (b.bytes.size() < end) {
        // The tests fall through in order. A draw of 5 without inline subroutines, or without room
        // for the call, becomes a register call, and without those a stray byte; with no
        // subroutines at all, 1 to 16 all give stray bytes.
        uint32_t kind = pick(b.random, 1, 100);
        // A call with its parameter (at most 10 bytes) is never cut by the end of the piece.
        if (kind <= 8 && !b.inline_subs.empty() && b.bytes.size() + 10 <= end) {
            const InlineSub& sub = b.inline_subs[pick(b.random, 0, uint32_t(b.inline_subs.size()) - 1)];
            b.put(op_jsr);
            b.put_word(sub.address);
            put_inline_parameter(b, sub.kind);
            continue;
        }
        if (kind <= 14 && !b.reg_subs.empty()) {
            put_register_loads(b, b.reg_subs[pick(b.random, 0, uint32_t(b.reg_subs.size()) - 1)]);
            continue;
        }
        if (kind <= 16) {
            b.put(uint8_t(pick(b.random, 0, 255))); // a stray byte, often an illegal opcode
            continue;
        }
        const std::vector<uint8_t>& ops = legal_opcodes();
        uint8_t op = ops[pick(b.random, 0, uint32_t(ops.size()) - 1)];
        b.put(op);
        int operand_bytes = opcode_table[op].operand_bytes;
        if (operand_bytes == 1 && is_branch(op)) {
            // The offset runs from -20 to 20 and counts from the instruction after the branch. The
            // opcode is already stored, so here() is the address of the offset byte and one more
            // is the base. A branch at $FFF0 with offset 20 would reach $10006, so it gets 0. The
            // signed 64-bit target lets a result below zero be seen.
            int offset = int(pick(b.random, 0, 40)) - 20;
            int64_t target = int64_t(b.here()) + 1 + offset;
            b.put(uint8_t(target >= 0 && target <= 0xFFFF ? offset : 0)); // no wrap past $FFFF or $0000
        } else if (operand_bytes == 1) {
            b.put(uint8_t(pick(b.random, 0, 255)));
        } else if (operand_bytes == 2)
            b.put_word(b.some_address());
    }
}

// Text of the layout a text keyword names.
std::string put_text(Builder& b, uint32_t size)
{
    static const char* const kinds[] = {"s", "s0", "s+", "s-"};
    // The keyword is drawn before the bytes and returned, so that the piece can be labelled with
    // the layout really written.
    std::string keyword = kinds[pick(b.random, 0, 3)];
    uint32_t end = uint32_t(b.bytes.size()) + size;
    while (b.bytes.size() < end) {
        uint32_t n = pick(b.random, 0, 12);
        // The text stops at the end of the piece but its terminator is still added: with five
        // bytes left and n at 9, five characters are written and the terminator is one byte over.
        for (uint32_t i = 0; i < n && b.bytes.size() < end; ++i) {
            uint8_t c = text_byte(b.random);
            // Bit 7 is cleared first so that it can mark the end: in "s+" the last byte alone has
            // it set, in "s-" the last byte alone has it clear.
            if (keyword == "s+" || keyword == "s-")
                c &= 0x7F;
            b.put(keyword == "s-" ? uint8_t(c | 0x80) : c);
        }
        if (keyword == "s0")
            b.put(0);
        else if (keyword == "s+")
            b.put(uint8_t(0x80 | text_byte(b.random)));
        else if (keyword == "s-")
            b.put(uint8_t(text_byte(b.random) & 0x7F));
    }
    return keyword;
}

// A table of addresses, records or bytes, of the layout its keyword names.
std::string put_table(Builder& b, uint32_t size)
{
    static const char* const kinds[] = {"w",  "w-", "w$",  "<>",  "><", "<>-", "><-",
                                        "bw", "wb", "bw-", "w-b", "b",  "b$",  "b%"};
    // 13 is the last index of kinds and has to change with the table. A trailing minus sign
    // affects the keyword alone; the bytes are laid out as without it.
    std::string keyword = kinds[pick(b.random, 0, 13)];
    if (keyword[0] == '<' || keyword[0] == '>') {
        // Rounds up so that the table covers the piece: size 7 gives 4 addresses in 8 bytes, size
        // 8 gives 5 in 10.
        uint32_t n = size / 2 + 1;
        std::vector<uint16_t> table;
        for (uint32_t i = 0; i < n; ++i)
            table.push_back(b.some_address());
        // The halves are stored as two separate runs. For $1234 and $5678, "<>" gives 34 78 12 56
        // and "><" gives 12 56 34 78.
        bool low_first = keyword[0] == '<';
        for (int half = 0; half < 2; ++half)
            for (uint16_t a : table)
                b.put(uint8_t((half == 0) == low_first ? a : a >> 8));
    } else if (keyword[0] == 'w' || keyword[0] == 'b') {
        uint32_t end = uint32_t(b.bytes.size()) + size;
        while (b.bytes.size() < end) {
            // The record keywords are tested before the first letter, since "wb" and "bw" would
            // otherwise be taken for plain words and bytes. A three-byte record may pass the end
            // by up to two bytes.
            if (keyword == "bw" || keyword == "bw-") {
                b.put(uint8_t(pick(b.random, 0, 255)));
                b.put_word(b.some_address());
            } else if (keyword == "wb" || keyword == "w-b") {
                b.put_word(b.some_address());
                b.put(uint8_t(pick(b.random, 0, 255)));
            } else if (keyword[0] == 'w') {
                b.put_word(b.some_address());
            } else {
                b.put(uint8_t(pick(b.random, 0, 255)));
            }
        }
    }
    return keyword;
}

// Keywords for retyping a range, whether or not they suit its bytes. The count below follows the
// array, so a new entry needs no other change.
const char* const written_types[] = {"s",  "s0", "s+", "s-",  "c",   "w",  "w-", "w$",  "b",  "b$",
                                     "b%", "<>", "><", "<>-", "><-", "bw", "wb", "bw-", "w-b"};
constexpr uint32_t written_type_count = sizeof written_types / sizeof written_types[0];

// The keyword in a random letter case.
std::string random_case(std::mt19937& random, const std::string& keyword)
{
    std::string text = keyword;
    // One style in ten is all upper case, one flips a coin for every character, and the rest leave
    // the keyword as it is. The short circuit draws the coins for style 2 alone.
    uint32_t style = pick(random, 1, 10);
    for (char& c : text)
        if (style == 1 || (style == 2 && chance(random, 50)))
            c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// One entry in one of the notations the reader takes.
std::string entry_text(std::mt19937& random, uint32_t address, const std::string& keyword)
{
    char text[64];
    // Address $00FF comes out as "$00ff" for draws 1 to 6, "$FF" for 7 and 8, and "255" for 9 and
    // 10.
    uint32_t notation = pick(random, 1, 10);
    const char* separator = chance(random, 70) ? " " : ",";
    std::string type = random_case(random, keyword);
    if (type.find('-') != std::string::npos && chance(random, 10)) {
        std::string spaced;
        for (char c : type)
            spaced += std::string(1, c) + " ";
        type = spaced.substr(0, spaced.size() - 1); // "w - b" reads as "w-b"
    }
    if (notation <= 6)
        std::snprintf(text, sizeof text, "$%04x%s%s", address, separator, type.c_str());
    else if (notation <= 8)
        std::snprintf(text, sizeof text, "$%X%s%s", address, separator, type.c_str());
    else
        std::snprintf(text, sizeof text, "%u%s%s", address, separator, type.c_str());
    return text;
}

} // namespace

uint32_t pick(std::mt19937& random, uint32_t low, uint32_t high)
{
    // Both ends are included and low must not exceed high, so callers keep a size from being 0
    // before subtracting 1. The standard leaves the distribution's algorithm to the library, so a
    // seed repeats its case within one standard library.
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
}

std::vector<uint8_t> generate_noise(std::mt19937& random, uint32_t length)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < length; ++i) {
        // Half the bytes are legal opcodes, two in ten text, one in ten zero and two in ten any
        // value.
        uint32_t kind = pick(random, 1, 10);
        if (kind <= 5)
            bytes.push_back(legal_opcodes()[pick(random, 0, uint32_t(legal_opcodes().size()) - 1)]);
        else if (kind <= 7)
            bytes.push_back(text_byte(random));
        else if (kind == 8)
            bytes.push_back(0);
        else
            bytes.push_back(uint8_t(pick(random, 0, 255)));
    }
    return bytes;
}

GeneratedProgram generate_program(std::mt19937& random, uint16_t load, uint32_t length)
{
    // A program has at least one byte, which some_address and generate_symbol_file need for their
    // ranges.
    if (length < 1)
        length = 1;
    // The sum is taken in 32 bits: load $FFFE with length 10 gives $10008, so the length becomes
    // 2.
    if (load + length > 0x10000)
        length = 0x10000 - load;
    Builder b{random, load, length, {}, {}, {}};
    GeneratedProgram program;
    program.load = load;

    static const char inline_kinds[] = "+-0bw";
    static const char* const register_pairs[] = {"ax", "xa", "ay", "ya", "xy", "yx", "aA", "Aa", "xX",
                                                 "Xx", "yY", "Yy", "a0", "0a", "x0", "0x", "y0", "0y"};
    // Subroutine addresses are distinct and never 0.
    std::vector<uint16_t> used;
    // Draws again until the address is new. At most five are ever taken from a range of some 8000,
    // so the loop ends quickly.
    auto fresh_address = [&]() {
        for (;;) {
            uint16_t a = uint16_t(pick(random, 0xE000, 0xFFF0));
            bool known = false;
            for (uint16_t u : used)
                known = known || u == a;
            if (!known) {
                used.push_back(a);
                return a;
            }
        }
    };
    // The subroutines come before the pieces because put_code calls those already in the lists,
    // and the option lines tell the reader how each call is to be taken.
    for (uint32_t i = pick(random, 0, 3); i > 0; --i) {
        // Braces fix the order of evaluation from left to right, so the address is drawn before
        // the kind; in a call with parentheses the order would be open and a seed could give
        // different cases.
        InlineSub sub{fresh_address(), inline_kinds[pick(random, 0, 4)]};
        b.inline_subs.push_back(sub);
        char line[32];
        std::snprintf(line, sizeof line, ".s%c$%04X\n", sub.kind, sub.address);
        program.options += line;
    }
    for (uint32_t i = pick(random, 0, 2); i > 0; --i) {
        const char* pair = register_pairs[pick(random, 0, 17)];
        RegSub sub{fresh_address(), pair[0], pair[1]};
        b.reg_subs.push_back(sub);
        char line[32];
        std::snprintf(line, sizeof line, ".%c%c$%04x\n", sub.first, sub.second, sub.address);
        program.options += line;
    }

    while (b.bytes.size() < length) {
        uint32_t start = b.here();
        uint32_t room = length - uint32_t(b.bytes.size());
        // Pieces have up to a quarter of the length, 1 to 25 bytes for 100. The floor of 2 keeps
        // the range valid for lengths below 4, where the quarter would be 0.
        uint32_t size = std::min(room, pick(random, 1, std::max<uint32_t>(2, length / 4)));
        uint32_t kind = pick(random, 1, 10);
        std::string keyword;
        if (kind <= 5) {
            put_code(b, size);
            keyword = "c";
        } else if (kind <= 7) {
            keyword = put_text(b, size);
        } else if (kind <= 9) {
            keyword = put_table(b, size);
        } else {
            std::vector<uint8_t> noise = generate_noise(random, size);
            b.bytes.insert(b.bytes.end(), noise.begin(), noise.end());
            keyword = chance(random, 50) ? "b$" : "c";
        }
        if (b.bytes.size() > length)
            b.bytes.resize(length); // the last piece is cut at the wanted size
        // Measured from what was written, not from size, since a piece may overrun. The next piece
        // starts here, which leaves neither gaps nor overlaps.
        uint32_t piece_length = b.here() - start;
        if (piece_length > 0)
            program.pieces.push_back({start, piece_length, keyword});
    }
    program.bytes = b.bytes;
    return program;
}

std::string generate_control_file(std::mt19937& random, const GeneratedProgram& program)
{
    // The ranges: the pieces, some split in two and some given another type.
    std::vector<GeneratedPiece> ranges;
    uint32_t load = program.load;
    uint32_t end = load + uint32_t(program.bytes.size());
    // At least 8 bytes must lie below load, or the subtraction could wrap. The length of 0 is a
    // placeholder, filled in by the loop over the starts.
    if (load >= 8 && chance(random, 10))
        ranges.push_back({load - pick(random, 1, 8), 0, "b"}); // bytes before the program
    for (const GeneratedPiece& piece : program.pieces) {
        GeneratedPiece first = piece;
        if (chance(random, 20))
            first.keyword = written_types[pick(random, 0, written_type_count - 1)];
        if (piece.length > 2 && chance(random, 20)) {
            // From 1 to length - 1, so neither part is empty. A piece of 10 bytes at $1000 cut at
            // 4 gives $1000 with 4 bytes and $1004 with 6.
            uint32_t cut = pick(random, 1, piece.length - 1);
            GeneratedPiece second{piece.start + cut, piece.length - cut, first.keyword};
            if (chance(random, 50))
                second.keyword = written_types[pick(random, 0, written_type_count - 1)];
            first.length = cut;
            ranges.push_back(first);
            ranges.push_back(second);
        } else {
            ranges.push_back(first);
        }
    }
    uint32_t close = end;
    if (end < 0x10000 && chance(random, 10))
        close = std::min<uint32_t>(0x10000, end + pick(random, 1, 6)); // the end entry past the program
    while (!ranges.empty() && ranges.back().start >= close)
        ranges.pop_back();

    // Lengths follow from the starts; a split table of an odd count becomes bytes.
    for (size_t i = 0; i < ranges.size(); ++i) {
        // The last range stretches to close, so an end entry three bytes past the program makes it
        // three bytes longer. That, a split, or the cut of the final piece can leave a two-half
        // table with an odd length.
        uint32_t next = i + 1 < ranges.size() ? ranges[i + 1].start : close;
        ranges[i].length = next - ranges[i].start;
        if ((ranges[i].keyword[0] == '<' || ranges[i].keyword[0] == '>') && ranges[i].length % 2 != 0)
            ranges[i].keyword = "b$";
    }

    std::string text;
    if (chance(random, 50))
        text += "; generated control file\n\n";
    // Options before, between or after the entries.
    bool options_first = chance(random, 60);
    if (options_first)
        text += program.options;
    std::string line;
    uint32_t on_line = 0;
    auto end_line = [&]() {
        if (line.empty())
            return;
        // The comment contains something shaped like an entry, so a reader that fails to skip
        // comments would take in a false range.
        if (chance(random, 15))
            line += " ; a comment, $1234 c";
        text += line + "\n";
        if (chance(random, 10))
            text += chance(random, 50) ? "\n" : "* comment line $2000 c\n";
        line.clear();
        on_line = 0;
    };
    for (const GeneratedPiece& range : ranges) {
        if (!line.empty())
            line += chance(random, 50) ? ", " : ",";
        line += entry_text(random, range.start, range.keyword);
        // The limit is drawn anew after each entry: a line ends after one entry in a third of the
        // cases, after two in two thirds of the rest, and after three at the latest.
        if (++on_line >= pick(random, 1, 3))
            end_line();
    }
    // Entries still waiting share their line with the end entry.
    if (!line.empty())
        line += ", ";
    // An end at $10000 does not fit in 16 bits and is written as address 0.
    line += entry_text(random, close & 0xFFFF, "end");
    end_line();
    if (!options_first)
        text += program.options;
    // The conversion comes last, so it reaches every line of the file, options included.
    if (chance(random, 15)) {
        std::string crlf;
        for (char c : text)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        text = crlf;
    }
    return text;
}

std::string generate_symbol_file(std::mt19937& random, const GeneratedProgram& program)
{
    std::string text = "; names for the generated program\n";
    uint32_t count = pick(random, 0, 8);
    for (uint32_t i = 0; i < count; ++i) {
        // Seven in ten addresses lie in the program, which must not be empty. The name is made
        // from the address, so drawing an address twice repeats the same definition instead of
        // creating a conflict.
        uint32_t address = chance(random, 70)
                               ? program.load + pick(random, 0, uint32_t(program.bytes.size()) - 1)
                               : pick(random, 0, 0xFFFF);
        char line[64];
        if (chance(random, 70))
            std::snprintf(line, sizeof line, "u_%04x = $%04X ; user name\n", address, address);
        else
            std::snprintf(line, sizeof line, "u_%04x\tequ\t%u\n", address, address);
        text += line;
    }
    return text;
}

std::vector<uint8_t> load_address_file(const GeneratedProgram& program)
{
    std::vector<uint8_t> file(program.bytes.size() + 2);
    // Low byte first, as the 6502 stores addresses: load $1001 gives 01 10, and the program
    // follows at index 2.
    file[0] = uint8_t(program.load);
    file[1] = uint8_t(program.load >> 8);
    std::copy(program.bytes.begin(), program.bytes.end(), file.begin() + 2);
    return file;
}
