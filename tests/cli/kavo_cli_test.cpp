// The kavo command line seen from outside: the binary is run in a fresh
// directory and its standard output, standard error and exit code checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A small program at $1000 (lda #$00, jsr $ffd2, rts) with a control file.
void write_game_into(TempDir& dir)
{
    // The first two bytes are the load address, low byte first: 00 10 gives $1000. The six bytes
    // behind them fill $1000-$1005.
    dir.write("game.prg", {0x00, 0x10, 0xA9, 0x00, 0x20, 0xD2, 0xFF, 0x60});
    // The end mark stands one past the last program byte: $1000 plus six bytes is $1006. A change
    // to the bytes in game.prg has to move it too.
    dir.write_text("game.ct", "$1000 c\n$1006 end\n");
}

// Fixture for tests that make several runs in one directory. The usage tests do without it,
// because expect_usage makes a directory of its own for each case.
class KavoCli : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so kavo is not started with an
    // empty directory path.
    void SetUp() override { ASSERT_FALSE(dir.path.empty()); }

    // Runs kavo with the arguments in the test's directory.
    RunResult kavo(const std::vector<std::string>& arguments)
    {
        return run_program(KAVO_BINARY, arguments, dir.path);
    }

    void write_game() { write_game_into(dir); }

    // Runs kavo as kavo() does, stopped after a minute (exit code 124 then): for
    // inputs that never end.
    RunResult kavo_within_a_minute(const std::vector<std::string>& arguments)
    {
        // Without the timeout program the test fails here and gets an empty result; kavo is not
        // started unguarded, since on an endless input it might not return.
        std::string timeout = find_on_path("timeout");
        if (timeout.empty()) {
            ADD_FAILURE() << "no timeout program (coreutils)";
            return {};
        }
        // timeout takes its limit in seconds first, then the command to run, so kavo's own
        // arguments must follow its path, in their given order.
        std::vector<std::string> command = {"60", KAVO_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_program(timeout, command, dir.path);
    }

    // GoogleTest builds a new fixture object for each test, so files don't carry over from one
    // test to the next, while all runs within one test share them.
    TempDir dir;
};

bool starts_with(const std::string& text, const std::string& prefix)
{
    // compare clips its range to the length of text, so a text shorter than the prefix compares
    // unequal and gives false instead of reading past the end. An empty prefix matches any text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// One command line that must end in the usage text. An empty before_usage means that standard
// error holds the usage text and nothing else.
struct UsageCase {
    std::vector<std::string> arguments;
    const char* before_usage; // what stands on standard error before the usage text
};

// Runs each case in a fresh directory with the game: exactly the message and
// the usage text on standard error, exit code 1, and the run stopped before
// the "Program:" line and the passes (so nothing was written).
template <size_t n> void expect_usage(const UsageCase (&cases)[n])
{
    // The array comes by reference so that its size n is deduced; cases can be added to a table
    // without keeping a count.
    for (const UsageCase& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments)
            shown += argument + " ";
        TempDir dir;
        write_game_into(dir);
        RunResult run = run_program(KAVO_BINARY, c.arguments, dir.path);
        EXPECT_EQ(run.exit_code, 1) << shown;
        // The whole of standard error is compared, so a second message or a "Program:" line fails
        // the case. One operand has to be a std::string for + to join the texts, as before_usage
        // is a plain character pointer.
        EXPECT_EQ(run.err, c.before_usage + std::string(kavo_usage_text)) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_FALSE(std::filesystem::exists(dir.path / "game.a")) << shown;
    }
}

TEST(KavoCliUsage, UsageTextOnStandardErrorWithExitCode1)
{
    // The first three cases name no program file and get the bare usage text. The others echo the
    // whole argument: -Qfoo keeps its tail and /q its slash. Letter case counts, as -C is refused
    // while -c is an option.
    const UsageCase cases[] = {
        {{}, ""},
        {{"-c"}, ""},
        {{"-a", "-p"}, ""},
        // An unknown option letter is named, as typed, before the usage text.
        {{"-C", "game.prg"}, "Unknown option -C\n"},
        {{"game.prg", "-x"}, "Unknown option -x\n"},
        {{"game.prg", "-Qfoo"}, "Unknown option -Qfoo\n"},
        {{"/q", "game.prg"}, "Unknown option /q\n"},
    };
    expect_usage(cases);
}

TEST(KavoCliUsage, UnknownLongOptionIsNamedBeforeTheUsageText)
{
    // The echo includes an equals sign and whatever follows it, even when the name or the value is
    // empty. With --one before missing.prg the option is reported and the absent file is not.
    const UsageCase cases[] = {
        {{"--frobnicate", "game.prg"}, "Unknown option --frobnicate\n"},
        {{"game.prg", "--frobnicate"}, "Unknown option --frobnicate\n"},
        {{"game.prg", "--frob=1"}, "Unknown option --frob=1\n"},
        {{"game.prg", "--frob="}, "Unknown option --frob=\n"},
        {{"game.prg", "--"}, "Unknown option --\n"},
        {{"game.prg", "--=x"}, "Unknown option --=x\n"},
        // Taken in order with the other options: the first bad one is named, and
        // the arguments behind it are not looked at.
        {{"game.prg", "--one", "-Q"}, "Unknown option --one\n"},
        {{"game.prg", "-Q", "--one"}, "Unknown option -Q\n"},
        {{"--one", "missing.prg"}, "Unknown option --one\n"},
        // An option without a value refuses one, and a prefix names no option.
        {{"game.prg", "--trace=1"}, "Option --trace=1 takes no value\n"},
        {{"game.prg", "--trace="}, "Option --trace= takes no value\n"},
        {{"game.prg", "--tra"}, "Unknown option --tra\n"},
    };
    expect_usage(cases);
}

TEST(KavoCliUsage, BadLongOptionValuesAreNamedBeforeTheUsageText)
{
    // Refused as load addresses are a missing or empty value, a lone $, a digit that is not
    // hexadecimal (e0g0), five digits (12345) and a doubled $. The last three cases name no
    // program file, yet the option's message still comes before the usage text.
    const UsageCase cases[] = {
        {{"--load", "game.prg"},
         "Bad load address in --load: give a hexadecimal address such as --load=e000\n"},
        {{"--load=", "game.prg"},
         "Bad load address in --load=: give a hexadecimal address such as --load=e000\n"},
        {{"--load=$", "game.prg"},
         "Bad load address in --load=$: give a hexadecimal address such as --load=e000\n"},
        {{"game.prg", "--load=e0g0"},
         "Bad load address in --load=e0g0: give a hexadecimal address such as --load=e000\n"},
        {{"game.prg", "--load=12345"},
         "Bad load address in --load=12345: give a hexadecimal address such as --load=e000\n"},
        {{"game.prg", "--load=$$e000"},
         "Bad load address in --load=$$e000: give a hexadecimal address such as --load=e000\n"},
        {{"--help=all"}, "Option --help=all takes no value\n"},
        {{"--version=2"}, "Option --version=2 takes no value\n"},
        {{"--helpme"}, "Unknown option --helpme\n"},
    };
    expect_usage(cases);
}

// The help: the usage text and one line for each long option, on standard
// output with exit code 0, wherever it stands; the version likewise.
TEST_F(KavoCli, HelpAndVersionGoToStandardOutputWithExitCode0)
{
    // The game is there so that a run which ignored --help could disassemble it; otherwise the
    // check below that game.a is absent would prove little.
    write_game();
    // In the second case the unknown -Q behind --help brings no message, so the arguments after
    // --help are not judged. In the third the program file does not exist, and that is not
    // reported either.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--help"},
                                                      {"-c", "game.prg", "--help", "-Q"},
                                                      {"--help", "missing.prg"}}) {
        RunResult run = kavo(arguments);
        EXPECT_EQ(run.exit_code, 0) << arguments[0];
        EXPECT_EQ(run.err, "") << arguments[0];
        // The usage text must come first in the help; the loop below then looks for the further
        // lines anywhere in the output, so their order is not checked.
        EXPECT_TRUE(starts_with(run.out, kavo_usage_text)) << run.out;
        for (const char* line :
             {"\nLong options (before or after the program file):\n",
              "\n  --load=ADDRESS       read the program file as raw bytes at ADDRESS", "\n  --help ",
              "\n  --version ", "\nExit codes: 0 done, 1 usage or control file"})
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path / "game.a"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "default.ct"));

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, {"game.prg", "--version", "--help"}}) {
        RunResult run = kavo(arguments);
        EXPECT_EQ(run.exit_code, 0);
        // KIT_VERSION has to be a string literal, since it is joined to its neighbours at compile
        // time. Where --version and --help are both given, the earlier one decides, so the output
        // is the version line alone.
        EXPECT_EQ(run.out, "kavo " KIT_VERSION "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(KavoCli, LongNamesSharingTheirFirstEightCharactersGetTheirOwnOutputs)
{
    // Two programs that differ from their ninth character on.
    dir.write("invaders1.prg", {0x00, 0x10, 0x20, 0xD2, 0xFF, 0x60});
    // This one loads at $2000 and calls $ffe4, the other loads at $1000 and calls $ffd2, so
    // outputs that were mixed up or overwritten show in the labels.
    dir.write("invaders2.prg", {0x00, 0x20, 0x20, 0xE4, 0xFF, 0x60});
    for (const char* name : {"invaders1.prg", "invaders2.prg"}) {
        // Both programs are disassembled before any output is read; a second run that wrote over
        // the first one's files would be noticed below.
        RunResult run = kavo({"-c", name});
        EXPECT_EQ(run.exit_code, 0) << run.err;
    }
    std::string first = read_file(dir.file("invaders1.a"));
    std::string second = read_file(dir.file("invaders2.a"));
    EXPECT_NE(first.find("include invaders1.lb\n"), std::string::npos) << first;
    EXPECT_NE(first.find("jsr zffd2"), std::string::npos) << first;
    EXPECT_NE(second.find("include invaders2.lb\n"), std::string::npos) << second;
    EXPECT_NE(second.find("jsr zffe4"), std::string::npos) << second;
    // The called address lies outside the program, so its label is defined in the .lb file. The
    // exact comparison also proves that no label of the other program got in.
    EXPECT_EQ(read_file(dir.file("invaders1.lb")), "zffd2       = $ffd2\n\n");
    EXPECT_EQ(read_file(dir.file("invaders2.lb")), "zffe4       = $ffe4\n\n");
    // "invaders" is the eight-character start that both names share; a file of that name would
    // mean that names are cut.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "invaders.a"));

    // The whole name before the extension, the "Program:" line too.
    dir.write("hello-c64.bin", {0x00, 0x10, 0x60});
    RunResult run = kavo({"-c", "hello-c64.bin"});
    // The "Program:" line goes to standard error, so it is looked for in run.err.
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \"hello-c64\"     Load:")) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "hello-c64.a"));
    EXPECT_TRUE(std::filesystem::exists(dir.path / "hello-c64.lb"));
}

TEST_F(KavoCli, NameThatBeginsWithItsOnlyDotHasNoExtension)
{
    // If the leading dot counted as the start of an extension, the base name would be empty and
    // the label file would be called .lb. The whole name has to be kept, giving .prg.a and
    // .prg.lb.
    dir.write(".prg", {0x00, 0x10, 0x20, 0xD2, 0xFF, 0x60});
    RunResult run = kavo({"-c", ".prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \".prg\"")) << run.err;
    EXPECT_EQ(run.out.find("include"), std::string::npos) << run.out; // no source on standard output
    EXPECT_NE(read_file(dir.file(".prg.a")).find(";.prg.a\n"), std::string::npos);
    EXPECT_NE(read_file(dir.file(".prg.a")).find("include .prg.lb\n"), std::string::npos);
    EXPECT_EQ(read_file(dir.file(".prg.lb")), "zffd2       = $ffd2\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / ".lb"));

    // Read back with its control file .prg.ct.
    dir.write_text(".prg.ct", "$1000 c\n$1004 end\n");
    run = kavo({".prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST_F(KavoCli, ProgramLineWithBaseNameLoadRangeAndStart)
{
    write_game();
    RunResult run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The second address of the range is one past the last byte: six bytes from $1000 give
    // $1000-$1006. With no start option, the start is the load address.
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1000\n\n"))
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "game.a"));
}

TEST_F(KavoCli, OptionsAreTakenInOrderAroundTheFileName)
{
    write_game();
    // An object file is read differently from a .prg: its first two bytes, 03 00, are not used as
    // the load address. The line expected below shows the three bytes behind them at $0000-$0003.
    dir.write("prog.o", {0x03, 0x00, 0xA9, 0x00, 0x60});
    dir.write_text("prog.ct", "$0000 c\n$0003 end\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* program_line;
    };
    // A start given before game.prg is kept, but one given before prog.o is replaced by $0000;
    // behind prog.o, -$0002 stands. The bare -$ leaves the start at the load address, and a lone -
    // or / changes nothing.
    const Case cases[] = {
        {{"-$1003", "game.prg"}, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1003\n\n"},
        {{"game.prg", "-s1002"}, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1002\n\n"},
        {{"-$", "game.prg"}, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1000\n\n"},
        {{"-$0002", "prog.o"}, "\nProgram: \"prog\"     Load:  $0000-$0003  Start: $0000\n\n"},
        {{"prog.o", "-$0002"}, "\nProgram: \"prog\"     Load:  $0000-$0003  Start: $0002\n\n"},
        {{"-", "/", "game.prg", "-"}, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1000\n\n"},
    };
    // The cases share one directory and write over each other's outputs, so only the program line
    // and the exit code are checked.
    for (const Case& c : cases) {
        RunResult run = kavo(c.arguments);
        EXPECT_TRUE(starts_with(run.err, c.program_line)) << c.arguments[0] << "\n" << run.err;
        EXPECT_EQ(run.exit_code, 0) << c.arguments[0] << "\n" << run.err;
    }
}

TEST_F(KavoCli, PathsWithDirectoriesAndTheSlashRule)
{
    write_game();
    std::filesystem::create_directory(dir.path / "my.dir");
    dir.write("my.dir/prog.prg", {0x00, 0x10, 0xA9, 0x00, 0x20, 0xD2, 0xFF, 0x60});
    // The control file lies in the working directory under the program's base name, not next to
    // the program in my.dir.
    dir.write_text("prog.ct", "$1000 c\n$1006 end\n");

    // An absolute path begins with the same slash as an option such as /a. Here the first argument
    // must be taken as the program file and the second as an option.
    RunResult absolute = kavo({(dir.path / "game.prg").string(), "/a"});
    EXPECT_TRUE(starts_with(absolute.err, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1000\n\n"))
        << absolute.err;
    EXPECT_EQ(absolute.exit_code, 0);

    RunResult nested = kavo({"my.dir/prog.prg"});
    EXPECT_TRUE(starts_with(nested.err, "\nProgram: \"prog\"     Load:  $1000-$1006  Start: $1000\n\n"))
        << nested.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path / "prog.a")); // written beside, not into my.dir
    EXPECT_FALSE(std::filesystem::exists(dir.path / "my.dir" / "prog.a"));
}

TEST_F(KavoCli, ConsoleOptionPutsTheSourceOnStandardOutput)
{
    write_game();
    RunResult run = kavo({"game.prg", "/p"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out, "");
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \"game\""));
    EXPECT_EQ(run.err.find("Can't open source file"), std::string::npos);
}

TEST_F(KavoCli, ProgramFileProblems)
{
    // Only the load address is in this file, so the program itself is 0 bytes long.
    dir.write("empty.prg", {0x00, 0x10});
    // Two bytes of load address and $101 of program: from $ff00 they would reach $10000, one byte
    // past the top of memory. One byte fewer is accepted, as ProgramEndingAtFFFFIsAccepted shows.
    Bytes wrap(2 + 0x101, 0xEA);
    wrap[0] = 0x00;
    wrap[1] = 0xFF;
    dir.write("wrap.prg", wrap);
    struct Case {
        const char* name;
        int exit_code;
        const char* message;
    };
    dir.write("big.prg", Bytes(2 + 70000, 0xEA));
    dir.write("rom.bin", Bytes(0x2001, 0xEA));
    const Case cases[] = {
        {"missing.prg", 2, "\nCan't open source file: missing.prg\n"},
        {"empty.prg", 3, "\nSorry, I can't handle a file 0 byte(s) long.\n"},
        {"wrap.prg", 3, "\nSorry, a program of 257 byte(s) loaded at $ff00 would run past $ffff.\n"},
        // Only one byte past the limit is read, and the size is the file's own.
        {"big.prg", 3, "\nSorry, I can't handle a file 70000 byte(s) long.\n"},
        {"/dev/zero", 3, "\nSorry, I can't handle a file of more than 64998 bytes.\n"},
    };
    for (const Case& c : cases) {
        // The time limit is for /dev/zero, which has no end: a run that tried to read all of it
        // would give exit code 124 and fail the case instead of hanging the tests.
        RunResult run = kavo_within_a_minute({"-c", c.name});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        // Standard error must hold this message alone, so the refusal has to come before the
        // "Program:" line.
        EXPECT_EQ(run.err, c.message) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST_F(KavoCli, RawFileIsRefusedLikeAnyOther)
{
    // With --load the first two bytes belong to the program, so all $2001 (8193) bytes count. From
    // $e000 only $2000 fit below $10000, which makes this file one byte too long.
    dir.write("rom.bin", Bytes(0x2001, 0xEA));
    // A raw file has no load address to take off, so it must be truly empty to be 0 bytes long,
    // unlike empty.prg with its two bytes.
    dir.write("empty.bin", {});
    RunResult run = kavo({"--load=e000", "-c", "rom.bin"});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, "\nSorry, a program of 8193 byte(s) loaded at $e000 would run past $ffff.\n");
    run = kavo({"--load=e000", "-c", "empty.bin"});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, "\nSorry, I can't handle a file 0 byte(s) long.\n");
    run = kavo_within_a_minute({"--load=0", "-c", "/dev/zero"});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.err, "\nSorry, I can't handle a file of more than 64998 bytes.\n");
    // Any name: an object file's name does not count.
    dir.write("code.o", {0xA9, 0x00, 0x60});
    run = kavo({"--load=c000", "-c", "code.o"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // All three bytes are placed from $c000 on, giving $c000-$c003; none is taken as an object
    // file's header.
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \"code\"     Load:  $c000-$c003  Start: $c000\n\n"))
        << run.err;
}

TEST_F(KavoCli, SymbolFileOfEndlessLengthIsRefusedAndTheRunGoesOn)
{
    write_game();
    // The refused symbol file costs only a message: the "Program:" line still follows and the exit
    // code stays 0.
    RunResult run = kavo_within_a_minute({"-y/dev/zero", "game.prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(starts_with(run.err, "Symbol file \"/dev/zero\" is larger than 64 MiB, not read\n\nProgram:"))
        << run.err;
}

TEST_F(KavoCli, ProgramEndingAtFFFFIsAccepted)
{
    // $100 bytes from $ff00 on fill memory exactly to $ffff. The end, one past the last byte, is
    // $10000, which the program line shows in four digits as $0000.
    Bytes top(2 + 0x100, 0xEA);
    top[0] = 0x00;
    top[1] = 0xFF;
    top.back() = 0x60;
    dir.write("top.prg", top);
    RunResult run = kavo({"-c", "top.prg"});
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \"top\"     Load:  $ff00-$0000  Start: $ff00\n\n"))
        << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST_F(KavoCli, SymbolFileMessagesAndTheRunGoesOn)
{
    write_game();
    // TEMP is refused because its right side is a name, not a constant. CHROUT is kept, so PRINT
    // in b.sym, with the same address, is ignored: the first name given to an address stays.
    dir.write_text("a.sym", "CHROUT = $FFD2\nTEMP = COUNT\n");
    dir.write_text("b.sym", "PRINT = $ffd2\n");
    // The messages follow the order of the options. The one for b.sym comes before the "Program:"
    // line although -yb.sym stands behind the program file, so symbol files are read before that
    // line is printed.
    RunResult run = kavo({"-ynone.sym", "-ya.sym", "game.prg", "-yb.sym"});
    EXPECT_TRUE(starts_with(run.err, "Can't open symbol file : \"none.sym\"\n"
                                     "Must be Label = Constant : TEMP = COUNT\n"
                                     "Address $ffd2 already assigned to \"CHROUT\", \"PRINT\" ignored\n"
                                     "\nProgram: \"game\""))
        << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST_F(KavoCli, LabelTableOverflowOnStandardOutputWithExitCode1)
{
    write_game();
    std::string names;
    // Each name gets a value of its own, 0 to 999, so no line is turned down for an address
    // already assigned and the number of labels alone decides.
    for (int i = 0; i < 1000; ++i)
        names += "N" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    dir.write_text("many.sym", names);
    RunResult run = kavo({"-ymany.sym", "game.prg"});
    EXPECT_EQ(run.exit_code, 1);
    // This message goes to standard output, unlike the symbol file messages, and the run ends
    // before the "Program:" line.
    EXPECT_EQ(run.out, "\nLabel table overflow.\n");
    EXPECT_EQ(run.err.find("Program:"), std::string::npos);

    // Cutting from N999 to the end removes just the last line and leaves 999 names. These fit and
    // the run goes on, so the table's limit is tested from both sides.
    names.erase(names.rfind("N999"));
    dir.write_text("many.sym", names);
    RunResult full = kavo({"-ymany.sym", "game.prg"});
    EXPECT_EQ(full.out.find("overflow"), std::string::npos);
    EXPECT_TRUE(starts_with(full.err, "\nProgram: \"game\"")) << full.err;
}

} // namespace
