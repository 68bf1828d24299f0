// The program loader and the command line: formats, sizes, the 64 KiB
// boundary, start-address rules, option order and the usage text, with
// small program files made in a temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kavo/driver/command_line.h"
#include "kavo/driver/reset.h"
#include "kavo/model/loader.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/symbols/label_table.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A load-address file: the load address, then the bytes.
Bytes load_address_file(uint16_t load, const Bytes& bytes)
{
    // The load address takes two bytes in front, low byte first: 0x0801 is stored as 01 08 and the
    // program begins at file offset 2.
    Bytes file(bytes.size() + 2);
    file[0] = uint8_t(load & 0xFF);
    file[1] = uint8_t(load >> 8);
    std::copy(bytes.begin(), bytes.end(), file.begin() + 2);
    return file;
}

// The settings, the memory image and the labels are globals that the command line fills, so SetUp
// clears them before a test. A test that runs several command lines and expects fresh values must
// call reset_kavo_state between them, because command_line itself resets nothing.
class LoaderTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_kavo_state(); }

    // Runs the command line over the arguments; captures standard error.
    int command_line(std::vector<std::string> arguments)
    {
        // The list is shaped like the argv of main, with the program name at index 0. It was taken
        // by value, so the caller's list stays as it was.
        arguments.insert(arguments.begin(), "kavo");
        std::vector<char*> argv;
        // argv points into the strings of arguments, so that vector must not change from here
        // until read_command_line returns.
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        // The closing null stands where main would have it, and the count passed on leaves it out.
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        int code = read_command_line(int(argv.size() - 1), argv.data());
        // A new run replaces the text of the one before, so check errors before the next call.
        errors = ::testing::internal::GetCapturedStderr();
        return code;
    }

    TempDir dir;
    std::string errors;
};

TEST_F(LoaderTest, LoadAddressFileGoesToItsLoadAddress)
{
    std::string path = dir.write("game.prg", load_address_file(0x0801, {0xA9, 0x00, 0x60}));
    ASSERT_EQ(command_line({path}), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(memory[0x0801], 0xA9);
    EXPECT_EQ(memory[0x0803], 0x60);
    // The zeros on both sides of $0801-$0803 show that the two address bytes were not loaded and
    // that nothing was written past the end.
    EXPECT_EQ(memory[0x0800], 0);
    EXPECT_EQ(memory[0x0804], 0);
    EXPECT_EQ(settings.load_address, 0x0801);
    // The end is one past the last byte: 0x0801 + 3 = 0x0804.
    EXPECT_EQ(settings.end_address, 0x0804);
    EXPECT_EQ(settings.program_end, 0x0804u);
    EXPECT_EQ(settings.start_address, 0x0801);
    EXPECT_EQ(settings.base_name, "game");
    EXPECT_EQ(settings.control_name, "game.ct");
    EXPECT_EQ(settings.program_loaded, 1);
}

// An object file begins with a length word, low byte first, and loads at address 0. Here the word
// says 10 and four bytes follow, which gives a message but still a successful run.
TEST_F(LoaderTest, ShortObjectFileReadsMissingBytesAsFF)
{
    std::string path = dir.write("prog.o", {10, 0, 1, 2, 3, 4});
    ASSERT_EQ(command_line({path}), 0);
    EXPECT_EQ(errors, path + " holds 4 bytes after its length word 10: the rest reads as $ff\n");
    // Addresses 4 to 9 are filled up to the promised length of 10. The eleventh entry, 0, shows
    // that the fill stops there.
    const uint8_t expected[11] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    for (int a = 0; a < 11; ++a)
        EXPECT_EQ(memory[a], expected[a]) << a;
    EXPECT_EQ(settings.load_address, 0);
    EXPECT_EQ(settings.end_address, 10);
    EXPECT_EQ(settings.start_address, 0);
}

TEST_F(LoaderTest, ObjectFileNamesInAnyCase)
{
    for (const char* name : {"PROG.OBJ", "x.Obj"}) {
        reset_kavo_state();
        std::string path = dir.write(name, {2, 0, 0xEA, 0x60});
        ASSERT_EQ(command_line({path}), 0) << name;
        EXPECT_EQ(errors, "") << name; // whole: nothing to say
        EXPECT_EQ(memory[0], 0xEA) << name;
        EXPECT_EQ(settings.end_address, 2) << name;
    }
}

// A load-address file is measured without its two address bytes, an object file by its length
// word. So one.prg and two.prg both count as 0 bytes, and zero.o does too although a byte follows
// its word.
TEST_F(LoaderTest, SizesOutsideOneTo64998AreRefused)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // The length word alone is enough for a refusal: 0xFD * 256 + 0xE7 = 64768 + 231 = 64999, with
    // no program bytes behind it.
    Bytes too_long_object = {0xE7, 0xFD}; // 64999
    const Case cases[] = {
        {"empty.prg", {}, "\nSorry, I can't handle a file 0 byte(s) long.\n"},
        {"one.prg", {0x01}, "\nSorry, I can't handle a file 0 byte(s) long.\n"},
        {"two.prg", {0x01, 0x08}, "\nSorry, I can't handle a file 0 byte(s) long.\n"},
        {"zero.o", {0, 0, 0xEA}, "\nSorry, I can't handle a file 0 byte(s) long.\n"},
        {"empty.o", {}, "\nSorry, I can't handle a file 0 byte(s) long.\n"},
        {"big.o", too_long_object, "\nSorry, I can't handle a file 64999 byte(s) long.\n"},
        {"big.prg", load_address_file(0, Bytes(64999, 0xEA)),
         "\nSorry, I can't handle a file 64999 byte(s) long.\n"},
    };
    for (const Case& c : cases) {
        reset_kavo_state();
        std::string path = dir.write(c.name, c.bytes);
        EXPECT_EQ(command_line({path}), exit_bad_size) << c.name;
        EXPECT_EQ(errors, c.message) << c.name;
    }
}

TEST_F(LoaderTest, LargestProgramLoads)
{
    // 0x0200 + 64998 = 65510 stays below 65536, so this tests the size limit and not the top of
    // memory. The last byte differs from the others to show that the copy reached it.
    Bytes bytes(64998, 0xEA);
    bytes.back() = 0x60;
    std::string path = dir.write("large.prg", load_address_file(0x0200, bytes));
    ASSERT_EQ(command_line({path}), 0);
    EXPECT_EQ(settings.end_address, 0x0200 + 64998);
    EXPECT_EQ(memory[0x0200 + 64997], 0x60);
}

TEST_F(LoaderTest, ProgramRunningPastFFFFIsRefused)
{
    // 257 bytes is an allowed size, but 0xFF00 + 257 = 0x10001, one byte more than the image
    // holds.
    std::string path = dir.write("wrap.prg", load_address_file(0xFF00, Bytes(257, 0xEA)));
    EXPECT_EQ(command_line({path}), exit_bad_size);
    EXPECT_EQ(errors, "\nSorry, a program of 257 byte(s) loaded at $ff00 would run past $ffff.\n");
    EXPECT_EQ(memory[0x0000], 0); // nothing wrapped around
    EXPECT_EQ(settings.program_loaded, 0);
}

TEST_F(LoaderTest, ProgramEndingExactlyAtFFFFLoads)
{
    Bytes bytes(256, 0xEA);
    bytes.back() = 0x60;
    std::string path = dir.write("top.prg", load_address_file(0xFF00, bytes));
    ASSERT_EQ(command_line({path}), 0);
    EXPECT_EQ(memory[0xFFFF], 0x60);
    EXPECT_EQ(memory[0x0000], 0);
    EXPECT_EQ(settings.load_address, 0xFF00);
    // 0xFF00 + 256 = 0x10000 does not fit in 16 bits, so end_address becomes 0. The wider
    // program_end keeps 65536, and a loop over such a program has to use that one.
    EXPECT_EQ(settings.end_address, 0x0000);
    EXPECT_EQ(settings.program_end, 65536u);
}

TEST_F(LoaderTest, UnopenableProgramFile)
{
    std::string missing = dir.file("missing.prg");
    EXPECT_EQ(command_line({missing}), exit_cannot_open);
    EXPECT_EQ(errors, "\nCan't open source file: " + missing + "\n");

    // Opening a directory for reading with fopen can succeed on Linux, so this case is separate
    // from the missing file. Both must give the same message and exit code.
    std::string directory = dir.path.string();
    EXPECT_EQ(command_line({directory}), exit_cannot_open);
    EXPECT_EQ(errors, "\nCan't open source file: " + directory + "\n");
}

TEST_F(LoaderTest, StartAddressOptions)
{
    std::string path = dir.write("game.prg", load_address_file(0x0801, {0x60}));
    struct Case {
        std::vector<std::string> arguments;
        uint16_t start;
    };
    // Digits are read up to the first that is not hexadecimal, so "-$12G4" gives 0x12. Of
    // "-$12345" the low 16 bits remain, 0x2345. "-$" without digits leaves the start at the load
    // address.
    const Case cases[] = {
        {{"-$1000", path}, 0x1000}, {{path, "-$1000"}, 0x1000}, {{"-$c000", path}, 0xC000},
        {{"-$C000", path}, 0xC000}, {{"-$12G4", path}, 0x0012}, {{"-$", path}, 0x0801},
        {{"-s1000", path}, 0x1000}, {{"/$2000", path}, 0x2000}, {{"-$12345", path}, 0x2345},
        {{path}, 0x0801},
    };
    for (const Case& c : cases) {
        // Without the reset a start from the case before would survive the next load, just as one
        // given ahead of the program does.
        reset_kavo_state();
        ASSERT_EQ(command_line(c.arguments), 0) << c.arguments[0];
        EXPECT_EQ(settings.start_address, c.start) << c.arguments[0];
    }
}

// Arguments take effect from left to right. Loading an object file sets the start to 0 and
// overwrites an earlier option, while a load-address file keeps a start that is already set.
TEST_F(LoaderTest, ObjectFileLosesAStartAddressGivenBeforeIt)
{
    std::string path = dir.write("prog.o", {1, 0, 0x60});
    ASSERT_EQ(command_line({"-$1000", path}), 0);
    EXPECT_EQ(settings.start_address, 0);

    reset_kavo_state();
    ASSERT_EQ(command_line({path, "-$1000"}), 0);
    EXPECT_EQ(settings.start_address, 0x1000);
}

TEST_F(LoaderTest, TwoLoadAddressFilesShareTheImage)
{
    std::string first = dir.write("first.prg", load_address_file(0x1000, {1, 2, 3, 4}));
    std::string second = dir.write("second.prg", load_address_file(0x1002, {9, 9, 9, 9, 9}));
    ASSERT_EQ(command_line({first, second}), 0);
    // The second file overlays the first from $1002: its 9s replace the 3 and the 4, while the 1
    // and the 2 remain.
    const uint8_t expected[] = {1, 2, 9, 9, 9, 9, 9};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(memory[0x1000 + i], expected[i]) << i;
    EXPECT_EQ(settings.base_name, "second");
    EXPECT_EQ(settings.load_address, 0x1002);
    EXPECT_EQ(settings.end_address, 0x1007);
    // Name, load address and end come from the last file, but the start was already set by the
    // first and is kept.
    EXPECT_EQ(settings.start_address, 0x1000);

    reset_kavo_state();
    // "-$" without digits clears the start between the two files, so the second file supplies its
    // own load address.
    ASSERT_EQ(command_line({first, "-$", second}), 0);
    EXPECT_EQ(settings.start_address, 0x1002);
}

TEST_F(LoaderTest, FlagOptionsInOrder)
{
    std::string path = dir.write("game.prg", load_address_file(0x0801, {0x60}));
    struct Case {
        std::vector<std::string> arguments;
        char mode;
        int petscii;
        int console;
    };
    // The last of -c and -d decides the mode, and -a switches the conversion off without touching
    // the mode. Letters after the first are ignored, as in "-cxyz" and "-pq", and so is a lone "-"
    // or "/".
    const Case cases[] = {
        {{path}, 0, 1, 0},
        {{"-a", "-c", path}, 'c', 0, 0},
        {{"-c", "-a", path}, 'c', 0, 0},
        {{"-c", path, "-d"}, 'd', 1, 0},
        {{"-d", path, "-c"}, 'c', 1, 0},
        {{"-cxyz", "-pq", path}, 'c', 1, 1},
        {{path, "/p", "/a"}, 0, 0, 1},
        {{"-", "/", path, "-"}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        reset_kavo_state();
        ASSERT_EQ(command_line(c.arguments), 0) << c.arguments[0];
        EXPECT_EQ(settings.analysis_mode, c.mode) << c.arguments[0];
        EXPECT_EQ(settings.convert_petscii, c.petscii) << c.arguments[0];
        EXPECT_EQ(settings.console_output, c.console) << c.arguments[0];
        EXPECT_EQ(errors, "") << c.arguments[0];
    }
}

TEST_F(LoaderTest, UsageTextForNoProgramOrAnUnknownLetter)
{
    std::string path = dir.write("game.prg", load_address_file(0x0801, {0x60}));
    // Options without a program give the bare usage text. An unknown option is named in full
    // first, even when the program was already loaded. Letters are case sensitive: -C and -S are
    // unknown although -c and -s exist.
    const struct {
        std::vector<std::string> arguments;
        std::string before_usage; // the message naming the unknown option, if any
    } cases[] = {
        {{}, ""},
        {{"-c"}, ""},
        {{"-a", "-p", "-$1000"}, ""},
        {{"-C", path}, "Unknown option -C\n"},
        {{path, "-x"}, "Unknown option -x\n"},
        {{path, "-S1000"}, "Unknown option -S1000\n"},
        {{"/q", path}, "Unknown option /q\n"},
        {{path, "--no-such-option"}, "Unknown option --no-such-option\n"},
    };
    for (const auto& c : cases) {
        reset_kavo_state();
        EXPECT_EQ(command_line(c.arguments), exit_usage);
        EXPECT_EQ(errors, c.before_usage + kavo_usage_text);
    }
}

TEST_F(LoaderTest, UnknownOptionStopsBeforeLaterArguments)
{
    std::string path = dir.write("game.prg", load_address_file(0x0801, {0x60}));
    EXPECT_EQ(command_line({"-x", path}), exit_usage);
    EXPECT_EQ(settings.program_loaded, 0);
    // The program's byte there is 0x60, so a zero shows that the file after the unknown option was
    // not loaded.
    EXPECT_EQ(memory[0x0801], 0);
}

// A second slash makes the argument a path, so "/yname" is an option but "/y/etc/names.sym" is
// not. A file whose name starts with a dash can be given as "./-c".
TEST_F(LoaderTest, SlashStartsAnOptionOnlyWhenItNamesNoPath)
{
    EXPECT_TRUE(is_option_argument("-c"));
    EXPECT_TRUE(is_option_argument("-"));
    EXPECT_TRUE(is_option_argument("/"));
    EXPECT_TRUE(is_option_argument("/p"));
    EXPECT_TRUE(is_option_argument("/yname"));
    EXPECT_FALSE(is_option_argument("/home/me/game.prg"));
    EXPECT_FALSE(is_option_argument("/y/etc/names.sym"));
    EXPECT_FALSE(is_option_argument("game.prg"));
    EXPECT_FALSE(is_option_argument("./-c"));
    // A top-level directory is a path even though it holds one slash only.
    EXPECT_FALSE(is_option_argument(("/" + (++dir.path.begin())->string()).c_str()));

    std::string path = dir.write("game.prg", load_address_file(0x0801, {0x60}));
    // The run below proves something only if the program's own path starts with a slash, like the
    // option after it.
    ASSERT_EQ(path[0], '/');
    ASSERT_EQ(command_line({path, "/c"}), 0);
    EXPECT_EQ(settings.analysis_mode, 'c');
    EXPECT_EQ(settings.base_name, "game");
}

TEST_F(LoaderTest, SymbolFilesAreReadInOrderWhenMet)
{
    std::string a = dir.write_text("a.sym", "CHROUT = $FFD2\n");
    std::string b = dir.write_text("b.sym", "PRINT = $FFD2\nBORDER = $D020\n");
    std::string path = dir.write("game.prg", load_address_file(0x0801, {0x60}));
    ASSERT_EQ(command_line({"-y" + a, path, "-y" + b}), 0);
    // The first name given to an address wins. PRINT is dropped with a message, yet the rest of
    // b.sym is still read, so BORDER gets its label.
    EXPECT_EQ(errors, "Address $ffd2 already assigned to \"CHROUT\", \"PRINT\" ignored\n");
    // ASSERT and not EXPECT, because the next line dereferences the result.
    ASSERT_NE(find_label(0xFFD2), nullptr);
    EXPECT_STREQ(find_label(0xFFD2)->name, "CHROUT");
    ASSERT_NE(find_label(0xD020), nullptr);

    // A symbol file named before an unknown option is still read first.
    reset_kavo_state();
    // A symbol file that cannot be opened gives a message but does not stop the command line; the
    // unknown -Q after it does.
    EXPECT_EQ(command_line({"-y" + dir.file("none.sym"), "-Q", path}), exit_usage);
    EXPECT_EQ(errors, "Can't open symbol file : \"" + dir.file("none.sym") + "\"\n" + "Unknown option -Q\n" +
                          kavo_usage_text);
}

} // namespace
