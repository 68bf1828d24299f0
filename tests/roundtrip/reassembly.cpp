// The reassembly oracle: ca65 input from kavo's source, ca65 and ld65 run
// without a shell, and the byte comparison range by range.
#include "tests/roundtrip/reassembly.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <utility>

#include "tests/support/test_support.h"

namespace reassembly {

namespace {

// A keyword has to match one of these whole, after lower-casing. "skip" and "end" are absent
// because the source writes no bytes for them.
const char* const written_keywords[] = {"s",  "s0", "s+", "s-",  "c",   "w",  "w-", "w$",  "b",  "b$",
                                        "b%", "<>", "><", "<>-", "><-", "bw", "wb", "bw-", "w-b"};

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A carriage return is stripped at the end only. For a text of just "\r", last is npos and the
// length npos - 0 + 1 wraps to 0, which gives "" as wanted.
std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The db operand list with <expr and >expr written as .lobyte(expr) and .hibyte(expr).
std::string convert_db_operands(const std::string& operands)
{
    // ca65 binds a unary < or > tighter than a minus, so >z1234-1 would subtract from the high
    // byte. With z1234 at $1234 that gives $11, while .hibyte(z1234-1) takes the high byte of
    // $1233, which is $12.
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    for (char c : operands) {
        // Commas inside quotes belong to the string and must not split it. A string item begins
        // with its quote, so a < or > within it is not rewritten below.
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    // The last operand has no comma after it and is still waiting in item.
    items.push_back(item);
    std::string result;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string value = trim(items[i]);
        if (!value.empty() && (value[0] == '<' || value[0] == '>'))
            value = std::string(value[0] == '<' ? ".lobyte(" : ".hibyte(") + value.substr(1) + ")";
        result += (i ? ", " : "") + value;
    }
    return result;
}

// One source line as ca65 input.
std::string convert_line(const std::string& line)
{
    // The operation follows the label field; a label starts in column 0.
    size_t op = 0;
    if (!line.empty() && line[0] != ' ' && line[0] != ';') {
        op = line.find(' ');
        if (op == std::string::npos)
            return line;
    }
    size_t first = line.find_first_not_of(' ', op);
    if (first == std::string::npos)
        return line;
    // The label part keeps its padding blanks, so the operation stays in its column.
    std::string label = line.substr(0, first);
    std::string operation = line.substr(first);
    if (operation.compare(0, 8, "include ") == 0)
        return label + ".include \"" + trim(operation.substr(8)) + "\"";
    if (operation.compare(0, 3, "db ") == 0)
        return label + "db " + convert_db_operands(operation.substr(3));
    // Everything else passes unchanged, including immediate operands such as #<z1234. The words db
    // and dw need no rewriting because ca65_source() defines them as macros.
    return line;
}

} // namespace

bool have_assembler()
{
    std::string log;
    return run_program({"ca65", "--version"}, ".", &log) == 0 &&
           run_program({"ld65", "--version"}, ".", &log) == 0;
}

// A name without a slash is looked up on PATH, and one that is not found gives 127, as a shell
// would. An empty argv gives -1. log may be null; otherwise its old text is replaced, not added
// to.
int run_program(const std::vector<std::string>& argv, const std::string& dir, std::string* log)
{
    if (argv.empty())
        return -1;
    std::string program = argv[0].find('/') == std::string::npos ? find_on_path(argv[0]) : argv[0];
    if (program.empty()) {
        if (log)
            *log = argv[0] + ": not found on PATH\n";
        return 127;
    }
    // The leading :: picks the global function of the test support; without it the name would find
    // this namespace's own run_program.
    RunResult run = ::run_program(program, std::vector<std::string>(argv.begin() + 1, argv.end()), dir);
    if (log)
        *log = run.out + run.err;
    return run.exit_code;
}

// Each round of the inner loop reads one entry, an address and its keyword, and several may share
// a line. The ends are filled in after the whole text is read, since each depends on the entry
// that follows.
std::vector<Range> parse_control_text(const std::string& text)
{
    std::vector<Range> ranges;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t pos = 0;
        while (pos < line.size()) {
            char c = line[pos];
            if (c == ' ' || c == '\t' || c == ',') {
                ++pos;
                continue;
            }
            bool hex = c == '$';
            if (!hex && !std::isdigit(static_cast<unsigned char>(c)))
                break; // option, comment or anything else ends the line
            if (hex)
                ++pos;
            uint32_t value = 0;
            while (pos < line.size() && (hex ? std::isxdigit(static_cast<unsigned char>(line[pos]))
                                             : std::isdigit(static_cast<unsigned char>(line[pos])))) {
                char d = char(std::tolower(static_cast<unsigned char>(line[pos++])));
                // The value is cut to 16 bits after each digit, so a long number cannot overflow:
                // $1C000 becomes $C000.
                value = (value * (hex ? 16 : 10) + uint32_t(d <= '9' ? d - '0' : d - 'a' + 10)) & 0xFFFF;
            }
            Range range;
            range.start = value;
            if (pos >= line.size() || line[pos] == '\r') {
                range.keyword = "";
            } else {
                ++pos; // the separator after the address
                // Blanks inside the keyword are dropped, so "b $" reads as "b$". A comma ends the
                // entry but not the line, and a semicolon ends both.
                while (pos < line.size() && line[pos] != ',' && line[pos] != ';' && line[pos] != '\r') {
                    if (line[pos] != ' ' && line[pos] != '\t')
                        range.keyword += line[pos];
                    ++pos;
                }
            }
            ranges.push_back(range);
            if (pos < line.size() && line[pos] == ';')
                break;
        }
    }
    // Entries are not sorted. Two entries at $1000 leave the first with end $0FFF, below its own
    // start, and written_ranges() then drops it.
    for (size_t i = 0; i < ranges.size(); ++i)
        ranges[i].end = i + 1 < ranges.size() ? (ranges[i + 1].start - 1) & 0xFFFF : 0xFFFF;
    return ranges;
}

std::vector<Range> written_ranges(const std::vector<Range>& ranges)
{
    std::vector<Range> written;
    for (const Range& range : ranges) {
        std::string keyword = lower(range.keyword);
        if (keyword == "end")
            break;
        bool writes = false;
        for (const char* k : written_keywords)
            writes = writes || keyword == k;
        if (writes && range.end >= range.start)
            written.push_back(range);
    }
    return written;
}

namespace {

// ca65's name of the processor that kavo's header names, or "" for the 6502.
std::string ca65_cpu(const std::string& kavo_source)
{
    // The names are looked for only before the first blank line, so the same text further down
    // does not change the processor. A name that is absent gives npos, which is never less than
    // header_end, even when there is no blank line.
    const std::pair<const char*, const char*> names[] = {
        {";Processor: 6502 with undocumented opcodes\n", "6502X"},
        {";Processor: 65C02\n", "65C02"},
    };
    size_t header_end = kavo_source.find("\n\n");
    for (const auto& [line, name] : names)
        if (kavo_source.find(line) < header_end)
            return name;
    return "";
}

} // namespace

std::string ca65_source(const std::string& kavo_source, uint32_t org, bool petscii)
{
    std::ostringstream out;
    // These lines must come before the source: its labels stand without colons, and db and dw mean
    // nothing to ca65 until they are defined.
    out << ".feature labels_without_colons\n.define db .byte\n.define dw .word\n";
    if (std::string cpu = ca65_cpu(kavo_source); !cpu.empty())
        out << ".setcpu \"" << cpu << "\"\n";
    if (petscii) {
        // kavo writes PETSCII letters with their case swapped.
        for (int i = 0; i < 26; ++i) {
            // For i = 0 this maps $61 to $41 and $41 to $C1. std::hex stays in force for the
            // second line, and std::dec ends it there.
            out << ".charmap $" << std::hex << (0x61 + i) << ", $" << (0x41 + i) << "\n";
            out << ".charmap $" << (0x41 + i) << ", $" << (0xC1 + i) << std::dec << "\n";
        }
    }
    char origin[32];
    std::snprintf(origin, sizeof origin, ".org $%04x\n", unsigned(org));
    out << origin;
    std::istringstream lines(kavo_source);
    std::string line;
    while (std::getline(lines, line))
        out << convert_line(line) << "\n";
    return out.str();
}

// The steps are to translate, assemble, link and compare. image is indexed by address, so it must
// reach the end of every written range; load_program() makes it 64 KiB. The work files have fixed
// names, so another check in the same dir overwrites them.
Report check(const std::string& dir, const std::string& source_name, const std::vector<uint8_t>& image,
             const std::vector<Range>& ranges, bool petscii)
{
    Report report;
    std::vector<Range> written = written_ranges(ranges);
    uint32_t org = written.empty() ? 0 : written.front().start;
    std::string source = read_file(dir + "/" + source_name);
    if (source.empty()) {
        report.error = "no source " + dir + "/" + source_name;
        return report;
    }
    char config[256];
    // The area reaches from the origin to the top of memory: $C000 gives size $04000, and origin 0
    // gives $10000, which is why five digits are printed. %%O leaves %O in the text, which ld65
    // replaces by its output name.
    std::snprintf(config, sizeof config,
                  "MEMORY { RAM: start = $%04x, size = $%05x, file = %%O; }\n"
                  "SEGMENTS { CODE: load = RAM, type = rw; }\n",
                  unsigned(org), unsigned(0x10000 - org));
    if (!write_file(dir + "/reassembly.s", ca65_source(source, org, petscii)) ||
        !write_file(dir + "/reassembly.cfg", config)) {
        report.error = "cannot write the assembler input in " + dir;
        return report;
    }
    std::string log;
    if (run_program({"ca65", "-o", "reassembly.o", "reassembly.s"}, dir, &log) != 0) {
        report.error = "ca65 failed:\n" + log;
        return report;
    }
    if (run_program({"ld65", "-C", "reassembly.cfg", "-o", "reassembly.bin", "reassembly.o"}, dir, &log) !=
        0) {
        report.error = "ld65 failed:\n" + log;
        return report;
    }
    std::string bytes = read_file(dir + "/reassembly.bin");
    report.assembled.assign(bytes.begin(), bytes.end());
    // From here on ran is true even if bytes differ; callers have to look at mismatches as well.
    report.ran = true;
    // offset counts through the assembled bytes while a counts addresses. Ranges that are not
    // written take no room in the output, so the written ones follow each other there without
    // gaps.
    size_t offset = 0;
    for (const Range& range : written) {
        char where[96];
        std::snprintf(where, sizeof where, "$%04x-$%04x %s", unsigned(range.start), unsigned(range.end),
                      range.keyword.c_str());
        for (uint32_t a = range.start; a <= range.end; ++a, ++offset) {
            // No later range can have bytes either, so one message is enough.
            if (offset >= report.assembled.size()) {
                report.mismatches.push_back(std::string(where) + ": the assembled bytes end before it");
                return report;
            }
            if (report.assembled[offset] != image[a]) {
                char text[160];
                std::snprintf(text, sizeof text, "%s: byte at $%04x assembled as $%02x, program has $%02x",
                              where, unsigned(a), report.assembled[offset], image[a]);
                report.mismatches.push_back(text);
                // One mismatch is reported per range, and the rest of it is stepped over. In
                // $1000-$100F with a difference at $1003, offset goes from 3 to 3 + 13 = 16, the
                // first byte of the next range.
                offset += range.end - a + 1;
                break;
            }
        }
    }
    if (offset < report.assembled.size())
        report.mismatches.push_back("the source assembles to " +
                                    std::to_string(report.assembled.size() - offset) +
                                    " bytes more than its ranges hold");
    return report;
}

bool load_program(const std::string& path, std::vector<uint8_t>* image, uint32_t* load, uint32_t* length)
{
    std::string bytes = read_file(path);
    if (bytes.size() < 2)
        return false;
    *load = uint8_t(bytes[0]) | uint32_t(uint8_t(bytes[1])) << 8;
    *length = uint32_t(bytes.size() - 2);
    // A program may fill memory to the last byte: $C000 with $4000 bytes adds up to exactly $10000
    // and is accepted.
    if (*load + *length > 0x10000)
        return false;
    image->assign(0x10000, 0);
    for (uint32_t i = 0; i < *length; ++i)
        (*image)[*load + i] = uint8_t(bytes[2 + i]);
    return true;
}

} // namespace reassembly
