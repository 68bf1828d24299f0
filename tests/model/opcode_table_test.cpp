// The 6502 instruction table: counts, every documented row against its
// addressing mode, mnemonics of the regular opcode groups, and single rows.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kavo/model/opcode_table.h"

namespace {

// Compares opcode_table, indexed by opcode, with expectations written out independently of it. One
// list groups the documented opcodes by addressing mode and fixes the length and operand template
// of a row; other tests derive mnemonics from opcode bits, spot-check rows and count totals. The
// totals matter because a check on listed rows alone would not notice an extra documented row. The
// table is only read, so the tests can run in any order.
struct ModeRows {
    const char* mode;
    int operand_bytes;
    // A printf template. The %s forms take finished text, while %02x takes a number, so code that
    // fills a template has to pass the matching kind of argument.
    const char* operand_format;
    std::vector<int> opcodes;
};

// The lists hold 151 opcodes in all, without repeats. Length counts the operand bytes after the
// opcode, so relative branches have 1, and brk stands under implied with 0.
const std::vector<ModeRows> documented_modes = {
    {"implied", 0, "", {0x00, 0x08, 0x18, 0x28, 0x38, 0x40, 0x48, 0x58, 0x60, 0x68, 0x78, 0x88, 0x8A,
                        0x98, 0x9A, 0xA8, 0xAA, 0xB8, 0xBA, 0xC8, 0xCA, 0xD8, 0xE8, 0xEA, 0xF8}},
    {"accumulator", 0, "a", {0x0A, 0x2A, 0x4A, 0x6A}},
    {"immediate", 1, "#$%02x", {0x09, 0x29, 0x49, 0x69, 0xA0, 0xA2, 0xA9, 0xC0, 0xC9, 0xE0, 0xE9}},
    {"zero page", 1, "%s", {0x05, 0x06, 0x24, 0x25, 0x26, 0x45, 0x46, 0x65, 0x66, 0x84, 0x85,
                            0x86, 0xA4, 0xA5, 0xA6, 0xC4, 0xC5, 0xC6, 0xE4, 0xE5, 0xE6}},
    {"zero page,x",
     1,
     "%s,x",
     {0x15, 0x16, 0x35, 0x36, 0x55, 0x56, 0x75, 0x76, 0x94, 0x95, 0xB4, 0xB5, 0xD5, 0xD6, 0xF5, 0xF6}},
    {"zero page,y", 1, "%s,y", {0x96, 0xB6}},
    {"(indirect,x)", 1, "(%s,x)", {0x01, 0x21, 0x41, 0x61, 0x81, 0xA1, 0xC1, 0xE1}},
    {"(indirect),y", 1, "(%s),y", {0x11, 0x31, 0x51, 0x71, 0x91, 0xB1, 0xD1, 0xF1}},
    {"relative", 1, "%s", {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0}},
    {"absolute", 2, "%s", {0x0D, 0x0E, 0x20, 0x2C, 0x2D, 0x2E, 0x4C, 0x4D, 0x4E, 0x6D, 0x6E, 0x8C,
                           0x8D, 0x8E, 0xAC, 0xAD, 0xAE, 0xCC, 0xCD, 0xCE, 0xEC, 0xED, 0xEE}},
    {"absolute,x",
     2,
     "%s,x",
     {0x1D, 0x1E, 0x3D, 0x3E, 0x5D, 0x5E, 0x7D, 0x7E, 0x9D, 0xBC, 0xBD, 0xDD, 0xDE, 0xFD, 0xFE}},
    {"absolute,y", 2, "%s,y", {0x19, 0x39, 0x59, 0x79, 0x99, 0xB9, 0xBE, 0xD9, 0xF9}},
    {"indirect", 2, "(%s)", {0x6C}},
};

TEST(OpcodeTable, CountsOfDocumentedAndUndocumentedRows)
{
    int legal = 0;
    int undocumented = 0;
    for (int op = 0; op < 256; ++op) {
        // A row stores its own opcode, which must equal its index; a row inserted or dropped in
        // the middle would shift the ones after it and show up here.
        EXPECT_EQ(opcode_table[op].opcode, op);
        // The two values are tested separately so that a row with some third value of legal is
        // counted in neither total, and the sums 151 + 105 = 256 no longer come out.
        if (opcode_table[op].legal == 1)
            ++legal;
        else if (opcode_table[op].legal == 0)
            ++undocumented;
    }
    EXPECT_EQ(legal, 151);
    EXPECT_EQ(undocumented, 105);
}

TEST(OpcodeTable, EveryRowHasTheTemplateAndLengthOfItsMode)
{
    std::set<int> listed;
    for (const ModeRows& mode : documented_modes) {
        for (int op : mode.opcodes) {
            // Names the mode and opcode in a failure message, as the checks below would otherwise
            // not tell which row of the loop they belong to.
            SCOPED_TRACE(std::string(mode.mode) + " opcode " + std::to_string(op));
            listed.insert(op);
            const OpcodeEntry& row = opcode_table[op];
            EXPECT_EQ(row.legal, 1);
            EXPECT_EQ(row.operand_bytes, mode.operand_bytes);
            EXPECT_STREQ(row.operand_format, mode.operand_format);
            EXPECT_EQ(std::strlen(row.mnemonic), 3u);
        }
    }
    // A set drops repeats, so an opcode listed under two modes, or left out, makes this smaller
    // than 151.
    EXPECT_EQ(listed.size(), 151u);
    for (int op = 0; op < 256; ++op) {
        if (listed.count(op))
            continue;
        SCOPED_TRACE("undocumented opcode " + std::to_string(op));
        const OpcodeEntry& row = opcode_table[op];
        // An undocumented row has an empty mnemonic and no operand bytes, yet a template for one
        // number, so that a single byte can still be printed as a hex value.
        EXPECT_EQ(row.legal, 0);
        EXPECT_STREQ(row.mnemonic, "");
        EXPECT_EQ(row.operand_bytes, 0);
        EXPECT_STREQ(row.operand_format, "$%02x");
    }
}

// The two regular groups: bits 7-5 choose the mnemonic when bits 1-0 are 01
// or 10 (except the transfers, dex and nop in the 10 group).
TEST(OpcodeTable, MnemonicsOfTheRegularGroups)
{
    const char* group01[8] = {"ora", "and", "eor", "adc", "sta", "lda", "cmp", "sbc"};
    const char* group10[8] = {"asl", "rol", "lsr", "ror", "stx", "ldx", "dec", "inc"};
    // These have low bits 10 but break the pattern: 0x8A gives index 4, which would be stx, while
    // the row is txa.
    const std::set<int> group10_others = {0x8A, 0x9A, 0xAA, 0xBA, 0xCA, 0xEA};
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry& row = opcode_table[op];
        // Undocumented opcodes fall into the same bit groups but have empty mnemonics; 0x89, for
        // one, would otherwise be expected to be sta.
        if (!row.legal)
            continue;
        SCOPED_TRACE("opcode " + std::to_string(op));
        // For 0xB5 the low bits are 01 and 0xB5 >> 5 is 5, so lda; for 0xB6 they are 10 with the
        // same index, so ldx.
        if ((op & 3) == 1) {
            EXPECT_STREQ(row.mnemonic, group01[op >> 5]);
        } else if ((op & 3) == 2 && !group10_others.count(op)) {
            EXPECT_STREQ(row.mnemonic, group10[op >> 5]);
        }
    }
}

TEST(OpcodeTable, SingleRows)
{
    struct Row {
        int op;
        const char* mnemonic;
        int operand_bytes;
        const char* format;
    };
    // Picks rows that a rule by bit pattern gets wrong or does not cover, such as stx and ldx,
    // which are indexed by y where their neighbours use x, and the opcodes with low bits 00.
    const Row rows[] = {
        {0x00, "brk", 0, ""},       {0x20, "jsr", 2, "%s"},     {0x4C, "jmp", 2, "%s"},
        {0x6C, "jmp", 2, "(%s)"},   {0x24, "bit", 1, "%s"},     {0x2C, "bit", 2, "%s"},
        {0x96, "stx", 1, "%s,y"},   {0xB6, "ldx", 1, "%s,y"},   {0xBE, "ldx", 2, "%s,y"},
        {0x0A, "asl", 0, "a"},      {0x6A, "ror", 0, "a"},      {0xA9, "lda", 1, "#$%02x"},
        {0xE0, "cpx", 1, "#$%02x"}, {0xC0, "cpy", 1, "#$%02x"}, {0xBC, "ldy", 2, "%s,x"},
        {0x8A, "txa", 0, ""},       {0x9A, "txs", 0, ""},       {0xBA, "tsx", 0, ""},
        {0xCA, "dex", 0, ""},       {0xEA, "nop", 0, ""},       {0x40, "rti", 0, ""},
        {0x60, "rts", 0, ""},       {0x10, "bpl", 1, "%s"},     {0xF0, "beq", 1, "%s"},
        {0x84, "sty", 1, "%s"},     {0x94, "sty", 1, "%s,x"},   {0x8C, "sty", 2, "%s"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("opcode " + std::to_string(r.op));
        EXPECT_EQ(opcode_table[r.op].legal, 1);
        EXPECT_STREQ(opcode_table[r.op].mnemonic, r.mnemonic);
        EXPECT_EQ(opcode_table[r.op].operand_bytes, r.operand_bytes);
        EXPECT_STREQ(opcode_table[r.op].operand_format, r.format);
    }
    // Some of these are gaps in otherwise regular groups: 0x89 sits where a store to an immediate
    // operand would be.
    for (int op : {0x02, 0x80, 0xFF, 0x89, 0x9E, 0x9C})
        EXPECT_EQ(opcode_table[op].legal, 0) << op;
}

TEST(OpcodeTable, FiftySixMnemonicsAndEightBranches)
{
    const std::set<std::string> expected = {
        "adc", "and", "asl", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl", "brk", "bvc", "bvs", "clc",
        "cld", "cli", "clv", "cmp", "cpx", "cpy", "dec", "dex", "dey", "eor", "inc", "inx", "iny", "jmp",
        "jsr", "lda", "ldx", "ldy", "lsr", "nop", "ora", "pha", "php", "pla", "plp", "rol", "ror", "rti",
        "rts", "sbc", "sec", "sed", "sei", "sta", "stx", "sty", "tax", "tay", "tsx", "txa", "txs", "tya"};
    // A set, because most mnemonics occur in several modes; lda alone has eight rows.
    std::set<std::string> seen;
    int immediate = 0;
    int branches = 0;
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry& row = opcode_table[op];
        if (row.legal)
            seen.insert(row.mnemonic);
        if (row.legal && row.operand_format[0] == '#')
            ++immediate;
        // Asked for all 256 values, undocumented ones included, so is_branch must reject those as
        // well.
        if (is_branch(uint8_t(op))) {
            ++branches;
            // Not sufficient alone: bit at 0x24 also starts with b and has one operand byte. The
            // count of 8 below keeps such an extra row out.
            EXPECT_EQ(row.mnemonic[0], 'b') << op;
            EXPECT_EQ(row.operand_bytes, 1) << op;
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(immediate, 11);
    EXPECT_EQ(branches, 8);
}

} // namespace
