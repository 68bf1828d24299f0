// Property: with any control file that the reader accepts and that holds no
// "skip", kavo's source reassembles with ca65 to the program's bytes, over a
// few hundred generated programs, control files, symbol files and options.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kavo/control/control_reader.h"
#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"
#include "tests/fuzz/case_generator.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/property_support.h"
#include "tests/roundtrip/reassembly.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t case_count = 400;

// The ranges the reader leaves for a control file, or none when it reports errors.
bool read_ranges(const std::string& name, std::vector<reassembly::Range>* ranges)
{
    static FILE* messages = std::fopen("/dev/null", "w");
    reset_kavo_state();
    FILE* file = std::fopen(name.c_str(), "r");
    if (!file)
        return false;
    uint32_t errors = read_control_file(file, messages);
    std::fclose(file);
    if (errors != 0)
        return false;
    ranges->clear();
    for (uint32_t i = 0; i <= range_count; ++i)
        ranges->push_back({range_table[i].start, range_table[i].end, range_table[i].keyword});
    return true;
}

class Reassembly : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!reassembly::have_assembler()) {
            skip_test_binary("ca65 or ld65 missing: install the Debian package cc65");
        }
        ASSERT_TRUE(enter_scratch_folder());
    }
    void TearDown() override
    {
        leave_scratch_folder();
        reset_kavo_state();
    }
};

TEST_F(Reassembly, AcceptedControlFilesGiveTheProgramBack)
{
    uint32_t accepted = 0;
    uint32_t failures = 0;
    // KIT_PROPERTY_SEED picks one case; KIT_PROPERTY_KEEP names a folder that
    // receives the files of the cases that fail.
    const char* only = std::getenv("KIT_PROPERTY_SEED");
    const char* keep = std::getenv("KIT_PROPERTY_KEEP");
    uint32_t first = only ? uint32_t(std::strtoul(only, nullptr, 10)) : 0;
    uint32_t last = only ? first + 1 : case_count;
    for (uint32_t seed = first; seed < last; ++seed) {
        std::mt19937 random(seed + 1000000);
        // Never in zero page: ca65 takes a name defined further down as an
        // absolute address, so a zero-page label used before its line would
        // assemble to three bytes where the program has two.
        uint32_t length = pick(random, 16, 1200);
        uint32_t load = pick(random, 1, 8) == 1 ? 0x10000 - length : pick(random, 0x108, 0x10000 - length);
        GeneratedProgram program = generate_program(random, uint16_t(load), length);
        std::vector<uint8_t> file = load_address_file(program);
        ASSERT_TRUE(write_file("prog.prg", file));
        bool petscii = pick(random, 1, 3) != 1;
        bool symbols = pick(random, 0, 1) == 1;
        std::string symbol_text = generate_symbol_file(random, program);
        ASSERT_TRUE(write_file("syms.sym", symbol_text));

        // A generated control file, or now and then the default control file of an analysis.
        std::string control;
        if (pick(random, 1, 6) == 1) {
            int code = run_kavo_logged({pick(random, 0, 1) ? "-c" : "-d", "prog.prg"}, "kavo.log");
            ASSERT_EQ(code, 0) << read_file("kavo.log");
            control = read_file("default.ct");
        } else {
            control = generate_control_file(random, program);
        }
        ASSERT_TRUE(write_file("prog.ct", control));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", control file:\n" + control.substr(0, 3000));

        std::vector<reassembly::Range> ranges;
        if (!read_ranges("prog.ct", &ranges))
            continue;
        ++accepted;
        std::vector<std::string> args;
        if (!petscii)
            args.push_back("-a");
        if (symbols)
            args.push_back("-ysyms.sym");
        args.push_back("prog.prg");
        int code = run_kavo_logged(args, "kavo.log");
        ASSERT_EQ(code, 0) << read_file("kavo.log");

        std::vector<uint8_t> image;
        uint32_t image_load = 0, image_length = 0;
        ASSERT_TRUE(reassembly::load_program("prog.prg", &image, &image_load, &image_length));
        reassembly::Report report = reassembly::check(".", "prog.a", image, ranges, petscii);
        if (!report.ran || !report.mismatches.empty()) {
            std::printf("seed %u: %s\n", seed,
                        report.ran ? report.mismatches[0].c_str() : report.error.substr(0, 200).c_str());
            if (keep) {
                std::string folder = std::string(keep) + "/seed" + std::to_string(seed);
                std::filesystem::create_directories(folder);
                for (const char* name :
                     {"prog.prg", "prog.ct", "syms.sym", "prog.a", "prog.lb", "reassembly.s"})
                    std::filesystem::copy_file(name, folder + "/" + name,
                                               std::filesystem::copy_options::overwrite_existing);
            }
            if (++failures > 5)
                continue; // the first few are enough to look at
            std::string problems = report.error;
            for (size_t i = 0; i < report.mismatches.size() && i < 5; ++i)
                problems += report.mismatches[i] + "\n";
            ADD_FAILURE() << (petscii ? "" : "-a ") << (symbols ? "-ysyms.sym " : "") << "\n"
                          << problems << "symbols:\n"
                          << (symbols ? symbol_text : "") << "source:\n"
                          << read_file("prog.a").substr(0, 4000);
        }
    }
    EXPECT_EQ(failures, 0u) << "cases whose source did not reassemble";
    // Nearly every generated control file is one the reader accepts.
    EXPECT_GE(accepted, (last - first) * 9 / 10);
}

// The round trip of one small case: program at load, control file, no options.
void expect_round_trip(uint16_t load, const std::vector<uint8_t>& bytes, const std::string& control)
{
    GeneratedProgram program{load, bytes, {}, ""};
    std::vector<uint8_t> file = load_address_file(program);
    ASSERT_TRUE(write_file("prog.prg", file));
    ASSERT_TRUE(write_file("prog.ct", control));
    std::vector<reassembly::Range> ranges;
    ASSERT_TRUE(read_ranges("prog.ct", &ranges));
    ASSERT_EQ(run_kavo_logged({"prog.prg"}, "kavo.log"), 0) << read_file("kavo.log");
    std::vector<uint8_t> image;
    uint32_t image_load = 0, image_length = 0;
    ASSERT_TRUE(reassembly::load_program("prog.prg", &image, &image_load, &image_length));
    reassembly::Report report = reassembly::check(".", "prog.a", image, ranges, true);
    EXPECT_TRUE(report.ran) << report.error;
    for (const std::string& mismatch : report.mismatches)
        ADD_FAILURE() << mismatch;
    EXPECT_TRUE(report.ran && report.mismatches.empty()) << read_file("prog.a");
}

// Faults the generated cases once found: each is a control file the reader
// accepts whose source did not give the program back.

// A code range that ends inside the inline parameter of its last call: the
// parameter is written whole, so its bytes beyond the range come twice.
TEST_F(Reassembly, InlineParameterCutByTheEndOfItsCodeRange)
{
    expect_round_trip(0x1000, {0x20, 0x00, 0xE0, 0x41, 0x42, 0x00, 0xEA, 0x60},
                      ".s0$E000\n$1000 c\n$1004 b$\n$1008 end\n");
}

// A branch near $FFFF whose target lies past $FFFF: the target is named as an
// address near $0000, which no assembler reaches with a relative branch.
TEST_F(Reassembly, BranchThatWrapsPastFFFF)
{
    std::vector<uint8_t> bytes(16, 0xEA);
    bytes[8] = 0xD0; // bne at $fff8 ...
    bytes[9] = 0x10; // ... to $000a
    expect_round_trip(0xFFF0, bytes, "$fff0 c\n$0000 end\n");
}

// A "w-" word of $FFFF stands for address $0000 and is written as that name
// minus 1, which is -1 and out of the range of a word.
TEST_F(Reassembly, WordStoredOneLessThatHoldsFFFF)
{
    expect_round_trip(0x1000, {0xFF, 0xFF, 0x00, 0x10}, "$1000 w-\n$1004 end\n");
}

} // namespace
