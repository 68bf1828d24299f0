// The reference scan for the other processors: the 65C02's bit branches mark
// their zero-page address and their target, and the operands of undocumented
// and 65C02 opcodes are read with the chosen processor's lengths.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

#include "kavo/model/cpu.h"
#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/reference_scan.h"

namespace {

// The addresses marked in label_map after scanning bytes at $1000 as code for cpu.
std::set<int> marks_of(const char* cpu, std::initializer_list<uint8_t> bytes)
{
    reset_kavo_state();
    select_cpu(*find_cpu(cpu));
    uint16_t a = 0x1000;
    for (uint8_t b : bytes)
        memory[a++] = b;
    scan_code_range(0x1000, uint16_t(a - 1));
    std::set<int> marked;
    for (int x = 0; x < 0x10000; ++x)
        if (test(label_map, uint16_t(x)))
            marked.insert(x);
    reset_kavo_state();
    return marked;
}

TEST(CpuScan, MarksFollowTheChosenCpu)
{
    // bbr3 $12 to pc + 3 + 5, then bra back to the bbr.
    EXPECT_EQ(marks_of("65c02", {0x3F, 0x12, 0x05, 0x80, 0xFB}), (std::set<int>{0x12, 0x1008, 0x1000}));
    // lda ($34), jmp ($2000,x), stz $40: zero-page indirect, indexed indirect jump.
    EXPECT_EQ(marks_of("65c02", {0xB2, 0x34, 0x7C, 0x00, 0x20, 0x64, 0x40}),
              (std::set<int>{0x34, 0x2000, 0x40}));
    // lax $1234,y; dcp ($20),y; nop $3000,x (alternative): all operands are read.
    EXPECT_EQ(marks_of("6502x", {0xBF, 0x34, 0x12, 0xD3, 0x20, 0x3C, 0x00, 0x30}),
              (std::set<int>{0x1234, 0x20, 0x3000}));
    // lda ($34) is two undocumented bytes on the 6502: nothing is marked.
    EXPECT_EQ(marks_of("65c02", {0xB2, 0x34, 0x60}), (std::set<int>{0x34}));
    EXPECT_EQ(marks_of("6502", {0xB2, 0x34, 0x60}), (std::set<int>{}));
}

} // namespace
