// Property: every default control file that an analysis writes reads back
// without error and gives the ranges the analysis found, over a few hundred
// generated programs of every size, position, format and start address.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kavo/control/control_reader.h"
#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"
#include "tests/fuzz/case_generator.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/property_support.h"
#include "tests/support/test_support.h"

namespace {

// Seeds run from 0 to 399, so a failing case can be made again from the seed that the trace
// prints.
constexpr uint32_t case_count = 400;

// One generated analysis run.
struct AnalysisCase {
    std::string file_name;
    std::vector<uint8_t> file;
    // Stays 0 for an object file, whose first word is a length and not an address.
    uint32_t load;
    uint32_t end; // first address after the program, up to 65536
    std::vector<std::string> args;
};

// Draws every choice from one generator seeded with the case's number. The order of the draws is
// therefore part of each case: one added or moved changes what follows it for the same seed.
AnalysisCase make_case(uint32_t seed)
{
    std::mt19937 random(seed);
    AnalysisCase c;
    // Of the values 1 to 100, 1 to 3 give a large program, 4 to 13 one of 1 to 4 bytes, and the
    // rest one of 5 to 1500 bytes.
    uint32_t size_kind = pick(random, 1, 100);
    uint32_t length = size_kind <= 3    ? pick(random, 20000, 64998)
                      : size_kind <= 13 ? pick(random, 1, 4)
                                        : pick(random, 5, 1500);
    bool object = pick(random, 1, 10) == 1;
    // The upper bound keeps load + length within 65536: a length of 0x100 allows a load address up
    // to 0xFF00.
    uint32_t load = object ? 0 : pick(random, 0, 0x10000 - length);
    if (!object && pick(random, 1, 10) == 1)
        load = 0x10000 - length; // the program ends exactly at $FFFF
    GeneratedProgram program = pick(random, 1, 4) == 1
                                   ? GeneratedProgram{uint16_t(load), generate_noise(random, length), {}, ""}
                                   : generate_program(random, uint16_t(load), length);
    // Measured again from the bytes produced, since the end, the object's length word and the
    // start addresses below depend on it.
    length = uint32_t(program.bytes.size());
    c.load = load;
    c.end = load + length;
    if (object) {
        c.file_name = "prog.o";
        program.load = uint16_t(length); // an object file begins with its length word
        c.file = load_address_file(program);
    } else {
        c.file_name = "prog.prg";
        c.file = load_address_file(program);
    }
    c.args.push_back(pick(random, 0, 1) ? "-c" : "-d");
    if (pick(random, 1, 5) == 1)
        c.args.push_back("-a");
    c.args.push_back(c.file_name);
    uint32_t start = pick(random, 1, 10);
    char option[16];
    if (start <= 3) {
        // With load 0x1000 and length 16 this gives -$1000 to -$100f. The length must be at least
        // 1, or length - 1 wraps around.
        std::snprintf(option, sizeof option, "-$%04x", unsigned(load + pick(random, 0, length - 1)) & 0xFFFF);
        c.args.push_back(option);
    } else if (start == 4) {
        std::snprintf(option, sizeof option, "-$%04x", pick(random, 0, 0xFFFF)); // anywhere, also outside
        c.args.push_back(option);
    }
    return c;
}

class DefaultControlFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(enter_scratch_folder()); }
    void TearDown() override
    {
        leave_scratch_folder();
        reset_kavo_state();
    }
};

TEST_F(DefaultControlFile, ReadsBackWithTheRangesOfTheAnalysis)
{
    static RangeEntry analysed[range_table_size];
    static AddressBitmap analysed_code;
    static FILE* messages = std::fopen("/dev/null", "w");
    uint32_t failures = 0;
    for (uint32_t seed = 0; seed < case_count; ++seed) {
        AnalysisCase c = make_case(seed);
        std::string command;
        for (const std::string& arg : c.args)
            command += " " + arg;
        SCOPED_TRACE("seed " + std::to_string(seed) + ": kavo" + command);
        // Otherwise the file of the previous seed could be read back in place of this one's.
        std::remove("default.ct");
        ASSERT_TRUE(write_file(c.file_name, c.file));
        int code = run_kavo_logged(c.args, "kavo.log");
        ASSERT_EQ(code, 0) << read_file("kavo.log");
        // Reading back fills the same globals, so the results of the analysis are copied before
        // the reset.
        uint32_t analysed_count = range_count;
        std::memcpy(analysed, range_table, sizeof analysed);
        std::memcpy(&analysed_code, &code_map, sizeof analysed_code);

        reset_kavo_state();
        FILE* file = std::fopen("default.ct", "r");
        ASSERT_NE(file, nullptr);
        uint32_t errors = read_control_file(file, messages);
        std::fclose(file);

        // After the analysis range_count is compared as a number of ranges, after the reading as
        // the index of the last entry: three ranges read back as a range_count of 2.
        bool same = errors == 0 && range_count + 1 == analysed_count;
        for (uint32_t i = 0; same && i < analysed_count; ++i) {
            // The end of the last entry is not compared; its start and keyword still have to
            // agree.
            same = range_table[i].start == analysed[i].start &&
                   std::strcmp(range_table[i].keyword, analysed[i].keyword) == 0 &&
                   (i + 1 == analysed_count || range_table[i].end == analysed[i].end);
        }
        // The code ranges read back mark the code the analysis found.
        for (uint32_t a = c.load; same && a < c.end; ++a)
            same = is_code(code_map, uint16_t(a)) == is_code(analysed_code, uint16_t(a));
        if (!same) {
            // Later seeds still run and are counted for the final check, but print nothing more.
            if (++failures > 5)
                continue; // the first few are enough to look at
            std::string text = read_file("default.ct");
            ADD_FAILURE() << errors << " errors, " << range_count + 1 << " entries read back, "
                          << analysed_count << " ranges analysed\n"
                          << text.substr(0, 2000);
        }
    }
    EXPECT_EQ(failures, 0u) << "default control files that did not read back";
}

} // namespace
