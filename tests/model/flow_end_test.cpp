// The flow-ending rule: which instructions execution never falls through,
// given the previous opcode and the byte before the instruction.
#include <string>

#include <gtest/gtest.h>

#include "kavo/driver/reset.h"
#include "kavo/model/opcode_table.h"
#include "kavo/model/tables.h"

namespace {

// Places an instruction in the shared memory array and asks ends_flow whether execution can run on
// past it, once for each row of a case table. The answer draws on the previous opcode, passed as
// an argument, and on the byte before the instruction, which is found through its address. Because
// memory is global, the fixture resets the state before a case writes its own bytes.
class FlowEndTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }
};

struct FlowCase {
    const char* name;
    uint8_t op;
    // Sixteen bits wide so that 0xFFFF, which no opcode byte can equal, can stand for no previous
    // instruction.
    uint16_t prev;
    uint8_t imm; // the byte just before the instruction
    uint16_t address;
    int expected;
};

// Names the case in test output.
void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

// A conditional branch gives 1 when the instruction before it settles the flag. AND #$7F clears
// bit 7, so bpl is sure to be taken; ORA #$00 keeps the old bit 7, so bpl gives 0. The opposite
// branch settles it too: code that falls through bmi has N clear, whatever byte precedes bpl.
const FlowCase flow_cases[] = {
    {"rti", 0x40, 0xEA, 0, 0x1000, 1},
    {"rts", 0x60, 0xFFFF, 0, 0x1000, 1},
    {"jmp_absolute", 0x4C, 0xEA, 0, 0x1000, 1},
    {"jmp_indirect", 0x6C, 0xEA, 0, 0x1000, 1},
    {"jsr", 0x20, 0xEA, 0, 0x1000, 0},
    {"brk", 0x00, 0xEA, 0, 0x1000, 0},
    {"bvs_after_clv", 0x70, 0xB8, 0, 0x1000, 0},
    {"bvc_after_clv", 0x50, 0xB8, 0, 0x1000, 1},
    {"bvc_after_bvs", 0x50, 0x70, 0, 0x1000, 1},
    {"bvc_after_clc", 0x50, 0x18, 0, 0x1000, 0},
    {"bcc_after_clc", 0x90, 0x18, 0, 0x1000, 1},
    {"bcc_after_bcs", 0x90, 0xB0, 0, 0x1000, 1},
    {"bcc_after_sec", 0x90, 0x38, 0, 0x1000, 0},
    {"bcs_after_sec", 0xB0, 0x38, 0, 0x1000, 1},
    {"bcs_after_bcc", 0xB0, 0x90, 0, 0x1000, 1},
    {"bcs_after_clc", 0xB0, 0x18, 0, 0x1000, 0},
    {"bpl_after_and_7f", 0x10, 0x29, 0x7F, 0x1000, 1},
    {"bpl_after_ldy_00", 0x10, 0xA0, 0x00, 0x1000, 1},
    {"bpl_after_ldx_7f", 0x10, 0xA2, 0x7F, 0x1000, 1},
    {"bpl_after_lda_80", 0x10, 0xA9, 0x80, 0x1000, 0},
    {"bpl_after_ora_00", 0x10, 0x09, 0x00, 0x1000, 0},
    {"bpl_after_bmi", 0x10, 0x30, 0x80, 0x1000, 1},
    {"bmi_after_ldx_80", 0x30, 0xA2, 0x80, 0x1000, 1},
    {"bmi_after_ora_80", 0x30, 0x09, 0x80, 0x1000, 1},
    {"bmi_after_ldy_ff", 0x30, 0xA0, 0xFF, 0x1000, 1},
    {"bmi_after_lda_7f", 0x30, 0xA9, 0x7F, 0x1000, 0},
    {"bmi_after_and_80", 0x30, 0x29, 0x80, 0x1000, 0},
    {"bmi_after_bpl", 0x30, 0x10, 0x00, 0x1000, 1},
    {"bne_after_ora_01", 0xD0, 0x09, 0x01, 0x1000, 1},
    {"bne_after_lda_ff", 0xD0, 0xA9, 0xFF, 0x1000, 1},
    {"bne_after_ldx_00", 0xD0, 0xA2, 0x00, 0x1000, 0},
    {"bne_after_and_01", 0xD0, 0x29, 0x01, 0x1000, 0},
    {"bne_after_beq", 0xD0, 0xF0, 0x00, 0x1000, 1},
    {"beq_after_lda_00", 0xF0, 0xA9, 0x00, 0x1000, 1},
    {"beq_after_lda_01", 0xF0, 0xA9, 0x01, 0x1000, 0},
    {"beq_after_and_00", 0xF0, 0x29, 0x00, 0x1000, 1},
    {"beq_after_ldy_00", 0xF0, 0xA0, 0x00, 0x1000, 1},
    {"beq_after_ora_00", 0xF0, 0x09, 0x00, 0x1000, 0},
    {"beq_after_bne", 0xF0, 0xD0, 0x01, 0x1000, 1},
    {"beq_after_nothing", 0xF0, 0xFFFF, 0x00, 0x1000, 0},
    // The byte before address $0000 is the one at $FFFF.
    {"beq_at_zero_reads_ffff", 0xF0, 0xA9, 0x00, 0x0000, 1},
    {"bne_at_zero_reads_ffff", 0xD0, 0xA9, 0x00, 0x0000, 0},
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would add a second Test base.
class FlowTable : public FlowEndTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowTable, EndsFlow)
{
    const FlowCase& c = GetParam();
    memory[0x0000] = 0x55; // a byte that fits no immediate test of the table
    memory[0x1000] = 0x55;
    // The cast wraps address 0 round to 0xFFFF; without it the index would be -1.
    memory[uint16_t(c.address - 1)] = c.imm;
    // Stored last, so the opcode replaces the 0x55 when both share an address.
    memory[c.address] = c.op;
    EXPECT_EQ(ends_flow(c.op, c.prev, c.address), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowTable, ::testing::ValuesIn(flow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
