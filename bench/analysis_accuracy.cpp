// Measures how well kavo's analyses tell code from data: builds programs with
// cl65 for several targets and optimisation levels, takes the linker's map as
// the truth (code: STARTUP, LOWCODE, ONCE, CODE; data: every other segment in
// the file and the bytes between segments), or for hand-written programs the
// assembler's listing (code: the bytes of instructions; data: the bytes of
// directives), runs -c, -d and --trace on each
// and reports the bytes classified right, code taken for data and data taken
// for code side by side; then once more with every byte that a run of the
// program on a plain 6502 executed counted as code, since the cc65 library
// keeps self-modifying routines in its data segment; then times -c against
// --trace on a large program.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/run6502.h"

namespace {

namespace fs = std::filesystem;

// What the ca65 source of --trace holds of address pairs and fills.
struct SourceCounts {
    uint32_t named_halves = 0;  // immediate loads written as #<name or #>name
    uint32_t number_halves = 0; // immediate loads written as numbers that pair into an in-program address
    uint32_t fill_lines = 0;    // .res lines
    uint32_t fill_bytes = 0;    // the bytes they stand for
};

// One program of the measurement: a source of bench/accuracy built for a target.
struct Build {
    const char* source;
    const char* target;
    const char* options; // optimisation and configuration options of cl65
    bool listing = false; // the listing, not the map's segments, tells code from data
};

const Build builds[] = {
    {"sort.c", "c64", "-O"},
    {"sort.c", "plus4", "-Oirs"},
    {"strings.c", "c64", "-O"},
    {"strings.c", "c128", "-Os"},
    {"calc.c", "c64", "-Oirs"},
    {"calc.c", "pet", ""},
    {"screen.c", "c64", "-O"},
    {"screen.c", "c128", "-Oirs"},
    {"handlers.c", "c64", "-O"},
    {"handlers.c", "plus4", ""},
    {"lists.c", "c64", "-Or"},
    {"lists.c", "c128", "-O"},
    {"numbers.c", "c64", "-O"},
    {"numbers.c", "pet", "-Oirs"},
    {"bits.c", "c64", ""},
    {"bits.c", "plus4", "-O"},
    {"events.c", "c64", "-O"},
    {"events.c", "vic20", "-Oirs -C vic20-32k.cfg"},
    {"events.c", "c16", ""},
    {"strings.c", "vic20", "-O -C vic20-32k.cfg"},
    {"lists.c", "c16", "-Or"},
    {"misc.c", "c64", "-O"},
    {"misc.c", "c128", "-Oirs"},
    {"misc.c", "pet", "-Os"},
    {"misc.c", "plus4", ""},
    {"pointers.c", "c64", "-O"},
    {"pointers.c", "c128", "-Oirs"},
    {"pointers.c", "pet", ""},
    {"dispatch.s", "c64", "-C c64-asm.cfg"},
    {"rom.s", "none", "-C @rom.cfg"},
    {"tricks.s", "c64", "-C c64-asm.cfg", true},
};

const char* const modes[] = {"-c", "-d", "--trace"};
constexpr int mode_count = 3;

// Runs of each command in the timing; the median counts.
constexpr int timing_runs = 11;
// Instructions a run of a program may take; the ROM image loops for ever.
constexpr uint64_t run_steps = 5000000;
// Functions of the generated large program.
constexpr int large_functions = 200;

struct Score {
    uint32_t right = 0;
    uint32_t code_as_data = 0;
    uint32_t data_as_code = 0;
};

struct Program {
    std::string name;
    uint32_t load = 0;
    std::vector<uint8_t> bytes;
    uint16_t start = 0;
    std::vector<uint8_t> truth;       // 1 for code
    std::vector<std::string> segment; // the map's segment of each byte, "" between segments
    Score scores[mode_count];
    std::vector<uint8_t> found[mode_count]; // 1 where the analysis says code
    RunResult run;                          // the program run on a plain 6502
    SourceCounts ca65;                      // of the ca65 source that --trace writes
    std::vector<uint8_t> witnessed;         // truth, and 1 for every byte the run executed
    Score run_scores[mode_count];           // against witnessed
    Score auto_score;                       // --trace --platform=auto without -s, against truth
    bool auto_start = false;                // that run found the start address itself
};

// With --details, every stretch that --trace takes wrongly is listed.
bool details = false;

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a shell command in dir; true for exit status 0.
bool run_in(const fs::path& dir, const std::string& command)
{
    std::string line = "cd '" + dir.string() + "' && " + command;
    return std::system(line.c_str()) == 0;
}

bool is_code_segment(const std::string& name)
{
    return name == "STARTUP" || name == "LOWCODE" || name == "ONCE" || name == "CODE";
}

bool is_outside_file(const std::string& name)
{
    return name == "BSS" || name == "ZEROPAGE" || name == "EXTZP" || name == "LOADADDR";
}

// Marks the code segments of the map's segment list in truth.
bool read_map(const fs::path& map, Program& p)
{
    std::istringstream in(read_text(map));
    std::string line;
    bool in_list = false;
    bool any = false;
    p.truth.assign(p.bytes.size(), 0);
    p.segment.assign(p.bytes.size(), "");
    while (std::getline(in, line)) {
        if (line.rfind("Segment list:", 0) == 0) {
            in_list = true;
            continue;
        }
        if (!in_list)
            continue;
        if (line.rfind("Exports list", 0) == 0)
            break;
        std::istringstream fields(line);
        std::string name, start, end;
        if (!(fields >> name >> start >> end) || name == "Name" || name[0] == '-')
            continue;
        char* rest = nullptr;
        unsigned long first = std::strtoul(start.c_str(), &rest, 16);
        if (*rest)
            continue;
        unsigned long last = std::strtoul(end.c_str(), &rest, 16);
        any = true;
        if (is_outside_file(name))
            continue;
        for (unsigned long a = first; a <= last; ++a) {
            if (a < p.load || a >= p.load + p.bytes.size())
                continue;
            size_t i = a - p.load;
            // A code segment wins over a data segment that the linker lays over it.
            if (p.segment[i].empty() || is_code_segment(name))
                p.segment[i] = name;
            if (is_code_segment(name))
                p.truth[i] = 1;
        }
    }
    return any;
}

// The start address: the SYS line of a BASIC stub, or the reset vector of an image that holds it.
bool find_start(Program& p)
{
    const std::vector<uint8_t>& b = p.bytes;
    if (b.size() > 6 && b[4] == 0x9E) {
        uint32_t value = 0;
        size_t i = 5;
        while (i < b.size() && b[i] == ' ')
            ++i;
        for (; i < b.size() && b[i] >= '0' && b[i] <= '9'; ++i)
            value = value * 10 + (b[i] - '0');
        p.start = uint16_t(value);
        return value > p.load;
    }
    if (p.load + b.size() == 0x10000 && p.load <= 0xFFFA) {
        size_t at = 0xFFFC - p.load;
        p.start = uint16_t(b[at] | b[at + 1] << 8);
        return true;
    }
    return false;
}

// Per address of the program, 1 where default.ct says code.
std::vector<uint8_t> read_control_code(const fs::path& ct, const Program& p)
{
    std::vector<uint8_t> code(p.bytes.size(), 0);
    std::istringstream in(read_text(ct));
    std::string line;
    std::vector<std::pair<uint32_t, std::string>> entries;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '$')
            continue;
        uint32_t start = uint32_t(std::strtoul(line.c_str() + 1, nullptr, 16));
        size_t comma = line.find(',');
        std::string keyword;
        for (size_t i = comma + 1; comma != std::string::npos && i < line.size(); ++i) {
            if (line[i] == ';' || line[i] == ',')
                break;
            if (line[i] != ' ' && line[i] != '\t')
                keyword += line[i];
        }
        entries.emplace_back(start, keyword);
    }
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].second != "c" && entries[i].second != "C")
            continue;
        uint32_t end = entries[i + 1].first == 0 ? 0x10000 : entries[i + 1].first;
        for (uint32_t a = entries[i].first; a < end; ++a)
            if (a >= p.load && a < p.load + p.bytes.size())
                code[a - p.load] = 1;
    }
    return code;
}

std::string kavo_command(const std::string& mode, const std::string& file, uint16_t start)
{
    char start_option[16];
    std::snprintf(start_option, sizeof start_option, "-$%04x", start);
    return std::string("'") + KAVO_BINARY + "' " + mode + " " + file + " '" + start_option +
           "' >/dev/null 2>&1";
}

// The command of --trace --platform=auto without a start address; its messages go to messages.
std::string auto_command(const std::string& file, const std::string& messages)
{
    return std::string("'") + KAVO_BINARY + "' --trace --platform=auto --verify " + file + " >/dev/null 2>" +
           messages;
}

// Marks code in truth from a ca65 listing: every byte of an instruction line is
// code, every byte of a directive (and of the lines that continue it) data,
// except where the directive's bytes are run as part of the code, as kavo
// writes them: the parameters right behind a JSR, and a lone BIT opcode
// ($24 or $2c) that skips the instruction behind it. The segments' starts
// come from the map; the listing counts from each start.
bool read_listing(const fs::path& listing, const fs::path& map, Program& p)
{
    std::istringstream map_in(read_text(map));
    std::vector<std::pair<std::string, uint32_t>> starts;
    std::string line;
    bool in_list = false;
    while (std::getline(map_in, line)) {
        if (line.rfind("Segment list:", 0) == 0)
            in_list = true;
        else if (in_list && line.rfind("Exports list", 0) == 0)
            break;
        std::istringstream fields(line);
        std::string name, start;
        if (in_list && fields >> name >> start && name != "Name" && name[0] != '-')
            starts.emplace_back(name, uint32_t(std::strtoul(start.c_str(), nullptr, 16)));
    }
    std::istringstream in(read_text(listing));
    uint32_t base = 0;
    bool code = false;
    bool after_jsr = false; // the statement before was a JSR
    bool any = false;
    // Columns of a listing line: address with "r", include level, the bytes, the source.
    constexpr size_t bytes_column = 11;
    constexpr size_t source_column = 24;
    while (std::getline(in, line)) {
        if (line.size() < bytes_column || line[6] != 'r')
            continue;
        uint32_t offset = uint32_t(std::strtoul(line.substr(0, 6).c_str(), nullptr, 16));
        std::string source = line.size() > source_column ? line.substr(source_column) : "";
        source = source.substr(0, source.find(';'));
        size_t segment = source.find(".segment");
        if (segment != std::string::npos) {
            size_t q = source.find('"', segment);
            std::string name = source.substr(q + 1, source.find('"', q + 1) - q - 1);
            for (const auto& [n, start] : starts)
                if (n == name)
                    base = start;
            continue;
        }
        std::istringstream words(source);
        std::string word;
        words >> word;
        if (!word.empty() && word.back() == ':')
            word.clear(), words >> word;
        if (!word.empty()) {
            std::string rest;
            std::getline(words, rest);
            rest.erase(0, rest.find_first_not_of(" \t"));
            rest.erase(rest.find_last_not_of(" \t") + 1);
            bool bit_skip = word == ".byte" && (rest == "$2C" || rest == "$24");
            code = word[0] != '.' || bit_skip || (after_jsr && word == ".byte");
            after_jsr = word == "jsr";
        }
        std::istringstream bytes(line.substr(bytes_column, source_column - bytes_column));
        std::string pair;
        for (uint32_t k = 0; bytes >> pair; ++k) {
            uint32_t a = base + offset + k;
            if (a >= p.load && a < p.load + p.bytes.size()) {
                p.truth[a - p.load] = code ? 1 : 0;
                any = true;
            }
        }
    }
    return any;
}

// Counts the immediate loads of a ca65 source that carry an address half: as
// names, and as numbers two of which, at most six instructions apart, form an
// address in load..end-1 with no call or jump between them (in one register
// either way round, the first value pushed, stored or moved before the second
// load; in two, the low byte in A before X and Y, in X before Y); and the fill lines.
SourceCounts count_source(const std::string& text, uint32_t load, uint32_t end)
{
    SourceCounts counts;
    std::istringstream source(text);
    std::string line;
    struct Load {
        int instruction;
        char reg;
        int value;
        bool counted;
        bool kept;
    };
    std::vector<Load> window;
    int instruction = 0;
    while (std::getline(source, line)) {
        if (line.empty() || line[0] == ';')
            continue;
        size_t op = line[0] == ' ' ? 0 : line.find(' '); // past a label
        if (op != std::string::npos)
            op = line.find_first_not_of(' ', op);
        if (op == std::string::npos)
            continue;
        std::string rest = line.substr(op);
        if (rest.rfind(".res ", 0) == 0) {
            ++counts.fill_lines;
            counts.fill_bytes += uint32_t(std::strtoul(rest.c_str() + 5, nullptr, 10));
            continue;
        }
        if (rest.size() < 4 || rest[0] == '.')
            continue;
        ++instruction;
        std::string mnemonic = rest.substr(0, 3);
        if (mnemonic == "jsr" || mnemonic == "jmp" || mnemonic == "rts" || mnemonic == "rti" || mnemonic == "brk") {
            window.clear();
            continue;
        }
        // Where the value of a register goes before it is loaded again.
        char kept = mnemonic == "pha" || mnemonic == "sta" || mnemonic == "tax" || mnemonic == "tay" ? 'a'
                    : mnemonic == "stx" || mnemonic == "txa"                                     ? 'x'
                    : mnemonic == "sty" || mnemonic == "tya"                                     ? 'y'
                                                                                                 : 0;
        for (Load& l : window)
            if (l.reg == kept)
                l.kept = true;
        bool immediate = (rest.rfind("lda #", 0) == 0 || rest.rfind("ldx #", 0) == 0 || rest.rfind("ldy #", 0) == 0);
        if (!immediate)
            continue;
        if (rest[5] == '<' || rest[5] == '>') {
            ++counts.named_halves;
            continue;
        }
        if (rest[5] != '$')
            continue;
        int value = int(std::strtol(rest.c_str() + 6, nullptr, 16));
        window.erase(std::remove_if(window.begin(), window.end(),
                                    [instruction](const Load& l) { return instruction - l.instruction > 6; }),
                     window.end());
        bool counted = false;
        char reg = rest[2];
        for (Load& earlier : window) {
            uint32_t low_first = uint32_t(earlier.value | value << 8);
            uint32_t high_first = uint32_t(value | earlier.value << 8);
            if (earlier.reg == reg && !earlier.kept)
                continue;
            bool low_fits = low_first >= load && low_first < end && (earlier.reg == reg || earlier.reg < reg);
            bool high_fits = high_first >= load && high_first < end && (earlier.reg == reg || earlier.reg > reg);
            if (low_fits || high_fits) {
                counts.number_halves += earlier.counted ? 1 : 2;
                earlier.counted = true;
                counted = true;
                break;
            }
        }
        window.push_back({instruction, reg, value, counted, false});
    }
    return counts;
}

// The syntaxes whose sources name a rebuild command in their header.
const char* const other_syntaxes[] = {"ca65", "64tass", "acme"};

// Writes the traced source in each other syntax, runs the rebuild command its
// header names and compares the rebuilt file with the program file; false at
// the first one that fails, with a message.
bool rebuild_in_every_syntax(Program& p, const fs::path& dir)
{
    std::string program = read_text(dir / "prog.prg");
    for (const char* syntax : other_syntaxes) {
        std::string mode = std::string("--trace --syntax=") + syntax;
        fs::remove(dir / "prog.rebuilt.prg");
        bool written = run_in(dir, kavo_command(mode, "prog.prg", p.start));
        if (std::string(syntax) == "ca65")
            p.ca65 = count_source(read_text(dir / "prog.a"), p.load, p.load + uint32_t(p.bytes.size()));
        std::istringstream source(read_text(dir / "prog.a"));
        std::string line;
        std::string command;
        while (written && command.empty() && std::getline(source, line))
            if (line.rfind(";Rebuild: ", 0) == 0)
                command = line.substr(10);
        if (!written || command.empty() || !run_in(dir, command + " >rebuild.log 2>&1") ||
            read_text(dir / "prog.rebuilt.prg") != program) {
            std::fprintf(stderr, "%s: the %s source of --trace does not rebuild the program (see %s)\n",
                         p.name.c_str(), syntax, dir.c_str());
            return false;
        }
    }
    return true;
}

// The bytes of code classified as truth says.
Score score(const std::vector<uint8_t>& code, const std::vector<uint8_t>& truth)
{
    Score s;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == truth[i])
            ++s.right;
        else if (truth[i])
            ++s.code_as_data;
        else
            ++s.data_as_code;
    }
    return s;
}

bool measure(Program& p, const fs::path& dir)
{
    for (int m = 0; m < mode_count; ++m) {
        fs::remove(dir / "default.ct");
        // --trace also rebuilds its source and compares it with the program.
        std::string mode = m == mode_count - 1 ? std::string(modes[m]) + " --verify" : modes[m];
        if (!run_in(dir, kavo_command(mode, "prog.prg", p.start))) {
            std::fprintf(stderr,
                         "%s: kavo %s failed (exit code 5: the source does not rebuild the program)\n",
                         p.name.c_str(), mode.c_str());
            return false;
        }
        p.found[m] = read_control_code(dir / "default.ct", p);
        if (m == mode_count - 1 && !rebuild_in_every_syntax(p, dir))
            return false;
        p.scores[m] = score(p.found[m], p.truth);
        p.run_scores[m] = score(p.found[m], p.witnessed);
    }
    // The platform's own start: --trace --platform=auto without -s.
    fs::remove(dir / "default.ct");
    if (!run_in(dir, auto_command("prog.prg", "auto.log"))) {
        std::fprintf(stderr, "%s: kavo --trace --platform=auto failed (see %s/auto.log)\n", p.name.c_str(),
                     dir.c_str());
        return false;
    }
    char start_text[32];
    std::snprintf(start_text, sizeof start_text, "Start: $%04x", p.start);
    p.auto_start = read_text(dir / "auto.log").find(start_text) != std::string::npos;
    p.auto_score = score(read_control_code(dir / "default.ct", p), p.truth);
    return true;
}

// Builds one program in its own folder under work and measures it.
bool build_and_measure(const Build& b, const fs::path& work, Program& p)
{
    std::string stem = fs::path(b.source).stem().string();
    std::string options = b.options;
    p.name = stem + "-" + b.target + (options.empty() ? "" : " " + options);
    std::string folder = stem + "-" + b.target + (options.empty() ? "" : options);
    std::replace(folder.begin(), folder.end(), ' ', '_');
    std::replace(folder.begin(), folder.end(), '@', '_');
    fs::path dir = work / folder;
    fs::create_directories(dir);
    size_t at = options.find('@');
    if (at != std::string::npos)
        options.replace(at, 1, std::string(ACCURACY_SOURCES) + "/");
    std::string command = "cl65 -t " + std::string(b.target) + " " + options + " -m prog.map " +
                          (b.listing ? "-l prog.lst " : "") + "-o prog.prg '" + ACCURACY_SOURCES + "/" + b.source +
                          "' >build.log 2>&1";
    if (!run_in(dir, command)) {
        std::fprintf(stderr, "%s: cl65 failed, see %s/build.log\n", p.name.c_str(), dir.c_str());
        return false;
    }
    std::string file = read_text(dir / "prog.prg");
    if (file.size() < 3)
        return false;
    p.load = uint8_t(file[0]) | uint8_t(file[1]) << 8;
    p.bytes.assign(file.begin() + 2, file.end());
    if (!read_map(dir / "prog.map", p) || !find_start(p) ||
        (b.listing && !read_listing(dir / "prog.lst", dir / "prog.map", p))) {
        std::fprintf(stderr, "%s: no segment list or no start address\n", p.name.c_str());
        return false;
    }
    p.run = run_program(p.bytes, p.load, p.start, run_steps);
    // Only a run that came back to its caller is taken as a witness: one that
    // the crude operating system led astray may have run through data.
    p.witnessed = p.truth;
    for (size_t i = 0; i < p.bytes.size() && p.run.end == "returned"; ++i)
        p.witnessed[i] |= p.run.executed[i];
    return measure(p, dir);
}

double percent(uint32_t part, uint32_t whole)
{
    return whole ? 100.0 * part / whole : 0.0;
}

// Lists the stretches where --trace and the map disagree, and whether the run executed them.
void print_details(const Program& p, const std::vector<uint8_t>& truth)
{
    const std::vector<uint8_t>& traced = p.found[mode_count - 1];
    const std::vector<uint8_t>& ran = p.run.executed;
    size_t i = 0;
    while (i < traced.size()) {
        if (traced[i] == truth[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < traced.size() && traced[j + 1] != truth[j + 1] && truth[j + 1] == truth[i] &&
               ran[j + 1] == ran[i] && p.segment[j + 1] == p.segment[i])
            ++j;
        std::printf("    $%04zx-$%04zx %s (%s)%s\n", p.load + i, p.load + j,
                    truth[i] ? "code taken for data" : "data taken for code",
                    p.segment[i].empty() ? "between segments" : p.segment[i].c_str(),
                    ran[i] ? ", executed by the run" : "");
        i = j + 1;
    }
}

void print_row(const char* name, uint32_t bytes, const Score* scores)
{
    std::printf("%-24s %6u", name, bytes);
    for (int m = 0; m < mode_count; ++m)
        std::printf(" | %7.2f%% %5u %5u", percent(scores[m].right, bytes), scores[m].code_as_data,
                    scores[m].data_as_code);
    std::printf("\n");
}

// A C source of many small functions with texts and switches, for a large program.
std::string large_source()
{
    std::string s = "#include <stdio.h>\n#include <string.h>\nunsigned total;\n";
    char line[512];
    for (int i = 0; i < large_functions; ++i) {
        std::snprintf(
            line, sizeof line,
            "static const char t%d[] = \"FUNCTION %d WRITES A LINE OF TEXT\";\n"
            "unsigned f%d(unsigned v) {\n"
            "  unsigned k;\n"
            "  for (k = 0; k < (v & 7); ++k) total += strlen(t%d) + k * %d;\n"
            "  switch (v %% 5) { case 0: total ^= %d; break; case 1: total += v << 2; break;\n"
            "  case 2: total -= %d; break; case 3: printf(\"%%u\\n\", total); break; default: break; }\n"
            "  return total + %d;\n}\n",
            i, i, i, i, i + 3, i * 7, i + 11, i);
        s += line;
    }
    s += "int main(void) {\n  unsigned v = 1;\n";
    for (int i = 0; i < large_functions; ++i) {
        std::snprintf(line, sizeof line, "  v = f%d(v);\n", i);
        s += line;
    }
    s += "  printf(\"%u\\n\", v);\n  return 0;\n}\n";
    return s;
}

// The median wall time of a command in seconds.
double median_seconds(const fs::path& dir, const std::string& command)
{
    std::vector<double> times;
    for (int i = 0; i < timing_runs; ++i) {
        auto begin = std::chrono::steady_clock::now();
        run_in(dir, command);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Times whole runs of -c and --trace on the program in dir; returns the ratio.
double time_program(const fs::path& dir, const Program& p, const char* title)
{
    double c = median_seconds(dir, kavo_command("-c", "prog.prg", p.start));
    double t = median_seconds(dir, kavo_command("--trace", "prog.prg", p.start));
    std::printf("\n%s: %zu bytes at $%04x\n", title, p.bytes.size(), p.load);
    std::printf("  kavo -c       %8.3f s (median of %d)\n", c, timing_runs);
    std::printf("  kavo --trace  %8.3f s (median of %d)\n", t, timing_runs);
    double ratio = c > 0 ? t / c : 0;
    std::printf("  ratio         %8.2f (target: at most 2)\n", ratio);
    return ratio;
}

// 64998 bytes at $0200 from a fixed generator: code and data mixed at random.
double time_random(const fs::path& work)
{
    fs::path dir = work / "random";
    fs::create_directories(dir);
    Program p;
    p.load = 0x0200;
    p.start = 0x0200;
    uint32_t state = 12345;
    p.bytes.resize(64998);
    for (uint8_t& b : p.bytes) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    std::ofstream out(dir / "prog.prg", std::ios::binary);
    out.put(char(p.load & 0xFF)).put(char(p.load >> 8));
    out.write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
    out.close();
    std::printf(
        "\n(no target: nearly all of it becomes plain bytes, which take longer to write than the text\n"
        " that -c makes of them)");
    return time_program(dir, p, "Random bytes");
}

// An RTS at $0200 and 64997 printable bytes that make no text: signs without letters.
double time_printable(const fs::path& work)
{
    fs::path dir = work / "printable";
    fs::create_directories(dir);
    Program p;
    p.load = 0x0200;
    p.start = 0x0200;
    const char signs[] = "#$%&*+-/<=>";
    p.bytes.resize(64998);
    p.bytes[0] = 0x60;
    for (size_t i = 1; i < p.bytes.size(); ++i)
        p.bytes[i] = uint8_t(signs[i % (sizeof signs - 1)]);
    std::ofstream out(dir / "prog.prg", std::ios::binary);
    out.put(char(p.load & 0xFF)).put(char(p.load >> 8));
    out.write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
    out.close();
    std::printf("\n(no target: they become plain bytes, five times as much source as the text that -c makes\n"
                " of them; the time once grew with the square of the length of such a run)");
    return time_program(dir, p, "Printable signs");
}

// Times whole runs of -c and --trace on the large program; returns the ratio, or -1.
double time_large(const fs::path& work)
{
    fs::path dir = work / "large";
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "large.c");
        out << large_source();
    }
    if (!run_in(dir, "cl65 -t plus4 -O -o prog.prg large.c >build.log 2>&1")) {
        std::fprintf(stderr, "large program: cl65 failed, see %s/build.log\n", dir.c_str());
        return -1;
    }
    Program p;
    std::string file = read_text(dir / "prog.prg");
    p.load = uint8_t(file[0]) | uint8_t(file[1]) << 8;
    p.bytes.assign(file.begin() + 2, file.end());
    if (!find_start(p))
        return -1;
    return time_program(dir, p, "Large C program");
}

// The text with carriage returns and line feeds as | and other control characters as ~.
std::string printable(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = '|';
        else if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F)
            c = '~';
    return text;
}

// The totals of one table for --trace.
struct Summary {
    double right = 0;
    double lost = 0;
    uint32_t code = 0;
    int worse_than_c = 0;
    size_t programs = 0;
};

bool met(const Summary& s)
{
    return s.right >= 99.5 && s.lost <= 0.1 && s.worse_than_c == 0;
}

void print_summary(const char* title, const Summary& s)
{
    std::printf("\n%s: %.2f%% right (target: at least 99.5%%), %.3f%% of %u code bytes taken for data "
                "(target: at most 0.1%%), worse than -c on %d of %zu programs (target: none)\n",
                title, s.right, s.lost, s.code, s.worse_than_c, s.programs);
}

// Prints the table of every program and the total against the map, or against
// the map and the run, with the disagreements of --trace by segment.
Summary report(const std::vector<Program>& programs, bool with_run)
{
    std::printf("%-24s %6s | %-20s | %-20s | %-20s\n", "program", "bytes", "-c", "-d", "--trace");
    std::printf("%-24s %6s | %8s %5s %5s | %8s %5s %5s | %8s %5s %5s\n", "", "", "right", "c>d", "d>c",
                "right", "c>d", "d>c", "right", "c>d", "d>c");
    Score total[mode_count];
    uint32_t total_bytes = 0;
    Summary summary;
    for (const Program& p : programs) {
        const Score* scores = with_run ? p.run_scores : p.scores;
        const std::vector<uint8_t>& truth = with_run ? p.witnessed : p.truth;
        print_row(p.name.c_str(), uint32_t(p.bytes.size()), scores);
        if (details)
            print_details(p, truth);
        total_bytes += uint32_t(p.bytes.size());
        summary.code += uint32_t(std::count(truth.begin(), truth.end(), 1));
        for (int m = 0; m < mode_count; ++m) {
            total[m].right += scores[m].right;
            total[m].code_as_data += scores[m].code_as_data;
            total[m].data_as_code += scores[m].data_as_code;
        }
        if (scores[2].right < scores[0].right)
            ++summary.worse_than_c;
    }
    print_row("total", total_bytes, total);

    // Where --trace and the truth disagree, by segment of the map.
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> by_segment;
    for (const Program& p : programs) {
        const std::vector<uint8_t>& traced = p.found[mode_count - 1];
        const std::vector<uint8_t>& truth = with_run ? p.witnessed : p.truth;
        for (size_t i = 0; i < traced.size(); ++i) {
            if (traced[i] == truth[i])
                continue;
            std::string name = p.segment[i].empty() ? "(between segments)" : p.segment[i];
            auto it = std::find_if(by_segment.begin(), by_segment.end(),
                                   [&name](const auto& e) { return e.first == name; });
            if (it == by_segment.end())
                it = by_segment.insert(by_segment.end(), {name, {0, 0}});
            (truth[i] ? it->second.first : it->second.second) += 1;
        }
    }
    std::printf("\n--trace against %s, by segment:\n", with_run ? "the map and the run" : "the map");
    for (const auto& e : by_segment)
        std::printf("  %-20s code taken for data %5u, data taken for code %5u\n", e.first.c_str(),
                    e.second.first, e.second.second);
    summary.right = percent(total[2].right, total_bytes);
    summary.lost = percent(total[2].code_as_data, summary.code);
    summary.programs = programs.size();
    return summary;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::system("cl65 --version >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "cl65 not found: the Debian package cc65 is missing\n");
        return 1;
    }
    fs::path work = fs::temp_directory_path() / "kavo-analysis-accuracy";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--details")
            details = true;
        else
            work = argv[i];
    }
    fs::remove_all(work);
    fs::create_directories(work);

    std::vector<Program> programs;
    for (const Build& b : builds) {
        Program p;
        if (!build_and_measure(b, work, p))
            return 1;
        programs.push_back(std::move(p));
    }

    std::printf(
        "Every source of --trace rebuilt its program in the kavo, ca65, 64tass and ACME syntaxes.\n\n");
    std::printf(
        "Bytes classified as the linker map says (right %%), code taken for data, data taken for code\n\n");
    Summary map = report(programs, false);

    std::printf("\nThe runs on a plain 6502 (operating system calls return at once; only a run that\n"
                "returned witnesses what it executed):\n");
    for (const Program& p : programs) {
        uint32_t outside = 0;
        for (size_t i = 0; i < p.bytes.size(); ++i)
            outside += p.witnessed[i] && !p.truth[i];
        std::printf("  %-24s %8llu instructions, %-22s %4u bytes witnessed outside the code segments\n",
                    p.name.c_str(), static_cast<unsigned long long>(p.run.steps), p.run.end.c_str(), outside);
        std::printf("  %-24s printed %zu characters: \"%s\"\n", "", p.run.output.size(),
                    printable(p.run.output.substr(0, 48)).c_str());
    }
    std::printf("\nThe same, with every byte that the run executed counted as code\n\n");
    Summary run = report(programs, true);

    // Code segments that hold data: what --trace takes for data there, and what the runs did with it.
    uint32_t taken = 0;
    uint32_t accessed = 0;
    uint32_t executed = 0;
    for (const Program& p : programs) {
        for (size_t i = 0; i < p.bytes.size(); ++i) {
            if (!p.truth[i] || p.found[mode_count - 1][i])
                continue;
            ++taken;
            accessed += p.run.end == "returned" && p.run.accessed[i];
            executed += p.run.end == "returned" && p.run.executed[i];
        }
    }
    std::printf("\nOf the %u bytes of code segments that --trace takes for data, the runs that returned read "
                "or wrote %u and executed %u\n",
                taken, accessed, executed);

    // --platform=auto without -s against --trace with the start given.
    std::printf("\n--trace --platform=auto without -s, against the map, beside --trace with -s:\n");
    int auto_found = 0;
    int auto_as_right = 0;
    for (const Program& p : programs) {
        const Score& given = p.scores[mode_count - 1];
        std::printf("  %-32s start %-9s %7.2f%% (with -s %7.2f%%)\n", p.name.c_str(),
                    p.auto_start ? "found" : "not found", percent(p.auto_score.right, uint32_t(p.bytes.size())),
                    percent(given.right, uint32_t(p.bytes.size())));
        auto_found += p.auto_start;
        auto_as_right += p.auto_score.right >= given.right;
    }
    std::printf("--platform=auto found the start of %d of %zu programs and is as right as -s on %d (target: all)\n",
                auto_found, programs.size(), auto_as_right);

    print_summary("--trace against the map", map);
    print_summary("--trace against the map and the run", run);
    double ratio = time_large(work);
    double printable_ratio = time_printable(work);
    SourceCounts sources;
    for (const Program& p : programs) {
        sources.named_halves += p.ca65.named_halves;
        sources.number_halves += p.ca65.number_halves;
        sources.fill_lines += p.ca65.fill_lines;
        sources.fill_bytes += p.ca65.fill_bytes;
    }
    uint32_t halves = sources.named_halves + sources.number_halves;
    std::printf("\nThe ca65 sources of --trace: %u immediate loads of an address half written as names, %u as "
                "numbers that pair into an address of the program: %.2f%% as names (target: at least 95%%); "
                "%u fill lines for %u bytes\n",
                sources.named_halves, sources.number_halves, percent(sources.named_halves, halves),
                sources.fill_lines, sources.fill_bytes);

    double random_ratio = time_random(work);
    std::printf("\nRandom bytes: --trace takes %.2f times as long as -c\n", random_ratio);
    std::printf("Printable signs: --trace takes %.2f times as long as -c\n", printable_ratio);
    bool fast = ratio >= 0 && ratio <= 2.0;
    std::printf("\nTargets against the map %s; against the map and the run %s\n",
                met(map) && fast ? "met" : "missed", met(run) && fast ? "met" : "missed");
    return 0;
}
