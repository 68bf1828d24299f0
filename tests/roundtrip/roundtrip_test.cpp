// Round trips through kavo and cc65's assembler: the bundled example with its
// control file and symbol file, and programs compiled with cc65 for several
// machines, analysed with -c, -d and --trace. Every written range must come
// back byte for byte; traced sources also rebuild in every other syntax.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/roundtrip/programs.h"
#include "tests/roundtrip/reassembly.h"
#include "tests/roundtrip/rebuild.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Ends the test program as skipped when an outside tool is missing.
void require(bool available, const char* what)
{
    if (!available) {
        skip_test_binary(std::string(what) + " missing: install the Debian package cc65");
    }
}

class RoundTrip : public ::testing::Test {
  protected:
    // The parameterized fixtures below inherit this check; their tests ask for cl65 separately,
    // since the plain tests don't need a compiler.
    void SetUp() override { require(reassembly::have_assembler(), "ca65 or ld65"); }

    // Runs kavo in the scratch directory; returns its exit code.
    int kavo(const std::vector<std::string>& arguments)
    {
        // The binary comes first and the arguments keep their order, which matters to the tests
        // that put options after the program file.
        std::vector<std::string> argv = {KAVO_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return reassembly::run_program(argv, scratch.path.string(), &kavo_log);
    }

    // Reassembles base.a and compares with the program over the ranges of control_file.
    void expect_round_trip(const std::string& base, const std::string& control_file, bool petscii)
    {
        // The control file supplies the ranges and the program file the expected bytes. petscii
        // has to match the kavo run: the callers pass false when they gave -a and true otherwise.
        // An ASSERT that fails in here leaves this helper, not the test that called it.
        std::vector<uint8_t> image;
        uint32_t load = 0, length = 0;
        ASSERT_TRUE(reassembly::load_program(scratch.file(base + ".prg"), &image, &load, &length));
        std::vector<reassembly::Range> ranges =
            reassembly::parse_control_text(read_file(scratch.file(control_file)));
        std::vector<reassembly::Range> written = reassembly::written_ranges(ranges);
        // Without a written range the comparison would have nothing to compare and could pass for
        // no reason.
        ASSERT_FALSE(written.empty()) << control_file;
        reassembly::Report report =
            reassembly::check(scratch.path.string(), base + ".a", image, ranges, petscii);
        ASSERT_TRUE(report.ran) << report.error;
        for (const std::string& m : report.mismatches)
            ADD_FAILURE() << m;
        EXPECT_TRUE(report.mismatches.empty()) << "kavo's log:\n" << kavo_log;
        // Every byte of the program lies in a written range.
        uint32_t covered = 0;
        // Range ends are inclusive, hence the + 1: $1000 to $1003 is 4 bytes. The sum must equal
        // the number of assembled bytes, so output that is too short or too long fails even when
        // no byte mismatches.
        for (const reassembly::Range& r : written)
            covered += r.end - r.start + 1;
        EXPECT_EQ(report.assembled.size(), covered);
    }

    // Runs kavo with arguments once for each of the other syntaxes and rebuilds
    // base.a with that syntax's assembler into the program file's bytes.
    void expect_rebuild_in_every_syntax(const std::string& base, const std::vector<std::string>& arguments)
    {
        // The syntaxes share one base.a, so each kavo run must be followed by its rebuild before
        // the next syntax starts. Callers run expect_round_trip first, while base.a still holds
        // the source in kavo's default syntax.
        std::string program = read_file(scratch.file(base + ".prg"));
        for (const char* syntax : rebuild::syntax_names) {
            SCOPED_TRACE(syntax);
            // One missing assembler ends the whole test program as skipped, not just this syntax.
            if (!rebuild::have_tools(syntax)) {
                skip_test_binary(std::string(syntax) + " missing: install the Debian package " +
                                 std::string(rebuild::package_of(syntax)));
            }
            std::vector<std::string> with_syntax = arguments;
            with_syntax.push_back(std::string("--syntax=") + syntax);
            ASSERT_EQ(kavo(with_syntax), 0) << kavo_log;
            // The last argument is false because these programs begin with a load address, not a
            // byte count.
            rebuild::Outcome outcome = rebuild::rebuild(scratch.path.string(), syntax, base, program, false);
            ASSERT_TRUE(outcome.ran) << outcome.error;
            EXPECT_EQ(outcome.difference, "");
        }
    }

    // GoogleTest builds a new fixture object for each test, so every test has its own scratch
    // directory and log.
    TempDir scratch;
    std::string kavo_log;
};

TEST_F(RoundTrip, BundledExampleWithControlFileAndSymbolFile)
{
    // demo.ct appears on no command line. It lies beside demo.prg under the same base name, and
    // the comparison below takes its ranges from it.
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
    // -a switches the PETSCII conversion off, so the comparison is told false.
    ASSERT_EQ(kavo({"-a", "-ydemo.sym", "demo.prg"}), 0) << kavo_log;
    expect_round_trip("demo", "demo.ct", false);
}

TEST_F(RoundTrip, BundledExampleTraced)
{
    // Neither control file nor symbol file is copied here, so the ranges come from the default.ct
    // that the trace leaves behind.
    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / "demo.prg", scratch.path / "demo.prg");
    ASSERT_EQ(kavo({"--trace", "demo.prg"}), 0) << kavo_log;
    expect_round_trip("demo", "default.ct", true);
    expect_rebuild_in_every_syntax("demo", {"--trace", "demo.prg"});
}

// Assembly programs with jump tables, RTS dispatch, split tables, inline text
// and vectors (the accuracy benchmark's), traced from their start.
struct Assembled {
    const char* source;
    const char* target;
    // "@rom.cfg" becomes the path of rom.cfg beside the source; "c64-asm.cfg" goes to cl65 as it
    // is.
    const char* config; // in the same folder when it begins with '@'
    // Handed to kavo verbatim, so the leading dash belongs to the value.
    const char* start;
    // Entries not given are null: dispatch.s fills all six, rom.s four.
    const char* found[6]; // texts the default control file must hold
};

class TracedAssembly : public RoundTrip, public ::testing::WithParamInterface<Assembled> {};

TEST_P(TracedAssembly, TracedProgramReassembles)
{
    require(programs::have_compiler(), "cl65");
    const Assembled& a = GetParam();
    fs::path folder = fs::path(KIT_SOURCE_DIR) / "bench" / "accuracy";
    std::string config = a.config[0] == '@' ? (folder / (a.config + 1)).string() : a.config;
    std::string log;
    // The working directory is the scratch directory, so prog.prg lands where kavo and the
    // comparison look for it.
    ASSERT_EQ(reassembly::run_program(
                  {"cl65", "-t", a.target, "-C", config, "-o", "prog.prg", (folder / a.source).string()},
                  scratch.path.string(), &log),
              0)
        << log;
    ASSERT_EQ(kavo({"--trace", "prog.prg", a.start}), 0) << kavo_log;
    // This has to be read before the syntax runs further down, which trace the program again.
    std::string control = read_file(scratch.file("default.ct"));
    // The patterns were found, not just decoded as code.
    for (const char* text : a.found) {
        // Searching for a null pointer would be undefined behaviour, so the unused entries are
        // skipped.
        if (text) {
            EXPECT_NE(control.find(text), std::string::npos) << text << " in\n" << control;
        }
    }
    expect_round_trip("prog", "default.ct", true);
    expect_rebuild_in_every_syntax("prog", {"--trace", "prog.prg", a.start});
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
        // GoogleTest allows letters, digits and underscores in these names, so the extension with
        // its dot is dropped: dispatch.s gives "dispatch".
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
    // Both instructions are one byte long, rts $60 and rti $40, so nothing behind the change moves
    // and exactly one mismatch is expected.
    source.replace(at, 4, "rti ");
    ASSERT_TRUE(write_file(scratch.file("demo.a"), source));
    std::vector<uint8_t> image;
    uint32_t load = 0, length = 0;
    ASSERT_TRUE(reassembly::load_program(scratch.file("demo.prg"), &image, &load, &length));
    reassembly::Report report =
        reassembly::check(scratch.path.string(), "demo.a", image,
                          reassembly::parse_control_text(read_file(scratch.file("demo.ct"))), true);
    ASSERT_TRUE(report.ran) << report.error;
    // This must be an ASSERT, because the next check reads element 0.
    ASSERT_EQ(report.mismatches.size(), 1u);
    EXPECT_NE(report.mismatches[0].find("assembled as $40, program has $60"), std::string::npos)
        << report.mismatches[0];
}

TEST_F(RoundTrip, RawRomImageLoadedAtE000Reassembles)
{
    std::string rom = programs::rom_image();
    ASSERT_TRUE(write_file(scratch.file("basic.rom"), rom));
    // A raw image has no load address in front, so the option supplies it.
    ASSERT_EQ(kavo({"--load=$e000", "-c", "basic.rom"}), 0) << kavo_log;
    // The expected end is the address after the last byte: $e000 + $2000 = $10000, which is $0000
    // in 16 bits.
    EXPECT_NE(kavo_log.find("Load:  $e000-$0000  Start: $e000"), std::string::npos) << kavo_log;
    // The image is indexed by address, so the ROM is copied to $E000 by hand; expect_round_trip
    // would read a load address from the file instead. The copy has room for $2000 bytes up to the
    // end of the vector.
    std::vector<uint8_t> image(0x10000, 0);
    std::copy(rom.begin(), rom.end(), image.begin() + 0xE000);
    std::vector<reassembly::Range> ranges =
        reassembly::parse_control_text(read_file(scratch.file("default.ct")));
    reassembly::Report report = reassembly::check(scratch.path.string(), "basic.a", image, ranges, true);
    ASSERT_TRUE(report.ran) << report.error;
    for (const std::string& m : report.mismatches)
        ADD_FAILURE() << m;
    EXPECT_EQ(report.assembled.size(), rom.size());
    EXPECT_NE(read_file(scratch.file("basic.a")).find("jsr ze00b"), std::string::npos);

    // After the program file, and without the "$", it reads the same.
    ASSERT_EQ(kavo({"-c", "basic.rom", "--load=E000"}), 0) << kavo_log;
    EXPECT_NE(kavo_log.find("Load:  $e000-$0000  Start: $e000"), std::string::npos) << kavo_log;
}

TEST_F(RoundTrip, ConsoleOutputHoldsOnlySourceAndEquatesThatReassemble)
{
    for (const char* name : {"demo.prg", "demo.sym"})
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, scratch.path / name);
    // This runner keeps standard output and standard error apart, which the fixture's kavo() with
    // its single log can't do. SOURCE_DATE_EPOCH pins the time for reproducible output.
    RunResult run = run_program(KAVO_BINARY, {"-p", "-c", "-ydemo.sym", "demo.prg"}, scratch.path.string(),
                                {"SOURCE_DATE_EPOCH=0"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Standard output is the source, from its first line to the end line, then the equates.
    ASSERT_EQ(run.out.rfind(";stdout.a\n", 0), 0u) << run.out.substr(0, 80);
    // find gives the start of this text, so its length is added at both cuts: the source keeps the
    // end line with the blank line after it, and the equates begin right behind.
    const std::string end_line = "\n            .end\n\n";
    size_t end = run.out.find(end_line);
    ASSERT_NE(end, std::string::npos);
    ASSERT_TRUE(write_file(scratch.file("stdout.a"), run.out.substr(0, end + end_line.size())));
    ASSERT_TRUE(write_file(scratch.file("stdout.lb"), run.out.substr(end + end_line.size())));
    std::vector<uint8_t> image;
    uint32_t load = 0, length = 0;
    ASSERT_TRUE(reassembly::load_program(scratch.file("demo.prg"), &image, &load, &length));
    reassembly::Report report =
        reassembly::check(scratch.path.string(), "stdout.a", image,
                          reassembly::parse_control_text(read_file(scratch.file("default.ct"))), true);
    ASSERT_TRUE(report.ran) << report.error;
    for (const std::string& m : report.mismatches)
        ADD_FAILURE() << m;
    // No byte may be missing: the assembled size must equal the length of the whole program.
    EXPECT_EQ(report.assembled.size(), length);
    // The progress lines of the symbol-table pass went to standard error.
    EXPECT_NE(run.err.find("Pass - 3 - Building symbol table.\n$"), std::string::npos) << run.err;
}

struct Compiled {
    const char* target;
    const char* mode;
    // When false, the test passes -a to kavo and false to the comparison, so the two sides agree.
    bool convert; // kavo's PETSCII conversion left on
};

class CompiledRoundTrip : public RoundTrip, public ::testing::WithParamInterface<Compiled> {};

TEST_P(CompiledRoundTrip, AnalysedProgramReassembles)
{
    require(programs::have_compiler(), "cl65");
    const Compiled& c = GetParam();
    std::string log;
    std::string program = programs::compile(scratch.path.string(), c.target, programs::c_program, &log);
    // A failed compilation shows up here with its log, before an empty or tiny file reaches kavo.
    ASSERT_GT(program.size(), 1000u) << "no program made for " << c.target << ":\n" << log;
    ASSERT_TRUE(write_file(scratch.file("prog.prg"), program));
    std::vector<std::string> arguments;
    if (!c.convert)
        arguments.push_back("-a");
    arguments.push_back(c.mode);
    arguments.push_back("prog.prg");
    ASSERT_EQ(kavo(arguments), 0) << kavo_log;
    expect_round_trip("prog", "default.ct", c.convert);
    // The other syntaxes are tried for traced runs alone, and with the same arguments, so -a
    // carries over to them.
    if (std::string(c.mode) == "--trace")
        expect_rebuild_in_every_syntax("prog", arguments);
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
                             // The dashes of a mode can't stand in a test name, so each mode maps
                             // to a word. The suffix keeps names unique where target and mode
                             // repeat: atari with --trace gives atari_trace and atari_trace_ascii.
                             std::string mode = info.param.mode;
                             return std::string(info.param.target) +
                                    (mode == "--trace" ? "_trace"
                                     : mode == "-c"    ? "_code"
                                                       : "_data") +
                                    (info.param.convert ? "" : "_ascii");
                         });

} // namespace
