// Code fragments and address tables against the addresses the reference scan
// marks in label_map and the immediate half-load maps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kavo/driver/reset.h"
#include "kavo/model/call_tables.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/reference_scan.h"

namespace {

using Addresses = std::vector<uint16_t>;

struct Bytes {
    uint16_t at;
    std::vector<uint8_t> bytes;
};

struct Range {
    uint16_t start;
    const char* keyword;
};

struct InlineOption {
    uint16_t address;
    char kind;
};

struct RegisterOption {
    uint16_t address;
    char first;
    char second;
};

struct ScanCase {
    const char* name;
    std::vector<Bytes> memory;
    std::vector<Range> ranges; // the last one closes the others, as in a control file
    std::vector<InlineOption> inline_calls;
    std::vector<RegisterOption> register_calls;
    Addresses labels;
    Addresses low = {};
    Addresses high = {};
    Addresses single = {};
};

// Every address set in a map, in ascending order.
Addresses marked(const AddressBitmap& map)
{
    Addresses found;
    for (uint32_t a = 0; a <= 0xFFFF; ++a)
        if (test(map, uint16_t(a)))
            found.push_back(uint16_t(a));
    return found;
}

void load_case(const ScanCase& c)
{
    for (const Bytes& b : c.memory)
        for (size_t i = 0; i < b.bytes.size(); ++i)
            memory[uint16_t(b.at + i)] = b.bytes[i];
    for (size_t i = 0; i < c.ranges.size(); ++i) {
        RangeEntry& r = range_table[i];
        r.start = c.ranges[i].start;
        r.end = i + 1 < c.ranges.size() ? uint16_t(c.ranges[i + 1].start - 1) : 0xFFFF;
        r.line = uint16_t(i + 1);
        set_range_keyword(r, c.ranges[i].keyword);
    }
    range_count = uint32_t(c.ranges.size() - 1);
    for (const InlineOption& o : c.inline_calls) {
        inline_call_table[inline_call_count++] = InlineCallEntry{o.address, o.kind};
        set(inline_call_map, o.address);
    }
    for (const RegisterOption& o : c.register_calls) {
        reg_call_table[reg_call_count++] = RegCallEntry{o.address, o.first, o.second};
        set(reg_call_map, o.address);
    }
}

class ScanTable : public ::testing::TestWithParam<ScanCase> {
  protected:
    void SetUp() override { reset_kavo_state(); }
};

TEST_P(ScanTable, MarksReferencedAddressesAndHalfLoads)
{
    const ScanCase& c = GetParam();
    load_case(c);
    ::testing::internal::CaptureStdout();
    scan_references();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(marked(label_map), c.labels);
    EXPECT_EQ(marked(imm_low_map), c.low);
    EXPECT_EQ(marked(imm_high_map), c.high);
    EXPECT_EQ(marked(imm_single_map), c.single);
}

const ScanCase scan_cases[] = {
    // Branches, calls and operands.
    {"JsrOutsideProgram",
     {{0x1000, {0x20, 0xD2, 0xFF, 0x60}}},
     {{0x1000, "c"}, {0x1004, "end"}},
     {},
     {},
     {0xFFD2}},
    {"BackwardBranchToItself", {{0x1000, {0xD0, 0xFE}}}, {{0x1000, "c"}, {0x1002, "end"}}, {}, {}, {0x1000}},
    {"ForwardBranchAndJmp",
     {{0x1000, {0xF0, 0x03, 0x4C, 0x00, 0x20, 0x60}}},
     {{0x1000, "c"}, {0x1006, "end"}},
     {},
     {},
     {0x1005, 0x2000}},
    {"EveryOtherOperand",
     // lda $d020,x / sta $fb / jmp ($0300) / lda ($fc),y / inc $1234 / asl a / rts
     {{0x1000, {0xBD, 0x20, 0xD0, 0x85, 0xFB, 0x6C, 0x00, 0x03, 0xB1, 0xFC, 0xEE, 0x34, 0x12, 0x0A, 0x60}}},
     {{0x1000, "c"}, {0x100F, "end"}},
     {},
     {},
     {0x00FB, 0x00FC, 0x0300, 0x1234, 0xD020}},
    {"ImmediateMarksNothing",
     {{0x1000, {0xA9, 0x12, 0xC9, 0x34, 0x09, 0x56}}},
     {{0x1000, "c"}, {0x1006, "end"}},
     {},
     {},
     {}},
    {"UndocumentedOpcodeIsOneByte",
     {{0x1000, {0x02, 0xAD, 0x20, 0xD0}}},
     {{0x1000, "C"}, {0x1004, "end"}},
     {},
     {},
     {0xD020}},
    {"OperandReadBehindRangeEnd",
     {{0x1000, {0x20, 0xD2, 0xFF}}},
     {{0x1000, "c"}, {0x1001, "b"}, {0x1003, "end"}},
     {},
     {},
     {0xFFD2}},
    // jsr at $fffe reads its high byte from $0000; the walk stops after $ffff
    // and does not go on with the jsr $1234 at $0001.
    {"WalkStopsAfterFFFF",
     {{0x0000, {0xFF, 0x20, 0x34, 0x12}}, {0xFFFE, {0x20, 0xD2}}},
     {{0xFFFE, "c"}, {0x0000, "end"}},
     {},
     {},
     {0xFFD2}},
    {"EmptyCodeRangeBehindSkip",
     {{0x2000, {0x20, 0xD2, 0xFF}}},
     {{0x1000, "skip"}, {0x2000, "c"}, {0x1800, "end"}},
     {},
     {},
     {}},
    {"DataRangesAreNotScanned",
     {{0x1000,
       {0x20, 0xD2, 0xFF, 0x20, 0xD2, 0xFF, 0x20, 0xD2, 0xFF, 0x20, 0xD2, 0xFF, 0x20, 0xD2, 0xFF, 0x20, 0xD2,
        0xFF}}},
     {{0x1000, "s"},
      {0x1003, "w$"},
      {0x1006, "b"},
      {0x1009, "skip"},
      {0x100C, "xyz"},
      {0x100F, "s0"},
      {0x1012, "end"}},
     {},
     {},
     {}},

    // BIT operands, decided in the second walk.
    {"BitAbsoluteOperand",
     {{0x2000, {0x2C, 0x34, 0x12, 0x60}}},
     {{0x2000, "c"}, {0x2004, "end"}},
     {},
     {},
     {0x1234}},
    {"BitZeroPageOperand",
     {{0x2000, {0x24, 0xFB, 0x60}}},
     {{0x2000, "c"}, {0x2003, "end"}},
     {},
     {},
     {0x00FB}},
    // bne into the operand of bit: the hidden lda #$05 is code, not an address.
    {"BitOperandJumpedInto",
     {{0x1FFE, {0xD0, 0x01, 0x2C, 0xA9, 0x05, 0x60}}},
     {{0x1FFE, "c"}, {0x2004, "end"}},
     {},
     {},
     {0x2001}},
    // The branch into the bit operand lies in a later range: the second walk
    // runs only after the first walk has seen every range.
    {"BitJumpedIntoFromLaterRange",
     {{0x1000, {0x2C, 0xA9, 0x05, 0x60, 0xD0, 0xFB}}},
     {{0x1000, "c"}, {0x1004, "c"}, {0x1006, "end"}},
     {},
     {},
     {0x1001}},

    // Addresses handed over in registers.
    {"TwoRegisters",
     {{0x1000, {0xA9, 0x34, 0xA2, 0x12, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x1007, "end"}},
     {},
     {{0xFF80, 'a', 'x'}},
     {0x1234, 0xFF80},
     {0x1000},
     {0x1002}},
    {"OtherImmediateChangesNoTracker",
     {{0x1000, {0xA9, 0x34, 0xA2, 0x12, 0xE0, 0x99, 0xC9, 0x77, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x100B, "end"}},
     {},
     {{0xFF80, 'a', 'x'}},
     {0x1234, 0xFF80},
     {0x1000},
     {0x1002}},
    // Only the three loads feed the trackers and the register step.
    {"OtherImmediateBeforeEntryMarksNothing",
     {{0x1000, {0xA9, 0x34, 0xA2, 0x12, 0xC9, 0x00, 0x60}}},
     {{0x1000, "c"}, {0x1007, "end"}},
     {},
     {{0x1006, 'a', 'x'}},
     {}},
    {"LatestLoadCounts",
     {{0x1000, {0xA9, 0x99, 0xA0, 0x12, 0xA9, 0x34, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x1009, "end"}},
     {},
     {{0xFF80, 'a', 'y'}},
     {0x1234, 0xFF80},
     {0x1004},
     {0x1002}},
    {"SameRegisterLowFirst",
     {{0x1000, {0xA9, 0x00, 0xA9, 0xC0, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x1007, "end"}},
     {},
     {{0xFF80, 'a', 'A'}},
     {0xC000, 0xFF80},
     {0x1000},
     {0x1002}},
    {"SameRegisterHighFirst",
     {{0x1000, {0xA2, 0xC0, 0xA2, 0x10, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x1007, "end"}},
     {},
     {{0xFF80, 'X', 'x'}},
     {0xC010, 0xFF80},
     {0x1002},
     {0x1000}},
    {"LowHalfWithZeroHigh",
     {{0x1000, {0xA9, 0x20, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x1005, "end"}},
     {},
     {{0xFF80, 'a', '0'}},
     {0x0020, 0xFF80},
     {0x1000},
     {},
     {0x1000}},
    {"HighHalfWithZeroLow",
     {{0x1000, {0xA0, 0x20, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x1005, "end"}},
     {},
     {{0xFF80, '0', 'y'}},
     {0x2000, 0xFF80},
     {},
     {0x1000},
     {0x1000}},
    // Two different letters in mixed case: the low half is marked, no address.
    {"PairWithoutAddress",
     {{0x1000, {0xA9, 0x34, 0xA2, 0x12, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x1007, "end"}},
     {},
     {{0xFF80, 'a', 'X'}},
     {0xFF80},
     {0x1000}},
    // The loads fall straight into the subroutine's entry, no call needed.
    {"FallThroughIntoEntry",
     {{0x1000, {0xA9, 0x34, 0xA2, 0x12, 0x60}}},
     {{0x1000, "c"}, {0x1005, "end"}},
     {},
     {{0x1004, 'a', 'x'}},
     {0x1234},
     {0x1000},
     {0x1002}},
    {"BranchToEntry",
     {{0x1000, {0xA9, 0x34, 0xA2, 0x12, 0xD0, 0x0A}}},
     {{0x1000, "c"}, {0x1006, "end"}},
     {},
     {{0x1010, 'a', 'x'}},
     {0x1010, 0x1234},
     {0x1000},
     {0x1002}},
    {"JmpToEntry",
     {{0x1000, {0xA9, 0x34, 0xA2, 0x12, 0x4C, 0x00, 0x30}}},
     {{0x1000, "c"}, {0x1007, "end"}},
     {},
     {{0x3000, 'a', 'x'}},
     {0x1234, 0x3000},
     {0x1000},
     {0x1002}},
    // The loads of one code range do not reach into the next: its trackers
    // start at zero, so the call sees the address $0000 loaded at $0000.
    {"TrackersStartAfreshPerRange",
     {{0x1000, {0xA9, 0x34, 0xA2, 0x12, 0x20, 0x80, 0xFF}}},
     {{0x1000, "c"}, {0x1004, "c"}, {0x1007, "end"}},
     {},
     {{0xFF80, 'a', 'x'}},
     {0x0000, 0xFF80},
     {0x0000},
     {0x0000}},

    // Inline parameters behind a jsr. A wrongly decoded parameter would mark
    // $2030 (jsr $2030) or $004c (eor $4c).
    {"InlineWordMarkedAndSkipped",
     {{0x1000, {0x20, 0x00, 0xE0, 0x20, 0x30, 0x20, 0xD2, 0xFF}}},
     {{0x1000, "c"}, {0x1008, "end"}},
     {{0xE000, 'w'}},
     {},
     {0x3020, 0xE000, 0xFFD2}},
    {"InlineZeroEndedText",
     {{0x1000, {0x20, 0x00, 0xE0, 'H', 'E', 'L', 'L', 'O', 0x00, 0x20, 0xD2, 0xFF}}},
     {{0x1000, "c"}, {0x100C, "end"}},
     {{0xE000, '0'}},
     {},
     {0xE000, 0xFFD2}},
    {"InlineBitSevenSetRun",
     {{0x1000, {0x20, 0x00, 0xE0, 0xC5, 0xCC, 0x45, 0x20, 0xD2, 0xFF}}},
     {{0x1000, "c"}, {0x1009, "end"}},
     {{0xE000, '+'}},
     {},
     {0xE000, 0xFFD2}},
    {"InlineBitSevenClearRun",
     {{0x1000, {0x20, 0x00, 0xE0, 0x45, 0x4C, 0xC5, 0x20, 0xD2, 0xFF}}},
     {{0x1000, "c"}, {0x1009, "end"}},
     {{0xE000, '-'}},
     {},
     {0xE000, 0xFFD2}},
    {"InlineOneByte",
     {{0x1000, {0x20, 0x00, 0xE0, 0x45, 0x20, 0xD2, 0xFF}}},
     {{0x1000, "c"}, {0x1007, "end"}},
     {{0xE000, 'b'}},
     {},
     {0xE000, 0xFFD2}},
    // The first table entry for an address counts.
    {"FirstInlineEntryCounts",
     {{0x1000, {0x20, 0x00, 0xE0, 0x45, 0x20, 0xD2, 0xFF}}},
     {{0x1000, "c"}, {0x1007, "end"}},
     {{0xE000, 'b'}, {0xE000, 'w'}},
     {},
     {0xE000, 0xFFD2}},
    // A jsr that ends at $ffff to a subroutine that is both inline and
    // register-address: no parameter is read behind $ffff, and the call still
    // takes no register step.
    {"InlineCallEndingAtFFFFTakesNoRegisterStep",
     {{0xFFF9, {0xA9, 0x34, 0xA2, 0x12, 0x20, 0x00, 0xE0}}},
     {{0xFFF9, "c"}, {0x0000, "end"}},
     {{0xE000, 'b'}},
     {{0xE000, 'a', 'x'}},
     {0xE000}},
    // A jmp is no call: nothing inline follows it.
    {"JmpHasNoInlineParameter",
     {{0x1000, {0x4C, 0x00, 0xE0, 0x45, 0x4C, 0x60}}},
     {{0x1000, "c"}, {0x1006, "end"}},
     {{0xE000, 'b'}},
     {},
     {0x004C, 0xE000}},

    // Address tables.
    {"Words",
     {{0x3000, {0x00, 0xC0, 0x12, 0x34}}},
     {{0x3000, "w"}, {0x3004, "end"}},
     {},
     {},
     {0x3412, 0xC000}},
    {"WordsOddCountReadBehind",
     {{0x3000, {0x00, 0xC0, 0x34, 0x12}}},
     {{0x3000, "w"}, {0x3003, "b"}, {0x3004, "end"}},
     {},
     {},
     {0x1234, 0xC000}},
    {"WordsMinusOne",
     {{0x3000, {0xFF, 0x0F, 0xFF, 0xFF}}},
     {{0x3000, "w-"}, {0x3004, "end"}},
     {},
     {},
     {0x0000, 0x1000}},
    {"SplitLowHigh",
     {{0x3000, {0x00, 0x10, 0xC0, 0xC1}}},
     {{0x3000, "<>"}, {0x3004, "end"}},
     {},
     {},
     {0xC000, 0xC110}},
    {"SplitHighLow",
     {{0x3000, {0x00, 0x10, 0xC0, 0xC1}}},
     {{0x3000, "><"}, {0x3004, "end"}},
     {},
     {},
     {0x00C0, 0x10C1}},
    {"SplitLowHighMinusOne",
     {{0x3000, {0x00, 0xFF, 0xC0, 0xFF}}},
     {{0x3000, "<>-"}, {0x3004, "end"}},
     {},
     {},
     {0x0000, 0xC001}},
    {"SplitHighLowMinusOne",
     {{0x3000, {0x00, 0x10, 0xC0, 0xC1}}},
     {{0x3000, "><-"}, {0x3004, "end"}},
     {},
     {},
     {0x00C1, 0x10C2}},
    {"ByteWord",
     {{0x3000, {0x07, 0xD2, 0xFF, 0x08, 0x00, 0xC0}}},
     {{0x3000, "bw"}, {0x3006, "end"}},
     {},
     {},
     {0xC000, 0xFFD2}},
    {"WordByte",
     {{0x3000, {0xD2, 0xFF, 0x07, 0x00, 0xC0, 0x08}}},
     {{0x3000, "WB"}, {0x3006, "end"}},
     {},
     {},
     {0xC000, 0xFFD2}},
    {"ByteWordMinusOne",
     {{0x3000, {0x07, 0xD1, 0xFF}}},
     {{0x3000, "bw-"}, {0x3003, "end"}},
     {},
     {},
     {0xFFD2}},
    {"WordMinusOneByte",
     {{0x3000, {0xD1, 0xFF, 0x07}}},
     {{0x3000, "w-b"}, {0x3003, "end"}},
     {},
     {},
     {0xFFD2}},
    // A split table that ends before its start holds no addresses.
    {"SplitTableBehindSkipEndsBeforeStart",
     {{0x2000, {0x00, 0x10, 0xC0, 0xC1}}},
     {{0x1000, "skip"}, {0x2000, "<>"}, {0x1800, "end"}},
     {},
     {},
     {}},
    {"SplitTableOverWholeImage",
     {{0x0000, {0x34}}, {0x8000, {0x12}}},
     {{0x0000, "<>"}, {0x0000, "end"}},
     {},
     {},
     {0x0000, 0x1234}},
    {"WordsReachingFFFF",
     {{0xFFFC, {0x00, 0xC0, 0xD2, 0xFF}}, {0x0000, {0x34, 0x12}}},
     {{0xFFFC, "w"}, {0x0000, "end"}},
     {},
     {},
     {0xC000, 0xFFD2}},
};

INSTANTIATE_TEST_SUITE_P(Fragments, ScanTable, ::testing::ValuesIn(scan_cases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                             return std::string(info.param.name);
                         });

class ScanParts : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }
};

TEST_F(ScanParts, ProgressLinesForBothWalks)
{
    load_case({"", {}, {{0x1000, "c"}, {0x1010, "b"}, {0x1020, "end"}}, {}, {}, {}});
    ::testing::internal::CaptureStdout();
    scan_references();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "$1000-$100f\r$1010-$101f\r\n$1000-$100f\r$1010-$101f\r\n");
}

TEST_F(ScanParts, CountedEndRecordIsPassedOver)
{
    // After an analysis the closing "end" record is counted with the ranges.
    load_case({"", {{0x1000, {0x20, 0xD2, 0xFF}}}, {{0x1000, "c"}, {0x1003, "end"}}, {}, {}, {}});
    range_table[1].end = 0x1003;
    range_count = 2;
    ::testing::internal::CaptureStdout();
    scan_references();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "$1000-$1002\r$1003-$1003\r\n$1000-$1002\r$1003-$1003\r\n");
    EXPECT_EQ(marked(label_map), Addresses{0xFFD2});
}

TEST_F(ScanParts, InlineLengthByKind)
{
    const uint8_t text[] = {'A', 'B', 0x00, 0xC1, 0xC2, 0x41, 0x42};
    std::memcpy(memory + 0x2000, text, sizeof text);
    struct {
        char kind;
        uint16_t p;
        uint32_t length;
    } cases[] = {{'0', 0x2000, 3}, {'+', 0x2003, 3}, {'-', 0x2000, 4},
                 {'+', 0x2000, 1}, {'b', 0x2000, 1}, {'w', 0x2000, 2}};
    for (const auto& c : cases) {
        inline_call_count = 0;
        inline_call_table[inline_call_count++] = InlineCallEntry{0xE000, c.kind};
        EXPECT_EQ(inline_data_length(c.p, 0xE000), c.length) << c.kind << " at " << c.p;
    }
    EXPECT_EQ(inline_data_length(0x2000, 0xE003), 0u) << "no entry for the subroutine";
}

TEST_F(ScanParts, InlineRunWithoutEndStopsAtFFFF)
{
    std::memset(memory + 0xFFF0, 0xC1, 16);
    memory[0] = 0xC1;
    inline_call_table[inline_call_count++] = InlineCallEntry{0xE000, '+'};
    EXPECT_EQ(inline_data_length(0xFFF0, 0xE000), 16u);
    // The run ended by the byte at $ffff.
    memory[0xFFFF] = 0x41;
    EXPECT_EQ(inline_data_length(0xFFF0, 0xE000), 16u);
    memory[0xFFFE] = 0x41;
    EXPECT_EQ(inline_data_length(0xFFF0, 0xE000), 15u);
}

TEST_F(ScanParts, InlineWordMarksItsAddress)
{
    memory[0x2000] = 0x34;
    memory[0x2001] = 0x12;
    inline_call_table[inline_call_count++] = InlineCallEntry{0xE000, 'w'};
    EXPECT_EQ(inline_data_length(0x2000, 0xE000), 2u);
    EXPECT_EQ(marked(label_map), Addresses{0x1234});
}

TEST_F(ScanParts, RegisterAddressWithoutEntryMarksNothing)
{
    LoadTracker trackers[3] = {{0x34, 0x1000, 0}, {0x12, 0x1002, 0}, {0, 0, 0}};
    reg_call_table[reg_call_count++] = RegCallEntry{0xFF80, 'a', 'x'};
    mark_register_address(trackers, 0xFF81);
    EXPECT_TRUE(marked(label_map).empty());
    mark_register_address(trackers, 0xFF80);
    EXPECT_EQ(marked(label_map), Addresses{0x1234});
    EXPECT_EQ(marked(imm_low_map), Addresses{0x1000});
    EXPECT_EQ(marked(imm_high_map), Addresses{0x1002});
}

TEST_F(ScanParts, CodeRangeNoCallWhenInlineCallTakesOver)
{
    // A jsr to a subroutine that is both inline and register-address: the
    // inline parameter is skipped and no register step follows.
    const uint8_t code[] = {0xA9, 0x34, 0xA2, 0x12, 0x20, 0x00, 0xE0, 0x07};
    std::memcpy(memory + 0x1000, code, sizeof code);
    inline_call_table[inline_call_count++] = InlineCallEntry{0xE000, 'b'};
    set(inline_call_map, 0xE000);
    reg_call_table[reg_call_count++] = RegCallEntry{0xE000, 'a', 'x'};
    set(reg_call_map, 0xE000);
    scan_code_range(0x1000, 0x1007);
    EXPECT_EQ(marked(label_map), Addresses{0xE000});
    EXPECT_TRUE(marked(imm_low_map).empty());
}

} // namespace
