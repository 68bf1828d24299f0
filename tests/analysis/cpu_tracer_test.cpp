// The tracers and the flow-ending rule for each processor: which opcodes are
// legal, how long they are, which end the flow, and the targets of the 65C02
// bit branches.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/analysis/tracer.h"
#include "kavo/model/cpu.h"
#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"

namespace {

struct CpuTraceCase {
    const char* name;
    const char* cpu;
    char mode;
    std::vector<uint8_t> bytes;    // at $1000, traced from there
    const char* expected;          // code_map from $1000 on, one past the end included
    std::vector<uint16_t> targets; // addresses outside the program marked as code
};

void PrintTo(const CpuTraceCase& c, std::ostream* os)
{
    *os << c.name;
}

const CpuTraceCase cases[] = {
    // LAX zp is an instruction of two bytes on the 6502x, an illegal byte on the 6502.
    {"d_6502x_lax", "6502x", 'd', {0xA7, 0x60, 0x60}, "ccc.", {}},
    {"d_6502_lax", "6502", 'd', {0xA7, 0x60, 0x60}, ".cc.", {}},
    // The jam opcodes stay illegal on the 6502x.
    {"d_6502x_jam", "6502x", 'd', {0x02, 0x12, 0xEA}, "..c.", {}},
    // A three-byte NOP and an alternative SBC: lengths from the 6502x table.
    {"d_6502x_lengths", "6502x", 'd', {0x1C, 0x02, 0x02, 0xEB, 0x02, 0x02}, "ccccc..", {}},
    // BRA always ends the flow: the illegal byte behind it becomes data.
    {"c_65c02_bra", "65c02", 'c', {0x80, 0x01, 0x03, 0x60}, "cc.c.", {}},
    // STP ends the flow too; WAI does not, so the illegal byte after it ends a
    // run without a flow end, and the whole run becomes data.
    {"c_65c02_stp", "65c02", 'c', {0xDB, 0x03, 0xEA, 0x60}, "c.cc.", {}},
    {"c_65c02_wai", "65c02", 'c', {0xCB, 0x03, 0xEA, 0x60}, "..cc.", {}},
    // JMP (abs,x) ends the flow; its target is not followed.
    {"c_65c02_jmp_indexed", "65c02", 'c', {0x7C, 0x00, 0x20, 0x03, 0x60}, "ccc.c.", {}},
    // A bit branch marks its target, pc + 3 + offset, as code.
    {"d_65c02_bbr_target", "65c02", 'd', {0x0F, 0x12, 0x10, 0x03}, "ccc..", {0x1013}},
    {"d_65c02_bbs_back", "65c02", 'd', {0xEA, 0x8F, 0x12, 0xFA, 0x03}, "cccc..", {0x0FFE}},
    // (zp) is a two-byte instruction on the 65C02; its reserved opcodes are illegal.
    {"d_65c02_zero_page_indirect", "65c02", 'd', {0xB2, 0x60, 0x03, 0x5C}, "cc...", {}},
};

class CpuTracer : public ::testing::TestWithParam<CpuTraceCase> {
  protected:
    void SetUp() override { reset_kavo_state(); }
    void TearDown() override { reset_kavo_state(); }
};

TEST_P(CpuTracer, MarksCodeForTheChosenCpu)
{
    const CpuTraceCase& c = GetParam();
    select_cpu(*find_cpu(c.cpu));
    for (size_t i = 0; i < c.bytes.size(); ++i)
        memory[0x1000 + i] = c.bytes[i];
    uint32_t end = 0x1000 + uint32_t(c.bytes.size());
    fill(code_map, c.mode == 'c' ? 1 : 0);
    int result =
        c.mode == 'c' ? trace_assume_code(0x1000, end, 0x1000) : trace_assume_data(0x1000, end, 0x1000);
    ASSERT_EQ(result, 0);
    std::string pattern;
    for (uint32_t a = 0x1000; a <= end; ++a)
        pattern += is_code(code_map, uint16_t(a)) ? 'c' : '.';
    EXPECT_EQ(pattern, c.expected);
    for (uint16_t target : c.targets)
        EXPECT_TRUE(is_code(code_map, target)) << target;
}

INSTANTIATE_TEST_SUITE_P(Cases, CpuTracer, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<CpuTraceCase>& info) { return info.param.name; });

TEST(CpuEndsFlow, FollowsTheChosenCpu)
{
    reset_kavo_state();
    struct Row {
        const char* cpu;
        uint8_t op;
        int expected;
    };
    const Row rows[] = {
        {"6502", 0x80, 0},  {"6502x", 0x80, 0}, {"65c02", 0x80, 1}, {"65c02", 0xDB, 1},
        {"65c02", 0x7C, 1}, {"6502", 0x7C, 0},  {"6502x", 0x7C, 0}, {"65c02", 0xCB, 0},
        {"65c02", 0x60, 1}, {"6502x", 0x4C, 1}, {"65c02", 0x0F, 0}, {"6502x", 0x02, 0},
    };
    for (const Row& r : rows) {
        select_cpu(*find_cpu(r.cpu));
        EXPECT_EQ(ends_flow(r.op, 0xEA, 0x2000), r.expected) << r.cpu << " " << int(r.op);
    }
    // The always-taken conditional branches hold on every processor.
    select_cpu(*find_cpu("65c02"));
    memory[0x1FFF] = 0x00;
    EXPECT_EQ(ends_flow(0xF0, 0xA9, 0x2000), 1);
    EXPECT_EQ(ends_flow(0x90, 0x18, 0x2000), 1);
    reset_kavo_state();
}

} // namespace
