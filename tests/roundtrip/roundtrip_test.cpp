// Round trips through kavo and cc65's assembler: the bundled example with its
// control file and symbol file, and programs compiled with cc65 for several
// machines, analysed with -c and with -d. Every written range must come back
// byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/roundtrip/reassembly.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int skip_exit_code = 77;

// Ends the test program as skipped when an outside tool is missing.
void require(bool available, const char* what)
{
    if (!available) {
        std::printf("%s missing: install the Debian package cc65\n", what);
        std::fflush(stdout);
        std::_Exit(skip_exit_code);
    }
}

bool have_compiler()
{
    std::string log;
    return reassembly::run_program({"cl65", "--version"}, ".", &log) == 0;
}

std::string load_address_file(uint32_t load, const std::string& bytes)
{
    std::string file;
    file += char(load & 0xFF);
    file += char(load >> 8);
    return file + bytes;
}

uint32_t word_at(const std::string& b, size_t i)
{
    return uint8_t(b[i]) | uint32_t(uint8_t(b[i + 1])) << 8;
}
uint32_t big_endian_at(const std::string& b, size_t i, int n)
{
    uint32_t v = 0;
    for (int k = 0; k < n; ++k)
        v = v << 8 | uint8_t(b[i + k]);
    return v;
}

// The program of an AppleSingle file: its data fork, loaded at the ProDOS auxiliary type.
std::string from_apple_single(const std::string& b)
{
    if (b.size() < 26 || big_endian_at(b, 0, 4) != 0x00051600)
        return "";
    uint32_t count = big_endian_at(b, 24, 2);
    std::string data;
    uint32_t load = 0;
    for (uint32_t i = 0; i < count && 26 + 12 * (i + 1) <= b.size(); ++i) {
        size_t e = 26 + 12 * i;
        uint32_t id = big_endian_at(b, e, 4), offset = big_endian_at(b, e + 4, 4),
                 length = big_endian_at(b, e + 8, 4);
        if (offset + length > b.size())
            return "";
        if (id == 1)
            data = b.substr(offset, length);
        if (id == 11 && length >= 8)
            load = big_endian_at(b, offset + 4, 4) & 0xFFFF;
    }
    return data.empty() || load == 0 ? "" : load_address_file(load, data);
}

// The largest segment of an Atari executable, as a load-address program.
std::string from_atari_executable(const std::string& b)
{
    std::string best;
    size_t pos = 0;
    uint32_t best_start = 0;
    while (pos + 4 <= b.size()) {
        if (word_at(b, pos) == 0xFFFF)
            pos += 2;
        uint32_t start = word_at(b, pos), end = word_at(b, pos + 2);
        pos += 4;
        if (end < start || pos + (end - start + 1) > b.size())
            return "";
        if (end - start + 1 > best.size()) {
            best = b.substr(pos, end - start + 1);
            best_start = start;
        }
        pos += end - start + 1;
    }
    return best.empty() ? "" : load_address_file(best_start, best);
}

// A C program with strings, a table of records with function pointers, a switch and arrays.
const char* const c_program = R"(#include <stdio.h>
#include <string.h>

struct item { const char* name; unsigned char weight; int (*score)(int); };

static int twice(int v) { return v * 2; }
static int square(int v) { return v * v; }
static int negate(int v) { return -v; }

static const struct item items[] = {
    {"alpha", 3, twice}, {"Beta", 7, square}, {"GAMMA \"quoted\"", 1, negate}, {"delta\tx~{}", 250, twice},
};
static unsigned char grid[8][8];
static char buffer[40];

static const char* kind(int v)
{
    switch (v & 7) {
    case 0: return "zero";
    case 1: return "one";
    case 2: return "two";
    case 3: return "three";
    case 4: return "four";
    case 5: return "five";
    default: return "many";
    }
}

int main(void)
{
    unsigned i, j;
    long total = 0;
    for (i = 0; i < sizeof items / sizeof items[0]; ++i) {
        int s = items[i].score(items[i].weight);
        total += s;
        printf("%s: %d %s\n", items[i].name, s, kind(s));
    }
    for (i = 0; i < 8; ++i)
        for (j = 0; j < 8; ++j)
            grid[i][j] = (unsigned char)(i * j ^ 0x5a);
    strcpy(buffer, "Total ");
    strcat(buffer, kind((int)total));
    puts(buffer);
    printf("%ld %u\n", total, (unsigned)grid[3][5]);
    return (int)(total & 1);
}
)";

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override { require(reassembly::have_assembler(), "ca65 or ld65"); }

    // Runs kavo in the scratch directory; returns its exit code.
    int kavo(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {KAVO_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return reassembly::run_program(argv, scratch.path.string(), &kavo_log);
    }

    // Reassembles base.a and compares with the program over the ranges of control_file.
    void expect_round_trip(const std::string& base, const std::string& control_file, bool petscii)
    {
        std::vector<uint8_t> image;
        uint32_t load = 0, length = 0;
        ASSERT_TRUE(reassembly::load_program(scratch.file(base + ".prg"), &image, &load, &length));
        std::vector<reassembly::Range> ranges =
            reassembly::parse_control_text(read_file(scratch.file(control_file)));
        std::vector<reassembly::Range> written = reassembly::written_ranges(ranges);
        ASSERT_FALSE(written.empty()) << control_file;
        reassembly::Report report =
            reassembly::check(scratch.path.string(), base + ".a", image, ranges, petscii);
        ASSERT_TRUE(report.ran) << report.error;
        for (const std::string& m : report.mismatches)
            ADD_FAILURE() << m;
        EXPECT_TRUE(report.mismatches.empty()) << "kavo's log:\n" << kavo_log;
        // Every byte of the program lies in a written range.
        uint32_t covered = 0;
        for (const reassembly::Range& r : written)
            covered += r.end - r.start + 1;
        EXPECT_EQ(report.assembled.size(), covered);
    }

    TempDir scratch;
    std::string kavo_log;
};

TEST_F(RoundTrip, BundledExampleWithControlFileAndSymbolFile)
{
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, scratch.path / name);
    ASSERT_EQ(kavo({"-ydemo.sym", "demo.prg"}), 0) << kavo_log;
    expect_round_trip("demo", "demo.ct", true);
    // The symbol file's names are used.
    EXPECT_NE(read_file(scratch.file("demo.a")).find("CHROUT"), std::string::npos);
}

TEST_F(RoundTrip, BundledExampleWithoutConversion)
{
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, scratch.path / name);
    ASSERT_EQ(kavo({"-a", "-ydemo.sym", "demo.prg"}), 0) << kavo_log;
    expect_round_trip("demo", "demo.ct", false);
}

TEST_F(RoundTrip, BundledExampleTraced)
{
    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / "demo.prg", scratch.path / "demo.prg");
    ASSERT_EQ(kavo({"--trace", "demo.prg"}), 0) << kavo_log;
    expect_round_trip("demo", "default.ct", true);
}

// Assembly programs with jump tables, RTS dispatch, split tables, inline text
// and vectors (the accuracy benchmark's), traced from their start.
struct Assembled {
    const char* source;
    const char* target;
    const char* config; // in the same folder when it begins with '@'
    const char* start;
    const char* found[6]; // texts the default control file must hold
};

class TracedAssembly : public RoundTrip, public ::testing::WithParamInterface<Assembled> {};

TEST_P(TracedAssembly, TracedProgramReassembles)
{
    require(have_compiler(), "cl65");
    const Assembled& a = GetParam();
    fs::path folder = fs::path(KIT_SOURCE_DIR) / "bench" / "accuracy";
    std::string config = a.config[0] == '@' ? (folder / (a.config + 1)).string() : a.config;
    std::string log;
    ASSERT_EQ(reassembly::run_program(
                  {"cl65", "-t", a.target, "-C", config, "-o", "prog.prg", (folder / a.source).string()},
                  scratch.path.string(), &log),
              0)
        << log;
    ASSERT_EQ(kavo({"--trace", "prog.prg", a.start}), 0) << kavo_log;
    std::string control = read_file(scratch.file("default.ct"));
    // The patterns were found, not just decoded as code.
    for (const char* text : a.found) {
        if (text) {
            EXPECT_NE(control.find(text), std::string::npos) << text << " in\n" << control;
        }
    }
    expect_round_trip("prog", "default.ct", true);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, TracedAssembly,
    ::testing::Values(Assembled{"dispatch.s",
                                "c64",
                                "c64-asm.cfg",
                                "-$080d",
                                {".s0$", ".ax$", ".ay$", ",w    ; table of 3 code", ",<>-", ",<> "}},
                      Assembled{"rom.s",
                                "none",
                                "@rom.cfg",
                                "-$e009",
                                {"a run of jmp", "6502 vectors", ",w    ; table of 4", ",s0"}}),
    [](const ::testing::TestParamInfo<Assembled>& info) {
        return fs::path(info.param.source).stem().string();
    });

TEST_F(RoundTrip, OracleNoticesAChangedByte)
{
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, scratch.path / name);
    ASSERT_EQ(kavo({"-ydemo.sym", "demo.prg"}), 0) << kavo_log;
    std::string source = read_file(scratch.file("demo.a"));
    size_t at = source.find("rts ");
    ASSERT_NE(at, std::string::npos);
    source.replace(at, 4, "rti ");
    ASSERT_TRUE(write_file(scratch.file("demo.a"), source));
    std::vector<uint8_t> image;
    uint32_t load = 0, length = 0;
    ASSERT_TRUE(reassembly::load_program(scratch.file("demo.prg"), &image, &load, &length));
    reassembly::Report report =
        reassembly::check(scratch.path.string(), "demo.a", image,
                          reassembly::parse_control_text(read_file(scratch.file("demo.ct"))), true);
    ASSERT_TRUE(report.ran) << report.error;
    ASSERT_EQ(report.mismatches.size(), 1u);
    EXPECT_NE(report.mismatches[0].find("assembled as $40, program has $60"), std::string::npos)
        << report.mismatches[0];
}

struct Compiled {
    const char* target;
    const char* mode;
    bool convert; // kavo's PETSCII conversion left on
};

class CompiledRoundTrip : public RoundTrip, public ::testing::WithParamInterface<Compiled> {};

TEST_P(CompiledRoundTrip, AnalysedProgramReassembles)
{
    require(have_compiler(), "cl65");
    const Compiled& c = GetParam();
    ASSERT_TRUE(write_file(scratch.file("prog.c"), c_program));
    std::string log;
    ASSERT_EQ(reassembly::run_program({"cl65", "-O", "-t", c.target, "-o", "prog.out", "prog.c"},
                                      scratch.path.string(), &log),
              0)
        << log;
    std::string made = read_file(scratch.file("prog.out"));
    std::string target = c.target;
    std::string program = target == "apple2"  ? from_apple_single(made)
                          : target == "atari" ? from_atari_executable(made)
                                              : made;
    ASSERT_GT(program.size(), 1000u) << "no program extracted for " << target;
    ASSERT_TRUE(write_file(scratch.file("prog.prg"), program));
    std::vector<std::string> arguments;
    if (!c.convert)
        arguments.push_back("-a");
    arguments.push_back(c.mode);
    arguments.push_back("prog.prg");
    ASSERT_EQ(kavo(arguments), 0) << kavo_log;
    expect_round_trip("prog", "default.ct", c.convert);
}

INSTANTIATE_TEST_SUITE_P(Targets, CompiledRoundTrip,
                         ::testing::Values(Compiled{"c64", "-c", true}, Compiled{"c64", "-d", true},
                                           Compiled{"plus4", "-c", true}, Compiled{"plus4", "-d", true},
                                           Compiled{"apple2", "-c", false}, Compiled{"apple2", "-d", false},
                                           Compiled{"atari", "-c", false}, Compiled{"atari", "-d", false},
                                           Compiled{"atari", "-d", true}, Compiled{"c64", "--trace", true},
                                           Compiled{"plus4", "--trace", true},
                                           Compiled{"apple2", "--trace", false},
                                           Compiled{"atari", "--trace", false},
                                           Compiled{"atari", "--trace", true}),
                         [](const ::testing::TestParamInfo<Compiled>& info) {
                             std::string mode = info.param.mode;
                             return std::string(info.param.target) +
                                    (mode == "--trace" ? "_trace"
                                     : mode == "-c"    ? "_code"
                                                       : "_data") +
                                    (info.param.convert ? "" : "_ascii");
                         });

} // namespace
