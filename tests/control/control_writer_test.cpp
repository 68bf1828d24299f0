// Tests of the default control file writer: its text, its backup, its failure
// and the round trip of analysis results through the control file reader.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/analysis/range_builder.h"
#include "kavo/analysis/tracer.h"
#include "kavo/control/control_reader.h"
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

// Puts one record into range_table.
void put_record(uint32_t index, uint16_t start, uint16_t end, const char* keyword)
{
    range_table[index].start = start;
    range_table[index].end = end;
    std::strcpy(range_table[index].keyword, keyword);
}

class ControlWriterTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_kavo_state();
        ASSERT_FALSE(dir.path.empty());
    }
    TempDir dir{Enter::yes};
};

TEST_F(ControlWriterTest, WritesHeaderAndOneLinePerRecord)
{
    put_record(0, 0x0801, 0x080C, "s");
    put_record(1, 0x080D, 0x0A3F, "c");
    put_record(2, 0x0A40, 0x0AFF, "s");
    put_record(3, 0x0B00, 0x0B00, "end");
    range_count = 4;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(write_control_file("default"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file("default.ct"), std::string(header) + "$0801,s\n$080d,c\n$0a40,s\n$0b00,end\n");
    EXPECT_FALSE(file_exists("default.ctt"));
}

TEST_F(ControlWriterTest, EmptyTableGivesHeaderOnly)
{
    range_count = 0;
    EXPECT_EQ(write_control_file("default"), 0);
    EXPECT_EQ(read_file("default.ct"), header);
}

TEST_F(ControlWriterTest, NameIsTheWholeBaseName)
{
    put_record(0, 0xC000, 0xC000, "end");
    range_count = 1;
    EXPECT_EQ(write_control_file("game.v2"), 0);
    EXPECT_EQ(read_file("game.v2.ct"),
              ";game.v2.ct\n;==========================================\n"
              "; KAVO control file for: game.v2\n;==========================================\n\n"
              "$c000,end\n");
}

TEST_F(ControlWriterTest, KeepsPreviousFileAsBackupAndDropsOlderBackup)
{
    ASSERT_TRUE(write_file("default.ct", "old\n"));
    ASSERT_TRUE(write_file("default.ctt", "older\n"));
    put_record(0, 0x1000, 0x1000, "end");
    range_count = 1;
    EXPECT_EQ(write_control_file("default"), 0);
    EXPECT_EQ(read_file("default.ctt"), "old\n");
    EXPECT_EQ(read_file("default.ct"), std::string(header) + "$1000,end\n");
}

TEST_F(ControlWriterTest, ReportsFileThatCannotBeCreated)
{
    // A current directory that no longer exists: nothing can be created in it.
    ASSERT_EQ(rmdir(dir.path.c_str()), 0);
    put_record(0, 0x1000, 0x1000, "end");
    range_count = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(write_control_file("default"), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nCan't write control file default.ct: No such file or directory\n");
}

// Analyses a program, writes the default control file, reads it back and
// compares every record with what the analysis built.
void expect_round_trip(const std::vector<uint8_t>& bytes, uint16_t load, uint16_t start, char mode)
{
    reset_kavo_state();
    for (size_t i = 0; i < bytes.size(); ++i)
        memory[uint16_t(load + i)] = bytes[i];
    uint32_t end = load + uint32_t(bytes.size());
    fill(code_map, mode == 'c' ? 1 : 0);
    ::testing::internal::CaptureStderr();
    if (mode == 'c')
        trace_assume_code(load, end, start);
    else
        trace_assume_data(load, end, start);
    ::testing::internal::GetCapturedStderr();
    build_ranges(load, end);
    std::vector<RangeEntry> built(range_table, range_table + range_count);
    AddressBitmap analysed = code_map;
    ASSERT_EQ(write_control_file("default"), 0);

    reset_kavo_state();
    FILE* file = std::fopen("default.ct", "r");
    ASSERT_NE(file, nullptr);
    FILE* messages = std::tmpfile();
    ASSERT_NE(messages, nullptr);
    uint32_t errors = read_control_file(file, messages);
    std::fclose(file);
    std::rewind(messages);
    char line[256] = "";
    std::string first_message = std::fgets(line, sizeof line, messages) ? line : "";
    std::fclose(messages);
    EXPECT_EQ(errors, 0u) << first_message;
    // The reader leaves the closing "end" record out of its count.
    ASSERT_EQ(range_count + 1, built.size());
    for (uint32_t i = 0; i < built.size(); ++i) {
        EXPECT_EQ(range_table[i].start, built[i].start) << "record " << i;
        EXPECT_STREQ(range_table[i].keyword, built[i].keyword) << "record " << i;
        if (i + 1 < built.size()) {
            EXPECT_EQ(range_table[i].end, built[i].end) << "record " << i;
        }
    }
    // The reader marks the code ranges as the analysis left them.
    for (uint32_t a = load; a < end; ++a)
        ASSERT_EQ(is_code(code_map, uint16_t(a)), is_code(analysed, uint16_t(a))) << "address " << a;
}

TEST_F(ControlWriterTest, RoundTripOfSmallProgram)
{
    expect_round_trip({0xA9, 0x00, 0xF0, 0x02, 0x02, 0x02, 0xEA, 0x60, 0x48, 0x49}, 0xC000, 0xC000, 'c');
    expect_round_trip({0xA9, 0x00, 0xF0, 0x02, 0x02, 0x02, 0xEA, 0x60, 0x48, 0x49}, 0xC000, 0xC000, 'd');
}

// A ROM at $E000 ending at $FFFF closes its default control file with
// "$0000,end", and that file reads back.
TEST_F(ControlWriterTest, RomEndingAtTopClosesWithZeroEnd)
{
    std::vector<uint8_t> rom(0x2000, 0x00);
    const uint8_t reset_code[] = {0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0x4C, 0x00, 0xE0};
    std::memcpy(rom.data(), reset_code, sizeof reset_code);
    rom[0x1FFC] = 0x00; // reset vector $E000
    rom[0x1FFD] = 0xE0;
    expect_round_trip(rom, 0xE000, 0xE000, 'c');
    std::string text = read_file("default.ct");
    EXPECT_EQ(text.substr(text.size() - 10), "$0000,end\n") << text;
    EXPECT_NE(text.find("$e000,c\n$e008,s\n"), std::string::npos) << text;
    expect_round_trip(rom, 0xE000, 0xE000, 'd');
}

// The largest default control file, one record per address, reads back whole.
TEST_F(ControlWriterTest, RoundTripOfAlternatingWholeImage)
{
    std::vector<uint8_t> image(0x10000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = i % 2 ? 0x02 : 0xEA; // NOP, illegal, NOP, ...
    expect_round_trip(image, 0x0000, 0x0000, 'd');
    EXPECT_EQ(range_count + 1, range_capacity);
}

} // namespace
