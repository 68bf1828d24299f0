// The flow analysis on small hand-written fragments, one per pattern: each
// gives its exact default control file, which reads back without an error
// into the same ranges and call tables.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/analysis/flow_trace.h"
#include "kavo/control/control_reader.h"
#include "kavo/model/call_tables.h"
#include "kavo/model/cpu.h"
#include "kavo/control/control_writer.h"
#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"
#include "tests/support/test_support.h"

namespace {

const char* const header = ";default.ct\n"
                           ";==========================================\n"
                           "; KAVO control file for: default\n"
                           ";==========================================\n"
                           "\n";

struct FragmentCase {
    const char* name;
    uint16_t load;
    const char* bytes;    // hexadecimal digits, two a byte
    uint32_t start;       // 0 for none: the start is refused
    const char* expected; // default.ct after its header
    const char* messages; // what the analysis writes to standard error
};

// Names the case in test output.
void PrintTo(const FragmentCase& c, std::ostream* os)
{
    *os << c.name;
}

const FragmentCase fragment_cases[] = {
    // jsr sub / lda a:$0002 / clc / bcc +3 / three bytes / sta $0400 / rts; sub: lda #1 / rts. The
    // absolute form of a zero-page address behind a JSR is code the flow reaches.
    {"absolute_zero_page_behind_jsr", 0x1000, "201010ad0200189003ff00128d000460a90160", 0x1000,
     "$1000,c    ; start address\n"
     "$1009,b$   ; bytes, not reached\n"
     "$100c,c    ; reached from $1007\n"
     "$1013,end  ; end of the program\n",
     ""},
    // lda #<f / ldx #>f / jsr store / rts / three bytes; store: rts; f: lda $0016,y / rts. The
    // absolute,y form of lda has no zero-page form, so f is a routine like any other.
    {"lda_absolute_y_of_zero_page", 0x1000, "a90ca210200b106002020260b9160060", 0x1000,
     "$1000,c    ; start address\n"
     "$1008,b$   ; bytes, not reached\n"
     "$100b,c    ; reached from $1004\n"
     "$1010,end  ; end of the program\n",
     ""},
    // An RTS dispatch table whose second entry runs into the operand of a BIT that skips it:
    // a: lda #'A' / bit $42a9 (b: lda #'B') / rts.
    {"rts_table_into_bit_skip", 0x1000, "a201bd121048bd11104860a9412ca942600a100d10", 0x1000,
     "$1000,c    ; start address\n"
     "$1011,w-   ; table of 2 code addresses - 1, rts dispatch at $100a\n"
     "$1015,end  ; end of the program\n",
     ""},
    // ldx #2 / lda t,x / sta $fb / lda t+1,x / sta $fc / jmp ($00fb); one: lda #1 / rts; two: lda #2 / rts; t: one, two
    {"jmp_table", 0x1000, "a202bd151085fbbd161085fc6cfb00a90160a902600f101210", 0x1000,
     "$1000,c    ; start address\n"
     "$1015,w    ; table of 2 code addresses, jmp (indirect) at $100c\n"
     "$1019,end  ; end of the program\n",
     ""},
    // ldx #1 / lda t+1,x / pha / lda t,x / pha / rts; one: inx / rts; two: dex / rts; t: one-1, two-1
    {"rts_table", 0x1000, "a201bd101048bd0f104860e860ca600a100c10", 0x1000,
     "$1000,c    ; start address\n"
     "$100f,w-   ; table of 2 code addresses - 1, rts dispatch at $100a\n"
     "$1013,end  ; end of the program\n",
     ""},
    // As jmp_table with the low bytes, then the high bytes of the two addresses.
    {"split_table", 0x1000, "a201bd131085fbbd151085fc6cfb00e860ca600f111010", 0x1000,
     "$1000,c    ; start address\n"
     "$1013,<>   ; split table of 2 code addresses, jmp (indirect) at $100c\n"
     "$1017,end  ; end of the program\n",
     ""},
    // As rts_table with the high bytes, then the low bytes of the addresses - 1.
    {"split_rts_table", 0x1000, "a200bd0f1048bd11104860e860ca6010100a0c", 0x1000,
     "$1000,c    ; start address\n"
     "$100f,><-  ; split table of 2 code addresses - 1, rts dispatch at $100a\n"
     "$1013,end  ; end of the program\n",
     ""},
    // jsr print / "HI",0 / jsr print / "YOU",0 / rts; print pulls its return
    // address, prints up to the zero and pushes the address of the zero back.
    {"inline_text", 0x1000,
     "200e10484900200e10594f5500606885fb6885fca000e6fbd002e6fcb1fbf00620d2ff4c1610a5fc48a5fb4860", 0x1000,
     ".s0$100e ; pulls its return address, after each call: text, zero-terminated\n"
     "\n"
     "$1000,c    ; start address\n"
     "$102d,end  ; end of the program\n",
     ""},
    // jsr print / "HI" and "!" with bit 7 set / rts; print pulls its return address, prints
    // up to the byte with bit 7 set (a bpl loop) and pushes that byte's address back.
    {"inline_text_last_byte_marked", 0x1000,
     "2007104849a160"
     "6885fb6885fca000e6fbd002e6fcb1fb48297f20d2ff6810efa5fc48a5fb4860",
     0x1000,
     ".s-$1007 ; pulls its return address, after each call: text, last byte with bit 7 set\n"
     "\n"
     "$1000,c    ; start address\n"
     "$1027,end  ; end of the program\n",
     ""},
    // As inline_text_last_byte_marked with "HI" marked and a plain "!" last, and a bmi loop: the
    // comment is written whole.
    {"inline_text_last_byte_plain", 0x1000,
     "200710c8c92160"
     "6885fb6885fca000e6fbd002e6fcb1fb48297f20d2ff6830efa5fc48a5fb4860",
     0x1000,
     ".s+$1007 ; pulls its return address, after each call: text, last byte with bit 7 clear\n"
     "\n"
     "$1000,c    ; start address\n"
     "$1027,end  ; end of the program\n",
     ""},
    // jsr skip / $07 / rts; skip: pla / clc / adc #1 / tay / pla / adc #0 / pha / tya / pha / rts
    {"inline_byte", 0x1000,
     "200510076068186901a8686900489848"
     "60",
     0x1000,
     ".sb$1005 ; pulls its return address, after each call: one byte\n"
     "\n"
     "$1000,c    ; start address\n"
     "$1011,end  ; end of the program\n",
     ""},
    // lda #<text / ldx #>text / jsr print / rts; print: sta $fb / stx $fc and reads ($fb),y; text: "HELLO",0
    {"register_address", 0x1000, "a919a2102008106085fb86fca000b1fbf00620d2ffc8d0f66048454c4c4f00", 0x1000,
     ".ax$1008 ; takes an address in a (low) and x (high), reads through $fb\n"
     "\n"
     "$1000,c    ; start address\n"
     "$1019,s0   ; text, zero-terminated\n"
     "$101f,end  ; end of the program\n",
     ""},
    // rts, then texts: two zero-terminated, one with bit 7 on its last letter,
    // bytes, plain text, a byte, shifted letters up to a plain last one, bytes.
    {"texts", 0x1000,
     "605a45524f20454e44454400414e44204d4f5245004d41524b45c4010203504c41494e2054455854ffc8c5cccc4f010203",
     0x1000,
     "$1000,c    ; start address\n"
     "$1001,s0   ; text, zero-terminated\n"
     "$1015,s+   ; text, last byte of each string with bit 7 set\n"
     "$101b,b$   ; bytes, not reached\n"
     "$101e,s    ; text\n"
     "$1028,b$   ; bytes, not reached\n"
     "$1029,s-   ; text, bit 7 set but in the last byte of each string\n"
     "$102e,b$   ; bytes, not reached\n"
     "$1031,end  ; end of the program\n",
     ""},
    // lda #0 / beq over / 3 bytes / over: clc / bcc done / 2 bytes / done: rts
    {"data_after_always_taken_branch", 0x1000, "a900f003ff0212189002008060", 0x1000,
     "$1000,c    ; start address\n"
     "$1004,b$   ; bytes, not reached\n"
     "$1007,c    ; reached from $1002\n"
     "$100a,b$   ; bytes, not reached\n"
     "$100c,c    ; reached from $1008\n"
     "$100d,end  ; end of the program\n",
     ""},
    // Code at $fff0 reached only through the reset vector, an RTI right behind
    // it through the NMI and IRQ vectors, one byte between, and the vectors.
    {"code_only_through_vectors", 0xFFF0, "a9008d20d04cf0ff40fff8fff0fff8ff", 0,
     "$fff0,c    ; reset vector\n"
     "$fff9,b$   ; bytes, not reached\n"
     "$fffa,w    ; 6502 vectors: nmi, reset, irq\n"
     "$0000,end  ; end of the program\n",
     "         Error, sys address out of range\n"},
    // jsr one / jsr two / rts / a byte / jmp one / jmp two; one: lda #1 / rts; two: lda #2 / rts
    {"jmp_run", 0x1000, "200e1020111060ff4c0e104c1110a90160a90260", 0x1000,
     "$1000,c    ; start address\n"
     "$1007,b$   ; bytes, not reached\n"
     "$1008,c    ; a run of jmp instructions to reached code\n"
     "$1014,end  ; end of the program\n",
     ""},
    // lda #0 / beq skip / lda #1 / bit (hides lda #2) / skip: lda #2 / sta $d020 / rts
    {"bit_trick", 0x1000, "a900f003a9012ca9028d20d060", 0x1000,
     "$1000,c    ; start address\n"
     "$100d,end  ; end of the program\n",
     ""},
    // ldx #1 / beq +1 / lda $05a9 / rts, the branch landing inside the lda.
    {"overlap", 0x1000, "a201f001ada90560", 0x1000,
     "$1000,c    ; start address\n"
     "$1008,end  ; end of the program\n",
     "         Overlap, instruction at $1005 inside the one at $1004\n"},
    // jsr one / rts / pha / jsr two / pla; one: cmp #0 / jmp two; two: inx / rts. Nothing calls
    // the routine behind the rts, whose bytes "H .#h" and a shifted I with a zero behind look
    // like text, but it calls a reached routine and runs into one: code.
    {"unreached_routine_that_looks_like_text", 0x2320, "2029236048202e2368c9004c2e23e860", 0x2320,
     "$2320,c    ; start address\n"
     "$2330,end  ; end of the program\n",
     ""},
    // lda #0 / sta the operand of the ldy / ldy #$ff / bne back to the ldy / rts: the bne
    // after a nonzero load counts as always taken, but the program changes that load.
    {"branch_after_patched_load", 0x1000, "a9008d0610a0ffd0fc60", 0x1000,
     "$1000,c    ; start address\n"
     "$100a,end  ; end of the program\n",
     ""},
    // jsr sub / rts; sub: lda #1 / ldx #2 / rts; then nobody's words: sub+1 and sub+3 (the
    // ldx and the rts, less one, which no flow enters), then the start and sub, which it does.
    {"words_at_entries_only_make_a_code_table", 0x1000, "20041060a901a202600510071000100410", 0x1000,
     "$1000,c    ; start address\n"
     "$1009,b$   ; bytes, not reached\n"
     "$100d,w    ; table of 2 code addresses\n"
     "$1011,end  ; end of the program\n",
     ""},
    // rts, then "HAHA..." up to a zero: every two letters make $4148, an address in the middle
    // of the text, which is no table of text addresses.
    {"text_whose_letters_point_into_itself", 0x4100,
     "6048414841484148414841484148414841484148414841484148414841484148414841484148414841484148414841484148414"
     "8414841484148414841484148414841484148414841484148414841484100",
     0x4100,
     "$4100,c    ; start address\n"
     "$4101,s0   ; text, zero-terminated\n"
     "$4152,end  ; end of the program\n",
     ""},
    // jmp ($1003) / the vector / lda #2 / rts / one: lda #1 / rts: nothing calls the
    // routine right behind the vector.
    {"routine_behind_a_table", 0x1000, "6c03100810a90260a90160", 0x1000,
     "$1000,c    ; start address\n"
     "$1003,w    ; vector of the jmp ($1003) at $1000\n"
     "$1005,c    ; not reached, decodes as a routine after $1004\n"
     "$100b,end  ; end of the program\n",
     ""},
    // rts / lda #$14 / rti: no interrupt handler returns without pulling what it saved.
    {"unreached_rti_without_pulls", 0x1000, "60a91440", 0x1000,
     "$1000,c    ; start address\n"
     "$1001,b$   ; bytes, not reached\n"
     "$1004,end  ; end of the program\n",
     ""},
    // rts / pla / tay / pla / tax / pla / rti: the end of an interrupt handler.
    {"unreached_interrupt_exit", 0x1000, "6068a868aa6840", 0x1000,
     "$1000,c    ; start address\n"
     "$1007,end  ; end of the program\n",
     ""},
    // lda #>(one-1) / pha / lda #<(one-1) / pha / rts / 3 bytes / one: inx / rts
    {"pushed_address_for_rts", 0x1000, "a91048a9094860ffffffe860", 0x1000,
     "$1000,c    ; start address\n"
     "$1007,b$   ; bytes, not reached\n"
     "$100a,c    ; address pushed at $1000\n"
     "$100c,end  ; end of the program\n",
     ""},
    // lda #>one / pha / lda #<one / pha / php / rti / 2 bytes / one: inx / rts
    {"pushed_address_for_rti", 0x1000, "a91048a90a480840ffffe860", 0x1000,
     "$1000,c    ; start address\n"
     "$1008,b$   ; bytes, not reached\n"
     "$100a,c    ; address pushed at $1000\n"
     "$100c,end  ; end of the program\n",
     ""},
    // rts, then "1 2 | 8 >" and "ONE", zero-terminated, with the '|' as cc65 writes it in PETSCII: $dd.
    {"text_with_a_petscii_sign", 0x1000, "6031203220dd2038203e004f4e4500", 0x1000,
     "$1000,c    ; start address\n"
     "$1001,s0   ; text, zero-terminated\n"
     "$100f,end  ; end of the program\n",
     ""},
    // ldy #4 / lda two,y / rts / two: inx / rts / bytes: the table lies 4 bytes behind the
    // base of the indexed load, which is a routine nobody calls.
    {"routine_under_an_indexed_base", 0x1000, "a004b9061060e860ffff010203", 0x1000,
     "$1000,c    ; start address\n"
     "$1008,b$   ; bytes, not reached\n"
     "$100d,end  ; end of the program\n",
     ""},
    // A JSR to a routine that never returns: what follows it is data.
    // jsr drop / 2 bytes / drop: pla / pla / jmp out / a byte / out: rts
    {"call_that_does_not_return", 0x1000, "200510ff0268684c0b10ff60", 0x1000,
     "$1000,c    ; start address\n"
     "$1003,b$   ; bytes, not reached\n"
     "$1005,c    ; reached from $1000\n"
     "$100a,b$   ; bytes, not reached\n"
     "$100b,c    ; reached from $1007\n"
     "$100c,end  ; end of the program\n",
     ""},
};

std::vector<uint8_t> hex_bytes(const char* text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        bytes.push_back(uint8_t(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

class FlowTrace : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(FlowTrace, WritesExactDefaultControlFile)
{
    const FragmentCase& c = GetParam();
    reset_kavo_state();
    std::vector<uint8_t> bytes = hex_bytes(c.bytes);
    std::memcpy(memory + c.load, bytes.data(), bytes.size());
    uint32_t end = c.load + uint32_t(bytes.size());
    TempDir dir{Enter::yes};
    ASSERT_FALSE(dir.path.empty());

    ::testing::internal::CaptureStderr();
    int result = trace_flow(c.load, end, uint16_t(c.start));
    std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.start == 0 ? -1 : 0);
    EXPECT_EQ(messages, c.messages);
    ASSERT_EQ(write_control_file("default", trace_option_lines(), trace_range_comments()), 0);
    std::string text = read_file("default.ct");
    EXPECT_EQ(text, std::string(header) + c.expected);

    // What the analysis left is what the reader makes of the file it wrote.
    std::vector<RangeEntry> ranges(range_table, range_table + range_count);
    std::vector<InlineCallEntry> inline_calls(inline_call_table, inline_call_table + inline_call_count);
    std::vector<RegCallEntry> reg_calls(reg_call_table, reg_call_table + reg_call_count);
    reset_kavo_state();
    FILE* file = std::fopen("default.ct", "r");
    ASSERT_NE(file, nullptr);
    ::testing::internal::CaptureStderr();
    uint32_t errors = read_control_file(file);
    std::string reader_messages = ::testing::internal::GetCapturedStderr();
    std::fclose(file);
    EXPECT_EQ(errors, 0u) << reader_messages << text;
    ASSERT_EQ(range_count + 1, ranges.size()) << text;
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(range_table[i].start, ranges[i].start) << i;
        EXPECT_STREQ(range_table[i].keyword, ranges[i].keyword) << i;
        if (i + 1 < ranges.size()) {
            EXPECT_EQ(range_table[i].end, ranges[i].end) << i;
        }
    }
    ASSERT_EQ(inline_call_count, inline_calls.size());
    for (size_t i = 0; i < inline_calls.size(); ++i) {
        EXPECT_EQ(inline_call_table[i].address, inline_calls[i].address);
        EXPECT_EQ(inline_call_table[i].inline_kind, inline_calls[i].inline_kind);
    }
    ASSERT_EQ(reg_call_count, reg_calls.size());
    for (size_t i = 0; i < reg_calls.size(); ++i) {
        EXPECT_EQ(reg_call_table[i].address, reg_calls[i].address);
        EXPECT_EQ(reg_call_table[i].first_register, reg_calls[i].first_register);
        EXPECT_EQ(reg_call_table[i].second_register, reg_calls[i].second_register);
    }
}

// The 65C02's BRA ends the flow and is followed; JMP (abs,x) goes through a table.
TEST(FlowTrace65c02, AlwaysBranchAndIndexedJumpTable)
{
    reset_kavo_state();
    const CpuEntry* cpu = find_cpu("65c02");
    ASSERT_NE(cpu, nullptr);
    select_cpu(*cpu);
    // lda #1 / bra skip / a byte / skip: ldx #0 / jmp ($100a,x) / one, two / one: inx / rts / two: dex / rts
    std::vector<uint8_t> bytes = hex_bytes("a9018001ffa2007c0a100e101010e860ca60");
    std::memcpy(memory + 0x1000, bytes.data(), bytes.size());
    TempDir dir{Enter::yes};
    ASSERT_FALSE(dir.path.empty());
    EXPECT_EQ(trace_flow(0x1000, 0x1000 + uint32_t(bytes.size()), 0x1000), 0);
    ASSERT_EQ(write_control_file("default", trace_option_lines(), trace_range_comments()), 0);
    EXPECT_EQ(read_file("default.ct"), std::string(header) +
                                           "$1000,c    ; start address\n"
                                           "$1004,b$   ; bytes, not reached\n"
                                           "$1005,c    ; reached from $1002\n"
                                           "$100a,w    ; table of 2 code addresses, jmp (indirect) at $1007\n"
                                           "$100e,c    ; entry of the jump table used at $1007\n"
                                           "$1012,end  ; end of the program\n");
    reset_kavo_state();
}

// The control file of the last trace_flow, after its header.
std::string traced_control_file()
{
    if (write_control_file("default", trace_option_lines(), trace_range_comments()) != 0)
        return "";
    std::string text = read_file("default.ct");
    return text.substr(std::min(text.size(), std::strlen(header)));
}

// A trace forgets the one before it by itself: the same fragment gives the same
// file after a trace of other bytes at the same addresses as after a reset.
TEST(FlowTraceState, TraceAfterTraceAsAfterReset)
{
    TempDir dir{Enter::yes};
    ASSERT_FALSE(dir.path.empty());
    // The rts_table fragment, then the same bytes with its table words pointing at data.
    std::vector<uint8_t> first = hex_bytes("a201bd101048bd0f104860e860ca600a100c10");
    std::vector<uint8_t> second = hex_bytes("a201bd101048bd0f104860e860ca6041424344");
    reset_kavo_state();
    std::memcpy(memory + 0x1000, second.data(), second.size());
    ::testing::internal::CaptureStderr();
    trace_flow(0x1000, 0x1000 + uint32_t(second.size()), 0x1000);
    ::testing::internal::GetCapturedStderr();
    std::string after_reset = traced_control_file();
    std::memcpy(memory + 0x1000, first.data(), first.size());
    ::testing::internal::CaptureStderr();
    trace_flow(0x1000, 0x1000 + uint32_t(first.size()), 0x1000);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(traced_control_file(), after_reset);
    std::memcpy(memory + 0x1000, second.data(), second.size());
    ::testing::internal::CaptureStderr();
    trace_flow(0x1000, 0x1000 + uint32_t(second.size()), 0x1000);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(traced_control_file(), after_reset);
    reset_kavo_state();
}

// Stretches as long as the largest program: one text of 64997 letters, and
// 64997 signs that make no text but bytes, each in one range.
TEST(FlowTraceState, LongestStretches)
{
    TempDir dir{Enter::yes};
    ASSERT_FALSE(dir.path.empty());
    const char* const fills[] = {"HELLO WORLD ", "#$%&*+-/<=>"};
    const char* const expected[] = {"$0201,s    ; text\n", "$0201,b$   ; bytes, not reached\n"};
    for (int k = 0; k < 2; ++k) {
        reset_kavo_state();
        memory[0x0200] = 0x60; // rts
        size_t fill = std::strlen(fills[k]);
        for (uint32_t i = 1; i < 64998; ++i)
            memory[0x0200 + i] = uint8_t(fills[k][(i - 1) % fill]);
        EXPECT_EQ(trace_flow(0x0200, 0x0200 + 64998, 0x0200), 0);
        EXPECT_EQ(traced_control_file(), std::string("$0200,c    ; start address\n") + expected[k] +
                                             "$ffe6,end  ; end of the program\n")
            << fills[k];
    }
    reset_kavo_state();
}

INSTANTIATE_TEST_SUITE_P(Fragments, FlowTrace, ::testing::ValuesIn(fragment_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
