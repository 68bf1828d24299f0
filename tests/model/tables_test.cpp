// The shared tables: bit layout and operations of the address maps, the
// range table's shape, the ring of traced instructions and the reset.
#include <gtest/gtest.h>

#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"

namespace {

// Pins down the global tables that the rest of the program shares: bit maps with one bit per
// address, the range table, a ring of recent instructions and the reset that clears state between
// runs. Since they are globals, the fixture resets them before a test changes them. A map packs
// 65536 bits into 4096 words of 16, with the word chosen by address / 16 and the bit by address %
// 16.
class TablesTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }
};

TEST_F(TablesTest, BitLayoutAtBothEndsOfTheAddressSpace)
{
    set(label_map, 0x0000);
    EXPECT_EQ(label_map.words[0], 0x0001);
    set(label_map, 0xFFFF);
    EXPECT_EQ(label_map.words[4095], 0x8000);
    set(label_map, 0x1234);
    // 0x1234 / 16 is 0x123 and the remainder is 4, hence bit 4 of that word.
    EXPECT_EQ(label_map.words[0x123], 1u << 4);

    // The result of test is compared with 0 alone, as it need not be 1; is_code below is held to
    // exactly 1.
    EXPECT_NE(test(label_map, 0xFFFF), 0);
    EXPECT_EQ(test(label_map, 0xFFFE), 0);
    EXPECT_EQ(test(label_map, 0x0001), 0);
    EXPECT_EQ(is_code(label_map, 0xFFFF), 1); // exactly 1 even for bit 15

    clear(label_map, 0xFFFF);
    EXPECT_EQ(label_map.words[4095], 0);
    EXPECT_NE(test(label_map, 0x0000), 0);
    EXPECT_NE(test(label_map, 0x1234), 0);
}

TEST_F(TablesTest, SetIfClearAndClearIfSetReportChanges)
{
    EXPECT_EQ(set_if_clear(code_map, 0x8000), 1);
    EXPECT_EQ(set_if_clear(code_map, 0x8000), 0);
    EXPECT_EQ(is_code(code_map, 0x8000), 1);

    // 0x8001 shares a word with 0x8000, so this also shows that the neighbouring bit survives.
    EXPECT_EQ(clear_if_set(code_map, 0x8001), 0);
    EXPECT_EQ(is_code(code_map, 0x8001), 0);
    EXPECT_EQ(is_code(code_map, 0x8000), 1);

    EXPECT_EQ(clear_if_set(code_map, 0x8000), 1);
    EXPECT_EQ(clear_if_set(code_map, 0x8000), 0);
    EXPECT_EQ(is_not_code(code_map, 0x8000), 1);
}

TEST_F(TablesTest, FillSetsOrClearsEveryAddress)
{
    fill(code_map, 1);
    // The counter is wider than an address: a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        ASSERT_EQ(is_code(code_map, uint16_t(a)), 1) << a;
        ASSERT_EQ(is_not_code(code_map, uint16_t(a)), 0) << a;
    }
    fill(code_map, 0);
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        ASSERT_EQ(is_code(code_map, uint16_t(a)), 0) << a;
        ASSERT_EQ(is_not_code(code_map, uint16_t(a)), 1) << a;
    }
}

TEST_F(TablesTest, MapsAreIndependent)
{
    set(imm_low_map, 0x4000);
    EXPECT_EQ(test(imm_high_map, 0x4000), 0);
    EXPECT_EQ(test(imm_single_map, 0x4000), 0);
    EXPECT_EQ(test(label_map, 0x4000), 0);
    EXPECT_EQ(is_code(code_map, 0x4000), 0);
}

TEST_F(TablesTest, RangeTableHoldsARecordPerAddressPlusEnd)
{
    // 65536 addresses and one more record for the end.
    EXPECT_EQ(range_table_size, 65537u);
    EXPECT_EQ(range_capacity, 65537u);
    // Eight characters and the terminating zero.
    EXPECT_EQ(sizeof range_table[0].keyword, 9u);
}

TEST_F(TablesTest, RecentRingStartsEmptyAndKeepsTheLast1001)
{
    reset(recent_ring);
    // 0xFFFF marks an empty slot, as no opcode byte can have that value.
    EXPECT_EQ(opcode_back(recent_ring, 1), 0xFFFF);
    EXPECT_EQ(opcode_back(recent_ring, 1001), 0xFFFF);

    push(recent_ring, 0x20, 0x1000, 0xFFD2);
    EXPECT_EQ(opcode_back(recent_ring, 1), 0x20);
    EXPECT_EQ(opcode_back(recent_ring, 2), 0xFFFF);

    reset(recent_ring);
    // One push more than the ring holds: after values 0 to 1001, going back n gives 1002 - n, and
    // 0 has been overwritten.
    for (int i = 0; i < 1002; ++i)
        push(recent_ring, uint16_t(i), uint16_t(i), 0);
    EXPECT_EQ(opcode_back(recent_ring, 1), 1001); // the latest
    EXPECT_EQ(opcode_back(recent_ring, 2), 1000);
    EXPECT_EQ(opcode_back(recent_ring, 1001), 1); // the second pushed; the first is gone
}

TEST_F(TablesTest, ResetClearsMemoryMapsRangesAndCounters)
{
    // The fixture has already reset everything, so values are changed first; the last byte of
    // memory shows that the clearing reaches the end.
    memory[0xFFFF] = 0x60;
    set(reg_call_map, 7);
    set(inline_call_map, 9);
    range_table[0].start = 0x1000;
    range_count = 3;
    pass_number = 2;
    reset_kavo_state();
    EXPECT_EQ(memory[0xFFFF], 0);
    EXPECT_EQ(test(reg_call_map, 7), 0);
    EXPECT_EQ(test(inline_call_map, 9), 0);
    EXPECT_EQ(range_table[0].start, 0);
    EXPECT_EQ(range_count, 0u);
    EXPECT_EQ(pass_number, 0);
}

} // namespace
