// --cpu on kavo's command line: the three names in any letter case before or
// after the program file, the last one given wins, and an unknown or missing
// name is refused with its message before the usage text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// $a7 $12 $60 at $1000: data and rts on the 6502, lax $12 on the 6502x, smb2 $12 on the 65C02.
const std::vector<unsigned char> program = {0x00, 0x10, 0xA7, 0x12, 0x60};

TEST(KavoCpuOption, NamesAreTakenAroundTheProgramFile)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* expected; // in the source
        const char* header;   // the processor line of the header, "" for none
    };
    const Case cases[] = {
        {{"-c", "game.prg"}, "            db $a7, $12\n", ""},
        {{"--cpu=6502", "-c", "game.prg"}, "            db $a7, $12\n", ""},
        {{"--cpu=6502x", "-c", "game.prg"},
         "            lax z12\n",
         ";Processor: 6502 with undocumented opcodes\n"},
        {{"-c", "game.prg", "--cpu=6502X"},
         "            lax z12\n",
         ";Processor: 6502 with undocumented opcodes\n"},
        {{"--cpu=65C02", "game.prg", "-c", "--cpu=6502x"}, "            lax z12\n", ";Processor: 6502"},
        {{"--cpu=6502x", "game.prg", "-c", "--cpu=65c02"}, "            smb2 z12\n", ";Processor: 65C02\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("game.prg", program);
        RunResult run = run_program(KAVO_BINARY, c.arguments, dir.path);
        ASSERT_EQ(run.exit_code, 0) << c.arguments[0] << run.err;
        std::string source = read_file(dir.file("game.a"));
        EXPECT_NE(source.find(c.expected), std::string::npos) << c.arguments[0] << "\n" << source;
        if (*c.header)
            EXPECT_NE(source.find(c.header), std::string::npos) << source;
        else
            EXPECT_EQ(source.find(";Processor"), std::string::npos) << source;
    }
}

TEST(KavoCpuOption, UnknownNamesAreRefused)
{
    for (const char* argument : {"--cpu=65816", "--cpu=", "--cpu", "--cpu=6502xx"}) {
        TempDir dir;
        dir.write("game.prg", program);
        RunResult run = run_program(KAVO_BINARY, {"game.prg", argument}, dir.path);
        EXPECT_EQ(run.exit_code, 1) << argument;
        EXPECT_EQ(run.err, "Unknown CPU in " + std::string(argument) + ": give 6502, 6502x or 65c02\n" +
                               kavo_usage_text)
            << argument;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "game.a")) << argument;
    }
}

} // namespace
