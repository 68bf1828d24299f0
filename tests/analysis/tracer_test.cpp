// Tests of the code tracers ("-c", "-d").
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/analysis/tracer.h"
#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"

namespace {

class TracerTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }
};

// Places bytes at load.
void load_bytes(uint16_t load, const std::vector<uint8_t>& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        memory[uint16_t(load + i)] = bytes[i];
}

// code_map from first on as 'c' (code) and '.' (data), count addresses long.
std::string code_pattern(uint16_t first, size_t count)
{
    std::string pattern;
    for (size_t i = 0; i < count; ++i)
        pattern += is_code(code_map, uint16_t(first + i)) ? 'c' : '.';
    return pattern;
}

// Runs the tracer of mode the way the pass driver does: map prepared first.
int run_tracer(char mode, uint16_t load, uint32_t end, uint16_t start)
{
    fill(code_map, mode == 'c' ? 1 : 0);
    return mode == 'c' ? trace_assume_code(load, end, start) : trace_assume_data(load, end, start);
}

struct TraceCase {
    const char* name;
    char mode;
    uint16_t load;
    std::vector<uint8_t> bytes; // the program; end = load + its size
    uint16_t start;
    const char* expected;                          // code_map from load on
    std::vector<std::pair<uint16_t, int>> targets; // single addresses elsewhere
};

// Names the case in test output.
void PrintTo(const TraceCase& c, std::ostream* os)
{
    *os << c.name;
}

const TraceCase trace_cases[] = {
    // BEQ after LDA #$00 ends the flow; the illegal bytes after it become
    // data, tracing resumes at NOP, and the end of the sweep clears s + 8.
    {"c_beq_after_lda_zero",
     'c',
     0x1000,
     {0xA9, 0x00, 0xF0, 0x02, 0x02, 0x02, 0xEA, 0x60},
     0x1000,
     "cccc..cc.",
     {}},
    // No flow-ending instruction before the illegal byte: all of it is data.
    {"c_no_flow_end_before_illegal", 'c', 0x2000, {0xEA, 0xEA, 0x02}, 0x2000, "...c", {}},
    // The second sweep traces the RTS at L and stops at the start address,
    // which it leaves as code: the first sweep traced from there.
    {"c_second_sweep_keeps_start", 'c', 0x3000, {0x60, 0xEA, 0x60}, 0x3001, "ccc.", {}},
    // A later branch back into data makes that single address code again.
    {"c_branch_revives_data", 'c', 0x4000, {0x60, 0x02, 0xEA, 0xD0, 0xFC, 0x60}, 0x4000, "cccccc.", {}},
    // BRK is traced inside a run; after the run, BRK and illegal bytes are
    // skipped as data until the next legal opcode.
    {"c_gap_skips_brk_and_illegal", 'c', 0x4100, {0x60, 0x00, 0x02, 0x00, 0xEA, 0x60}, 0x4100, "c...cc.", {}},
    // Each sweep starts with an empty history: the BCC that opens the second
    // sweep does not see the CLC that closed the first one.
    {"c_history_reset_per_sweep", 'c', 0x4200, {0x90, 0x00, 0xEA, 0x02, 0x18}, 0x4204, "ccc...", {}},
    // A start address above the end: the first sweep is empty, the second
    // runs from the load address to the start, past the program's end.
    {"c_start_above_end", 'c', 0x5000, {0xEA, 0xEA}, 0x5004, "ccccc", {}},
    // Every legal instruction becomes code, illegal bytes stay data.
    {"d_marks_legal_instructions", 'd', 0x8000, {0xA9, 0x02, 0x02, 0xEA}, 0x8000, "cc.c.", {}},
    {"d_only_illegal", 'd', 0x8100, {0x02, 0x03, 0x04}, 0x8100, "....", {}},
    {"d_brk_is_code", 'd', 0x8200, {0x00, 0x00}, 0x8200, "cc.", {}},
    // The second sweep covers what lies below the start address.
    {"d_second_sweep", 'd', 0x8300, {0xEA, 0x02, 0xEA}, 0x8302, "c.c.", {}},
    // A start address equal to the end is accepted; only the second sweep runs.
    {"d_start_equal_end", 'd', 0x8400, {0xEA, 0xEA}, 0x8402, "cc.", {}},
    // Targets of JSR, JMP absolute and branches are marked wherever they lie;
    // JMP indirect and other absolute operands are not followed.
    {"d_targets",
     'd',
     0x8500,
     {0x20, 0x00, 0x90, 0x4C, 0x34, 0x12, 0x6C, 0x00, 0xA0, 0x10, 0xFE, 0x90, 0x80, 0xAD, 0x00, 0xB0},
     0x8500,
     "cccccccccccccccc.",
     {{0x9000, 1}, {0x1234, 1}, {0xA000, 0}, {0x8509, 1}, {0x848D, 1}, {0xB000, 0}}},
};

class TraceTable : public TracerTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceTable, ClassifiesCodeAndData)
{
    const TraceCase& c = GetParam();
    load_bytes(c.load, c.bytes);
    uint32_t end = c.load + uint32_t(c.bytes.size());
    ::testing::internal::CaptureStderr();
    int result = run_tracer(c.mode, c.load, end, c.start);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(code_pattern(c.load, std::strlen(c.expected)), c.expected);
    for (const auto& [address, code] : c.targets)
        EXPECT_EQ(is_code(code_map, address), code) << "address $" << std::hex << address;
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceTable, ::testing::ValuesIn(trace_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    char mode;
    uint16_t start; // the program is $10 bytes at $2000
};

// Names the case in test output.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

const RefusalCase refusal_cases[] = {
    {"d_below_load", 'd', 0x1FFF},
    {"d_above_end", 'd', 0x2011},
    {"c_below_load", 'c', 0x1FFF},
};

class RefusalTable : public TracerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTable, RefusesStartAndLeavesMapAlone)
{
    const RefusalCase& c = GetParam();
    load_bytes(0x2000, std::vector<uint8_t>(0x10, 0xEA));
    pass_number = 1;
    ::testing::internal::CaptureStderr();
    int result = run_tracer(c.mode, 0x2000, 0x2010, c.start);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err, "         Error, sys address out of range\n");
    EXPECT_EQ(pass_number, 1);
    uint16_t expected = c.mode == 'c' ? 0xFFFF : 0x0000;
    for (uint16_t word : code_map.words)
        ASSERT_EQ(word, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusalTable, ::testing::ValuesIn(refusal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A ROM at $E000 ends exactly at $FFFF: it is traced to its last byte, the
// end of the first sweep does not wrap to $0000, and the second sweep starts
// with run_start past $FFFF, so its first run clears nothing.
TEST_F(TracerTest, RomEndingAtTopIsTracedWithoutWrapping)
{
    load_bytes(0xE000, {0xEA, 0xEA, 0x02});             // second sweep: NOP NOP, illegal
    load_bytes(0xFFF0, std::vector<uint8_t>(13, 0xEA)); // start: NOPs
    load_bytes(0xFFFD, {0x4C, 0x00, 0xE0});             // JMP $E000 in the last three bytes
    ::testing::internal::CaptureStderr();
    int result = run_tracer('c', 0xE000, 0x10000, 0xFFF0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code_pattern(0xE000, 3), "cc.");
    EXPECT_EQ(code_pattern(0xE003, 0xFFF0 - 0xE003), std::string(0xFFF0 - 0xE003, '.'));
    EXPECT_EQ(code_pattern(0xFFF0, 16), std::string(16, 'c'));
    EXPECT_EQ(is_code(code_map, 0x0000), 1);
}

TEST_F(TracerTest, RomEndingAtTopWithAssumeData)
{
    load_bytes(0xFFFC, {0x02, 0xA9, 0x00, 0x60});
    ::testing::internal::CaptureStderr();
    int result = run_tracer('d', 0xE000, 0x10000, 0xFFFC);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code_pattern(0xFFFC, 4), ".ccc");
    EXPECT_EQ(code_pattern(0xE000, 4), "cccc"); // BRKs of the second sweep
    EXPECT_EQ(is_code(code_map, 0x0000), 0);
}

} // namespace
