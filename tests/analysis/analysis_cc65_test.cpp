// Runs -c and -d over a real 6502 program compiled from C with cc65 at test
// time: the default control file reads back and the start-up code is code.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/control/control_reader.h"
#include "kavo/driver/reset.h"
#include "kavo/model/opcode_table.h"
#include "kavo/model/tables.h"
#include "tests/support/test_support.h"

namespace {

constexpr int skip_code = 77;

const char* const program_source = "#include <stdio.h>\n"
                                   "#include <string.h>\n"
                                   "static const char text[] = \"HELLO, WORLD\";\n"
                                   "int main(void)\n"
                                   "{\n"
                                   "    unsigned i;\n"
                                   "    for (i = 0; i < strlen(text); ++i)\n"
                                   "        putchar(text[i] ^ (i & 1));\n"
                                   "    return 0;\n"
                                   "}\n";

// The SYS address of the BASIC line that opens a program loaded at $0801, or -1.
long sys_address(const std::string& file)
{
    // load address (2), link to the next line (2), line number (2), SYS token
    size_t pos = 6;
    if (file.size() <= pos || static_cast<unsigned char>(file[pos]) != 0x9E)
        return -1;
    ++pos;
    while (pos < file.size() && (file[pos] == ' ' || file[pos] == '('))
        ++pos;
    long value = 0;
    size_t first = pos;
    while (pos < file.size() && file[pos] >= '0' && file[pos] <= '9')
        value = value * 10 + (file[pos++] - '0');
    return pos > first && value < 0x10000 ? value : -1;
}

// Reads default.ct through the control file reader; returns its error count.
uint32_t read_default_control_file(std::string& messages)
{
    reset_kavo_state();
    FILE* file = std::fopen("default.ct", "r");
    if (!file)
        return 1;
    FILE* sink = std::tmpfile();
    uint32_t errors = read_control_file(file, sink ? sink : stderr);
    std::fclose(file);
    if (sink) {
        std::rewind(sink);
        char line[256];
        while (std::fgets(line, sizeof line, sink))
            messages += line;
        std::fclose(sink);
    }
    return errors;
}

TEST(AnalysisCc65, StartUpCodeIsCode)
{
    std::string cl65 = find_on_path("cl65");
    if (cl65.empty()) {
        std::printf("cl65 not found: the Debian package cc65 is missing\n");
        std::exit(skip_code);
    }
    TempDir dir{Enter::yes};
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(write_file("prog.c", std::string(program_source)));
    RunResult build = run_program(cl65, {"-t", "c64", "-o", "prog.prg", "prog.c"}, dir.path);
    ASSERT_EQ(build.exit_code, 0) << build.out << build.err;
    std::string file = read_file("prog.prg");
    ASSERT_GT(file.size(), 16u);
    unsigned load = static_cast<unsigned char>(file[0]) | static_cast<unsigned char>(file[1]) << 8;
    ASSERT_EQ(load, 0x0801u);
    long sys = sys_address(file);
    ASSERT_GT(sys, long(load)) << "no SYS line at the start of prog.prg";
    uint32_t end = load + uint32_t(file.size() - 2);
    ASSERT_LT(uint32_t(sys), end);
    uint16_t start = uint16_t(sys);
    uint8_t first_opcode = static_cast<unsigned char>(file[2 + (start - load)]);
    int first_length = opcode_table[first_opcode].operand_bytes + 1;
    ASSERT_TRUE(opcode_table[first_opcode].legal);

    char start_option[16];
    std::snprintf(start_option, sizeof start_option, "-$%x", start);
    for (const char* mode : {"-c", "-d"}) {
        SCOPED_TRACE(mode);
        std::remove("default.ct");
        RunResult run = run_program(KAVO_PATH, {mode, "prog.prg", start_option}, dir.path);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.err.find("Pass - 2 - Building default control file.\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Error, sys address out of range"), std::string::npos) << run.err;

        std::string messages;
        ASSERT_EQ(read_default_control_file(messages), 0u) << messages;
        // The reader leaves the closing "end" record out of its count.
        EXPECT_STREQ(range_table[range_count].keyword, "end");
        EXPECT_EQ(range_table[range_count].start, uint16_t(end));
        EXPECT_EQ(range_table[0].start, load);
        // The reader marks the "c" ranges in code_map: the whole first
        // instruction at the start address must lie in them.
        for (int k = 0; k < first_length; ++k)
            EXPECT_EQ(is_code(code_map, uint16_t(start + k)), 1) << "start + " << k;
    }
}

} // namespace
