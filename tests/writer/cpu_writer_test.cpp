// Instruction lines for the 6502 with undocumented opcodes and for the 65C02:
// alternative opcodes as bytes, unstable ones with their comment, the bit
// branches, the flow ends of the 65C02 and its absolute forms below $0100.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "kavo/model/cpu.h"
#include "kavo/driver/reset.h"
#include "kavo/model/tables.h"
#include "kavo/writer/code_writer.h"
#include "tests/support/test_support.h"
#include "tests/writer/writer_support.h"

namespace {

// Places a few bytes in kavo's memory, has them written as code for a chosen processor and
// compares the captured text exactly with the expected lines. Each case of the table passes
// through code_of, which works on state shared by the whole process and therefore resets it before
// and after. The twelve blanks are the empty label field in front of each instruction.
const std::string blank12(12, ' ');

struct Case {
    const char* name;
    const char* cpu;
    // Address of the first byte; branch targets are worked out from it.
    uint16_t at;
    std::initializer_list<uint8_t> bytes;
    std::string expected;
};

// The instruction lines of bytes at at, written as one code range for cpu.
std::string code_of(const char* cpu, uint16_t at, std::initializer_list<uint8_t> bytes)
{
    reset_kavo_state();
    select_cpu(*find_cpu(cpu));
    uint16_t a = at;
    for (uint8_t b : bytes)
        memory[a++] = b;
    // The end is the last byte, not the one after it: three bytes at $fffd end at $ffff. The list
    // must therefore hold at least one byte.
    uint16_t end = uint16_t(at + bytes.size() - 1);
    std::string text = capture_source([&](SourceOut& out) { write_code_range(out, at, end); });
    reset_kavo_state();
    return text;
}

TEST(CpuWriter, InstructionLines)
{
    // An address without a label is named z and its hex digits. The offset of a bit branch counts
    // from the next instruction: bbs0 at $1000 with $fd, or -3, leads to $1003 - 3 = $1000. At
    // $fffd the next address would already be $10000, so bytes are written. An absolute operand
    // below $0100 becomes bytes where a zero-page form exists, since an assembler could pick the
    // shorter one. An empty line follows the end of the flow and another the end of the range,
    // hence the three line ends after jmp.
    const Case cases[] = {
        {"undocumented opcodes on the 6502x",
         "6502x",
         0x1000,
         {0xA7, 0x12, 0x1B, 0x34, 0x12, 0x0B, 0x7F},
         blank12 + "lax z12\n" + blank12 + "slo z1234,y\n" + blank12 + "anc #$7f\n\n"},
        {"the same bytes on the 6502",
         "6502",
         0x1000,
         {0xA7, 0x12},
         blank12 + "db  $a7\n" + blank12 + "db  $12\n\n"},
        {"alternative opcodes are bytes",
         "6502x",
         0x1000,
         {0x1A, 0x3C, 0x00, 0x20, 0xEB, 0x05, 0x89, 0x01},
         blank12 + "db  $1a\n" + blank12 + "db  $3c, $00, $20\n" + blank12 + "db  $eb, $05\n" + blank12 +
             "db  $89, $01\n\n"},
        {"unstable opcodes carry a comment",
         "6502x",
         0x1000,
         {0xAB, 0x05, 0x9C, 0x34, 0x12, 0x93, 0x20},
         blank12 + "lax #$05 ; unstable instruction\n" + blank12 + "shy z1234,x ; unstable instruction\n" +
             blank12 + "sha (z20),y ; unstable instruction\n\n"},
        {"absolute below $0100 with a zero-page form on the 6502x",
         "6502x",
         0x1000,
         {0xBF, 0x10, 0x00, 0x0C, 0x20, 0x00, 0x9F, 0x30, 0x00},
         blank12 + "db  $bf, $10, $00\n" + blank12 + "db  $0c, $20, $00\n" + blank12 +
             "sha z30,y ; unstable instruction\n\n"},
        {"bit branches name the zero page address and the target",
         "65c02",
         0x1000,
         {0x8F, 0x12, 0xFD, 0x7F, 0xFB, 0x00},
         blank12 + "bbs0 z12,z1000\n" + blank12 + "bbr7 zfb,z1006\n\n"},
        {"a bit branch across $ffff is bytes",
         "65c02",
         0xFFFD,
         {0x0F, 0x12, 0x10},
         blank12 + "db  $0f, $12, $10\n\n"},
        {"bra, stp and jmp (abs,x) end the flow; wai does not",
         "65c02",
         0x1000,
         {0x80, 0x00, 0xDB, 0xCB, 0x7C, 0x00, 0x20},
         blank12 + "bra z1002\n\n" + blank12 + "stp \n\n" + blank12 + "wai \n" + blank12 +
             "jmp (z2000,x)\n\n\n"},
        {"65C02 modes",
         "65c02",
         0x1000,
         {0xB2, 0x20, 0x1A, 0x89, 0x0F, 0x5A, 0x74, 0x20},
         blank12 + "lda (z20)\n" + blank12 + "inc a\n" + blank12 + "bit #$0f\n" + blank12 + "phy \n" +
             blank12 + "stz z20,x\n\n"},
        {"stz and trb below $0100 have zero-page forms",
         "65c02",
         0x1000,
         {0x9C, 0x10, 0x00, 0x9E, 0x10, 0x00, 0x1C, 0x10, 0x00},
         blank12 + "db  $9c, $10, $00\n" + blank12 + "db  $9e, $10, $00\n" + blank12 +
             "db  $1c, $10, $00\n\n"},
        {"reserved opcodes of the 65C02 are bytes",
         "65c02",
         0x1000,
         {0x03, 0x5C},
         blank12 + "db  $03\n" + blank12 + "db  $5c\n\n"},
    };
    // The name of the case is printed on failure, as all cases share this one expectation.
    for (const Case& c : cases)
        EXPECT_EQ(code_of(c.cpu, c.at, c.bytes), c.expected) << c.name;
}

} // namespace
