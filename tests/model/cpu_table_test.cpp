// The processor tables: the names --cpu= takes, the selection and its reset,
// and the rows of the 6502x and 65C02 tables against their addressing modes,
// the documented set they extend, and the notes the writer relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "kavo/driver/reset.h"
#include "kavo/model/cpu.h"

namespace {

// Holds the opcode tables against expectations written out by hand, so a mistyped row shows up as
// a failed comparison. A ModeForm gives the operand length and text template that an addressing
// mode demands, and mode_forms is looked up with the mode of each row. Other tests let rows_where
// gather the opcodes that pass a predicate and compare that set with a literal one. Most tests
// read constant tables, but the selection test changes the global cpu_selection and so finishes
// with reset_kavo_state.
struct ModeForm {
    int operand_bytes;
    const char* operand_format;
};

// The template alone does not identify a mode: zero_page, absolute and relative share "%s", so the
// byte count has to agree too. A zero_page_relative operand has two placeholders, one for the
// address byte and one for the branch target.
const std::map<AddressMode, ModeForm> mode_forms = {
    {AddressMode::implied, {0, ""}},
    {AddressMode::accumulator, {0, "a"}},
    {AddressMode::immediate, {1, "#$%02x"}},
    {AddressMode::zero_page, {1, "%s"}},
    {AddressMode::zero_page_x, {1, "%s,x"}},
    {AddressMode::zero_page_y, {1, "%s,y"}},
    {AddressMode::indirect_x, {1, "(%s,x)"}},
    {AddressMode::indirect_y, {1, "(%s),y"}},
    {AddressMode::zero_page_indirect, {1, "(%s)"}},
    {AddressMode::relative, {1, "%s"}},
    {AddressMode::absolute, {2, "%s"}},
    {AddressMode::absolute_x, {2, "%s,x"}},
    {AddressMode::absolute_y, {2, "%s,y"}},
    {AddressMode::indirect, {2, "(%s)"}},
    {AddressMode::absolute_indirect_x, {2, "(%s,x)"}},
    {AddressMode::zero_page_relative, {2, "%s,%s"}},
    {AddressMode::illegal, {0, "$%02x"}},
};

// The predicate is a plain function pointer, so a lambda passed here must not capture anything.
std::set<int> rows_where(const OpcodeEntry* table, bool (*pick)(const OpcodeEntry&))
{
    std::set<int> ops;
    for (int op = 0; op < 256; ++op)
        if (pick(table[op]))
            ops.insert(op);
    return ops;
}

TEST(CpuTable, NamesAreFoundWithoutRegardToCase)
{
    ASSERT_NE(find_cpu("6502"), nullptr);
    EXPECT_EQ(find_cpu("6502")->type, CpuType::nmos_6502);
    ASSERT_NE(find_cpu("6502X"), nullptr);
    EXPECT_EQ(find_cpu("6502X")->type, CpuType::nmos_6502x);
    ASSERT_NE(find_cpu("65c02"), nullptr);
    EXPECT_EQ(find_cpu("65C02")->type, CpuType::cmos_65c02);
    // Near misses on both sides: "65c0" is a prefix of a known name and "6502xx" extends one, so a
    // lookup that compares just the beginning would fail here.
    for (const char* name : {"", "65816", "6502xx", "65c0", "6510"})
        EXPECT_EQ(find_cpu(name), nullptr) << name;
}

TEST(CpuTable, SelectionFollowsTheChosenCpuAndResetsToThe6502)
{
    // Needs the default selection on entry, so a test that selects another processor has to reset
    // it before it ends. Opcode $80 tells the three sets apart: illegal on the 6502, bra on the
    // 65c02, nop on the 6502x.
    EXPECT_EQ(cpu_selection.cpu->type, CpuType::nmos_6502);
    EXPECT_EQ(cpu_opcode(0x80).legal, 0);
    select_cpu(*find_cpu("65c02"));
    EXPECT_STREQ(cpu_opcode(0x80).mnemonic, "bra");
    select_cpu(*find_cpu("6502x"));
    EXPECT_STREQ(cpu_opcode(0x80).mnemonic, "nop");
    reset_kavo_state();
    EXPECT_EQ(cpu_selection.cpu->type, CpuType::nmos_6502);
    // The processor and its opcode pointer are checked separately, since a reset of one alone
    // would leave them disagreeing. $A7 is legal in the 6502x set selected just before, so a stale
    // table would show.
    EXPECT_EQ(cpu_selection.opcodes, opcode_table);
    EXPECT_EQ(cpu_opcode(0xA7).legal, 0);
}

TEST(CpuTable, EveryRowHasTheLengthAndTemplateOfItsMode)
{
    for (const CpuEntry& cpu : cpu_table) {
        for (int op = 0; op < 256; ++op) {
            SCOPED_TRACE(std::string(cpu.name) + " opcode " + std::to_string(op));
            const OpcodeEntry& row = cpu.opcodes[op];
            EXPECT_EQ(row.opcode, op);
            // at() throws for a mode that mode_forms lacks, so a new AddressMode used in a table
            // needs its entry there first.
            const ModeForm& form = mode_forms.at(row.mode);
            EXPECT_EQ(row.operand_bytes, form.operand_bytes);
            EXPECT_STREQ(row.operand_format, form.operand_format);
            // Three marks of an illegal row must agree: legal is 0, the mode is illegal and the
            // mnemonic is an empty string, not a null pointer.
            EXPECT_EQ(row.legal == 0, row.mode == AddressMode::illegal);
            EXPECT_EQ(row.legal == 0, row.mnemonic[0] == '\0');
        }
    }
}

// Both extended sets keep every documented row as it is.
TEST(CpuTable, ExtendedSetsKeepTheDocumentedRows)
{
    for (const OpcodeEntry* table : {opcode_table_6502x, opcode_table_65c02}) {
        for (int op = 0; op < 256; ++op) {
            if (!opcode_table[op].legal)
                continue;
            SCOPED_TRACE("opcode " + std::to_string(op));
            EXPECT_STREQ(table[op].mnemonic, opcode_table[op].mnemonic);
            EXPECT_EQ(table[op].mode, opcode_table[op].mode);
            // A documented opcode must stay the plain one; if an added opcode duplicates it, the
            // added row carries the alternative note.
            EXPECT_EQ(table[op].note, OpcodeNote::plain);
        }
    }
}

TEST(CpuTable, IllegalRowsOfEachSet)
{
    auto illegal = [](const OpcodeEntry& row) { return row.legal == 0; };
    // The 6502 documents 151 opcodes, and 256 - 151 = 105.
    EXPECT_EQ(rows_where(opcode_table, illegal).size(), 105u);
    const std::set<int> jams = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2};
    EXPECT_EQ(rows_where(opcode_table_6502x, illegal), jams);
    std::set<int> reserved;
    // Columns 3 and B hold 32 opcodes; less the two erased below and plus the 14 listed singly, 44
    // rows are illegal and 212 legal.
    for (int op = 0; op < 256; ++op)
        if ((op & 0x0F) == 0x03 || (op & 0x0F) == 0x0B)
            reserved.insert(op);
    reserved.erase(0xCB); // wai
    reserved.erase(0xDB); // stp
    for (int op : {0x02, 0x22, 0x42, 0x62, 0x82, 0xC2, 0xE2, 0x44, 0x54, 0xD4, 0xF4, 0x5C, 0xDC, 0xFC})
        reserved.insert(op);
    EXPECT_EQ(rows_where(opcode_table_65c02, illegal), reserved);
}

TEST(CpuTable, UnstableRowsOfThe6502x)
{
    auto unstable = [](const OpcodeEntry& row) { return row.note == OpcodeNote::unstable; };
    const std::set<int> expected = {0x8B, 0xAB, 0x93, 0x9F, 0x9B, 0x9C, 0x9E, 0xBB};
    EXPECT_EQ(rows_where(opcode_table_6502x, unstable), expected);
    EXPECT_TRUE(rows_where(opcode_table_65c02, unstable).empty());
    EXPECT_TRUE(rows_where(opcode_table, unstable).empty());
}

// Each instruction has exactly one opcode that assemblers make of it; every
// other opcode with the same mnemonic and mode is an alternative.
TEST(CpuTable, EveryInstructionHasOnePlainOpcode)
{
    for (const CpuEntry& cpu : cpu_table) {
        // The mode is part of the key because one mnemonic has an opcode for each mode, such as
        // lda with $A9 immediate and $AD absolute. Unstable rows count as plain here, and emplace
        // reports false when a pair is already taken.
        std::map<std::pair<std::string, AddressMode>, int> plain;
        for (int op = 0; op < 256; ++op) {
            const OpcodeEntry& row = cpu.opcodes[op];
            if (row.legal && row.note != OpcodeNote::alternative) {
                EXPECT_TRUE(plain.emplace(std::make_pair(std::string(row.mnemonic), row.mode), op).second)
                    << cpu.name << " opcode " << op << " repeats " << row.mnemonic;
            }
        }
        // A second pass, because an alternative can have a lower opcode than its plain twin, which
        // the first pass would not have stored yet.
        for (int op = 0; op < 256; ++op) {
            const OpcodeEntry& row = cpu.opcodes[op];
            if (row.note == OpcodeNote::alternative) {
                EXPECT_TRUE(plain.count({row.mnemonic, row.mode})) << cpu.name << " opcode " << op;
            }
        }
    }
    auto alternative = [](const OpcodeEntry& row) { return row.note == OpcodeNote::alternative; };
    EXPECT_EQ(rows_where(opcode_table_6502x, alternative).size(), 24u);
}

TEST(CpuTable, FlowEndingRows)
{
    // Subroutine calls ($20) and conditional branches are absent from the expected sets, since
    // execution can carry on after them. The 65C02 adds $7C, $80 and $DB.
    auto ends = [](const OpcodeEntry& row) { return row.flow_end == 1; };
    const std::set<int> nmos = {0x40, 0x4C, 0x60, 0x6C};
    EXPECT_EQ(rows_where(opcode_table, ends), nmos);
    EXPECT_EQ(rows_where(opcode_table_6502x, ends), nmos);
    const std::set<int> cmos = {0x40, 0x4C, 0x60, 0x6C, 0x7C, 0x80, 0xDB};
    EXPECT_EQ(rows_where(opcode_table_65c02, ends), cmos);
}

TEST(CpuTable, BitInstructionsOfThe65c02)
{
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        std::string n = std::to_string(bit);
        // The bit number is the high nibble's offset: for bit 3, rmb3 is $07 + $30 = $37 and smb3
        // is $87 + $30 = $B7; bbs7 ends the series at $FF.
        EXPECT_EQ("rmb" + n, opcode_table_65c02[0x07 + 16 * bit].mnemonic);
        EXPECT_EQ("smb" + n, opcode_table_65c02[0x87 + 16 * bit].mnemonic);
        EXPECT_EQ("bbr" + n, opcode_table_65c02[0x0F + 16 * bit].mnemonic);
        EXPECT_EQ("bbs" + n, opcode_table_65c02[0x8F + 16 * bit].mnemonic);
        EXPECT_EQ(opcode_table_65c02[0x8F + 16 * bit].mode, AddressMode::zero_page_relative);
    }
}

} // namespace
