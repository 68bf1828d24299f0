// The flow analysis for the other processors: the 65C02's bra ends the flow
// and leads to its target, its bit branches lead to theirs, jmp (abs,x) ends
// the flow and its table holds code addresses, an unreached stp stays data;
// the 6502x's undocumented opcodes are instructions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/analysis/flow_trace.h"
#include "kavo/control/control_writer.h"
#include "kavo/driver/reset.h"
#include "kavo/model/cpu.h"
#include "kavo/model/tables.h"
#include "tests/support/test_support.h"

namespace {

struct CpuFragment {
    const char* name;
    const char* cpu;
    const char* bytes;    // at $c000, hexadecimal digits, two a byte
    const char* expected; // default.ct after its header
};

void PrintTo(const CpuFragment& c, std::ostream* os)
{
    *os << c.name;
}

const CpuFragment fragments[] = {
    // ldx #0 / loop: stz $0400,x / inx / bbr0 $12,skip / bra over / 3 reserved bytes /
    // over: smb3 $12 / skip: lda ($20) / bne loop / jmp (table,x) / 2 bytes / table: start / stp
    {"65c02_branches", "65c02", "a2009e0004e80f12078003030b13b712b220d0ee7c19c0033300c0db",
     "$c000,c    ; start address\n"
     "$c00b,b$   ; bytes, not reached\n"
     "$c00e,c    ; reached from $c009\n"
     "$c017,b$   ; bytes, not reached\n"
     "$c019,w    ; table of 1 code addresses, jmp (indirect) at $c014\n"
     "$c01b,b$   ; bytes, not reached\n"
     "$c01c,end  ; end of the program\n"},
    // The same bytes on the 6502: stz $0400,x is not an instruction.
    {"6502_same_bytes", "6502", "a2009e0004e80f12078003030b13b712b220d0ee7c19c0033300c0db",
     "$c000,c    ; start address\n"
     "$c002,b$   ; bytes, not reached\n"
     "$c01c,end  ; end of the program\n"},
    // lax $12 / sax $13 / dcp $14,x / isc $1234 / rts
    {"6502x_undocumented", "6502x", "a7128713d714ef341260",
     "$c000,c    ; start address\n"
     "$c00a,end  ; end of the program\n"},
};

std::vector<uint8_t> hex_bytes(const char* text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; text[i] && text[i + 1];) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        char pair[3] = {text[i], text[i + 1], 0};
        bytes.push_back(uint8_t(std::strtoul(pair, nullptr, 16)));
        i += 2;
    }
    return bytes;
}

class CpuFlowTrace : public ::testing::TestWithParam<CpuFragment> {
  protected:
    void TearDown() override { reset_kavo_state(); }
};

TEST_P(CpuFlowTrace, WritesExactDefaultControlFile)
{
    const CpuFragment& c = GetParam();
    reset_kavo_state();
    select_cpu(*find_cpu(c.cpu));
    std::vector<uint8_t> bytes = hex_bytes(c.bytes);
    std::memcpy(memory + 0xC000, bytes.data(), bytes.size());
    TempDir dir{Enter::yes};
    ASSERT_FALSE(dir.path.empty());
    ::testing::internal::CaptureStderr();
    int result = trace_flow(0xC000, 0xC000 + uint32_t(bytes.size()), 0xC000);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    ASSERT_EQ(write_control_file("default", trace_option_lines(), trace_range_comments()), 0);
    std::string text = read_file("default.ct");
    size_t body = text.find("\n\n");
    ASSERT_NE(body, std::string::npos) << text;
    EXPECT_EQ(text.substr(body + 2), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fragments, CpuFlowTrace, ::testing::ValuesIn(fragments),
                         [](const ::testing::TestParamInfo<CpuFragment>& info) { return info.param.name; });

} // namespace
