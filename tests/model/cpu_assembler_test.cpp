// The processor tables against cc65's assembler: every decoded row written as
// an instruction and assembled by ca65 for its processor gives the row's own
// opcode and length; an alternative row gives the opcode of its plain twin.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kavo/model/cpu.h"
#include "tests/support/test_support.h"

namespace {

struct Case {
    const char* cpu;       // kavo's name
    const char* directive; // ca65's
};

const Case cases[] = {
    {"6502", ".setcpu \"6502\""},
    {"6502x", ".setcpu \"6502X\""},
    {"65c02", ".setcpu \"65C02\""},
};

// The operand text of a row with $12 for a zero-page address, $1234 for an
// absolute one and the line's own label for a branch target, and the bytes
// that the assembler must make of it.
std::string operand_text(const OpcodeEntry& row, const std::string& label, std::vector<uint8_t>* bytes)
{
    switch (row.mode) {
    case AddressMode::implied:
        return "";
    case AddressMode::accumulator:
        return "a";
    case AddressMode::immediate:
        bytes->push_back(0x12);
        return "#$12";
    case AddressMode::relative:
        bytes->push_back(0xFE);
        return label;
    case AddressMode::zero_page_relative:
        bytes->insert(bytes->end(), {0x12, 0xFD});
        return "$12, " + label;
    default:
        break;
    }
    std::string format = row.operand_format;
    std::string address = row.operand_bytes == 1 ? "$12" : "$1234";
    if (row.operand_bytes == 1)
        bytes->push_back(0x12);
    else
        bytes->insert(bytes->end(), {0x34, 0x12});
    return format.replace(format.find("%s"), 2, address);
}

// The opcode of the plain row with the mnemonic and mode of row.
int plain_twin(const OpcodeEntry* table, const OpcodeEntry& row)
{
    for (int op = 0; op < 256; ++op)
        if (table[op].legal && table[op].note != OpcodeNote::alternative &&
            std::string(table[op].mnemonic) == row.mnemonic && table[op].mode == row.mode)
            return op;
    return -1;
}

TEST(CpuAssembler, EveryDecodedRowAssemblesToItsOpcode)
{
    std::string ca65 = find_on_path("ca65");
    std::string ld65 = find_on_path("ld65");
    if (ca65.empty() || ld65.empty()) {
        skip_test_binary("ca65 or ld65 missing: install the Debian package cc65");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpu);
        const OpcodeEntry* table = find_cpu(c.cpu)->opcodes;
        std::string source = std::string(c.directive) + "\n.org $1000\n";
        std::vector<uint8_t> expected;
        std::vector<int> line_ops;
        for (int op = 0; op < 256; ++op) {
            const OpcodeEntry& row = table[op];
            if (!row.legal)
                continue;
            int made = row.note == OpcodeNote::alternative ? plain_twin(table, row) : op;
            ASSERT_GE(made, 0) << op;
            ASSERT_NE(made, row.note == OpcodeNote::alternative ? op : -1);
            std::string label = "l" + std::to_string(op);
            expected.push_back(uint8_t(made));
            source += label + ": " + row.mnemonic + " " + operand_text(row, label, &expected) + "\n";
        }
        TempDir dir;
        dir.write_text("all.s", source);
        RunResult as = run_program(ca65, {"-o", "all.o", "all.s"}, dir.path.string());
        ASSERT_EQ(as.exit_code, 0) << as.err << source;
        RunResult ld = run_program(ld65, {"-t", "none", "-o", "all.bin", "all.o"}, dir.path.string());
        ASSERT_EQ(ld.exit_code, 0) << ld.err;
        std::string made = read_file(dir.file("all.bin"));
        ASSERT_EQ(made.size(), expected.size());
        for (size_t i = 0; i < made.size(); ++i)
            ASSERT_EQ(uint8_t(made[i]), expected[i]) << "byte " << i;
    }
}

} // namespace
