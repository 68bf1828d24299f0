// Whole kavo runs in a fresh directory: the passes announced, what goes to
// which stream, the files written, the exit codes (4 when an output could not
// be written), and the bundled example against its golden source and equates.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The header's date line for SOURCE_DATE_EPOCH=0.
const char epoch_date_line[] = ";Disassembled Thursday 01Jan70 at 00:00\n";

// A program at $1000: lda #$00, jsr $ffd2, rts, then the text "hi".
const std::string game_program = std::string("\x00\x10\xa9\x00\x20\xd2\xff\x60\x48\x49", 10);
// A range runs up to the start of the next record. The code takes 2 + 3 + 1 = 6 bytes,
// $1000-$1005, the text $1006-$1007, and "end" stands one past the last byte.
const char game_control[] = "$1000 c\n$1006 s\n$1008 end\n";

// Each run is a separate process, so no global state needs a reset between runs. What does carry
// over is the files in dir, and a test that runs kavo twice has to remove or rewrite those that
// would blur its second check.
class Driver : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir.path.empty()); }

    // Runs kavo in the test's directory with SOURCE_DATE_EPOCH=0; stdout goes to out_path when given.
    RunResult kavo(const std::vector<std::string>& arguments, const std::string& out_path = "")
    {
        // The fixed epoch makes the date line in the source the same on any day, which the exact
        // comparisons below need.
        return run_program(KAVO_BINARY, arguments, dir.path, {"SOURCE_DATE_EPOCH=0"}, out_path);
    }

    void write_game(const std::string& control = game_control)
    {
        write_file(dir.path / "game.prg", game_program);
        // An empty text means no control file at all, not an empty one. A game.ct written earlier
        // in the test would stay in place.
        if (!control.empty())
            write_file(dir.path / "game.ct", control);
    }

    TempDir dir;
};

TEST_F(Driver, ControlFileRunAnnouncesTwoPasses)
{
    write_game();
    RunResult run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 0);
    // The end shown is one past the last byte: $1000 plus 8 program bytes.
    EXPECT_EQ(run.err, "\nProgram: \"game\"     Load:  $1000-$1008  Start: $1000\n\n"
                       "Pass - 1 - Building symbol table.\nPass - 2 - Writing code\n");
    std::string source = read_file(dir.path / "game.a");
    EXPECT_TRUE(contains(source, ";game.a\n")) << source;
    EXPECT_TRUE(contains(source, epoch_date_line)) << source;
    EXPECT_TRUE(contains(source, "            include game.lb\n\n"));
    EXPECT_TRUE(contains(source, "            jsr zffd2\n            rts \n\n\n            db \"hi\"\n\n"));
    EXPECT_TRUE(contains(source, "\n            .end\n\n"));
    // $ffd2 lies outside the program, so its label has no line in the source to stand on and is
    // defined as an equate instead.
    EXPECT_EQ(read_file(dir.path / "game.lb"), "zffd2       = $ffd2\n\n");
    EXPECT_FALSE(fs::exists(dir.path / "default.ct"));
}

TEST_F(Driver, AnalysisAnnouncesFourPassesAndIgnoresTheControlFile)
{
    for (const char* option : {"-c", "-d"}) {
        // The text is no valid record, so a run that read it could not finish with exit code 0.
        write_game("this control file is broken\n");
        RunResult run = kavo({option, "game.prg"});
        EXPECT_EQ(run.exit_code, 0) << option << run.err;
        EXPECT_TRUE(contains(run.err, "Pass - 1 - Analyzing.\nPass - 2 - Building default control file.\n"
                                      "Pass - 3 - Building symbol table.\nPass - 4 - Writing code\n"))
            << option << run.err;
        EXPECT_TRUE(fs::exists(dir.path / "game.a")) << option;
        EXPECT_TRUE(fs::exists(dir.path / "game.lb")) << option;
        EXPECT_TRUE(contains(read_file(dir.path / "default.ct"), "end")) << option;
        // The second option must create its own default.ct; a leftover would satisfy the check for
        // it. fs::remove returns false for a file that does not exist, so the backup may be
        // absent.
        fs::remove(dir.path / "default.ct");
        fs::remove(dir.path / "default.ctt");
    }
}

TEST_F(Driver, OptionAReadsTheControlFileAndWritesNoDefault)
{
    write_game();
    RunResult run = kavo({"-a", "game.prg"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir.path / "default.ct"));
    EXPECT_TRUE(
        contains(read_file(dir.path / "game.a"), "db \"HI\"")); // no conversion: $48 $49 stay upper case
    // -a does not hold back an analysis: with -c beside it the default control file is written.
    run = kavo({"-a", "-c", "game.prg"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(fs::exists(dir.path / "default.ct"));
}

TEST_F(Driver, ConsoleOutputPutsSourceThenEquatesOnStandardOutput)
{
    write_game();
    RunResult run = kavo({"-p", "game.prg"});
    EXPECT_EQ(run.exit_code, 0);
    size_t source = run.out.find(";stdout.a\n");
    size_t include = run.out.find("            include stdout.lb\n");
    size_t end = run.out.find("            .end\n");
    size_t equates = run.out.find("zffd2       = $ffd2\n");
    // Only two of the four positions need this check. npos is the largest size_t, so a missing
    // include line or .end line fails the chain of comparisons below.
    ASSERT_NE(source, std::string::npos) << run.out;
    ASSERT_NE(equates, std::string::npos) << run.out;
    EXPECT_LT(source, include);
    EXPECT_LT(include, end);
    EXPECT_LT(end, equates);
    // The pass messages stay on standard error, so redirected standard output holds source and
    // equates without them in between.
    EXPECT_FALSE(contains(run.out, "Pass - "));
    EXPECT_TRUE(contains(run.err, "Pass - 2 - Writing code\n"));
    EXPECT_FALSE(fs::exists(dir.path / "game.a"));
    EXPECT_FALSE(fs::exists(dir.path / "game.lb"));
    EXPECT_FALSE(fs::exists(dir.path / "stdout.a"));
}

TEST_F(Driver, ControlFileProblemsEndTheRunWithExitCode1)
{
    // No game.ct is written, and without an analysis option there is nothing else to take the
    // ranges from, so the run ends before its first pass.
    write_game("");
    RunResult run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(contains(run.err, "\nCan't find control file\n")) << run.err;
    EXPECT_FALSE(contains(run.err, "Pass - "));

    // "zz" is not a known type. The reader counts the error, and the run stops before the symbol
    // table, so none of the output files may appear.
    write_game("$1000 c\n$1006 zz\n$1008 end\n");
    run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(contains(run.err, "Invalid type\n\n1 errors\n")) << run.err;
    EXPECT_FALSE(contains(run.err, "Building symbol table"));
    EXPECT_FALSE(fs::exists(dir.path / "game.a"));
    EXPECT_FALSE(fs::exists(dir.path / "game.lb"));
    EXPECT_FALSE(fs::exists(dir.path / "default.ct"));
}

TEST_F(Driver, SourceThatCannotBeCreatedGivesExitCode4AndTheRunGoesOn)
{
    write_game();
    // A directory under the output's name makes creation fail whatever the user's rights are, so
    // this works for root too, where a read-only file would not.
    fs::create_directory(dir.path / "game.a");
    RunResult run = kavo({"-c", "game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(
        run.err, "Pass - 3 - Building symbol table.\n\nCan't open output file game.a: Is a directory\n"))
        << run.err;
    // The writing pass is skipped, but the symbol table was already built. The equates are
    // therefore still complete, and the failure shows in the exit code at the end.
    EXPECT_FALSE(contains(run.err, "Writing code"));
    EXPECT_EQ(read_file(dir.path / "game.lb"), "zffd2       = $ffd2\n\n");
    EXPECT_TRUE(fs::exists(dir.path / "default.ct"));
}

TEST_F(Driver, SourceThatCannotBeWrittenGivesExitCode4)
{
    // The device belongs to Linux and a few other systems, so elsewhere there is nothing to test
    // with.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    write_game();
    // /dev/full can be opened but refuses writes with "No space left on device". Through the link
    // the source is created without trouble and fails later. Small output can wait in the stream's
    // buffer, so the error may show only when it is flushed or closed.
    fs::create_symlink("/dev/full", dir.path / "game.a");
    RunResult run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't write output file game.a: No space left on device\n")) << run.err;
    EXPECT_EQ(read_file(dir.path / "game.lb"), "zffd2       = $ffd2\n\n");

    // This time standard output itself is the full device, and -p sends the source there instead
    // of through the game.a link.
    run = kavo({"-p", "game.prg"}, "/dev/full");
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't write the source to standard output: No space left on device\n"))
        << run.err;
}

TEST_F(Driver, EquatesThatCannotBeCreatedGoToStandardOutput)
{
    write_game();
    fs::create_directory(dir.path / "game.lb");
    RunResult run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't open equates file game.lb: Is a directory\n"
                                  "The equates go to standard output.\n"))
        << run.err;
    EXPECT_TRUE(contains(run.out, "zffd2       = $ffd2\n\n")) << run.out;
    EXPECT_TRUE(fs::exists(dir.path / "game.a"));

    // A plain return, since a skip would mark the whole test as skipped although its first half
    // has already been checked.
    if (!fs::exists("/dev/full"))
        return;
    // The directory has to go first, as a link cannot be created under a name that exists.
    fs::remove(dir.path / "game.lb");
    fs::create_symlink("/dev/full", dir.path / "game.lb");
    run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't write equates file game.lb: No space left on device\n"))
        << run.err;
}

TEST_F(Driver, DefaultControlFileThatCannotBeWrittenGivesExitCode4)
{
    write_game();
    // The default control file is a by-product of the analysis: failing to write it sets the exit
    // code, but source and equates still follow.
    fs::create_directory(dir.path / "default.ct");
    RunResult run = kavo({"-c", "game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't write control file default.ct: Is a directory\n")) << run.err;
    EXPECT_TRUE(fs::exists(dir.path / "game.a"));
    EXPECT_TRUE(fs::exists(dir.path / "game.lb"));
}

TEST_F(Driver, BundledExampleMatchesItsGoldenSourceAndEquates)
{
    fs::path examples = fs::path(KIT_SOURCE_DIR) / "examples";
    // The example is copied so that the outputs land in the temporary directory and not beside the
    // bundled files.
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(examples / name, dir.path / name);
    RunResult run = kavo({"-ydemo.sym", "demo.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    fs::path golden = fs::path(KIT_SOURCE_DIR) / "tests" / "data" / "example";
    // The whole text is compared, so a deliberate change of layout or header needs new golden
    // files as well.
    EXPECT_EQ(read_file(dir.path / "demo.a"), read_file(golden / "demo.a"));
    EXPECT_EQ(read_file(dir.path / "demo.lb"), read_file(golden / "demo.lb"));
}

TEST_F(Driver, TheStartIsNamedInEverySyntaxButKavos)
{
    // lda #$00 / jmp $1003 at $1000, started at $1000 that nothing refers to, and at $1002 that the jmp does.
    write_file(dir.path / "loop.prg", std::string("\x00\x10\xa9\x00\x4c\x02\x10", 7));
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* symbols; // a symbol file, or ""
        const char* line;    // in the source
    };
    // With -s1002 the start is the jmp itself, whose operand 02 10 is its own address, so one line
    // both carries and uses the name. START at $2000 blocks "start" although the case differs, and
    // $1000 falls back to z1000. A name from the symbol file is preferred to "start".
    const Case cases[] = {
        {"ca65", {"--syntax=ca65"}, "", "\nstart:      lda #$00\n"},
        {"64tass", {"--syntax=64tass"}, "", "\nstart       lda #$00\n"},
        {"acme", {"--syntax=acme"}, "", "\nstart       lda #$00\n"},
        {"referred to", {"--syntax=acme", "-s1002"}, "", "\nstart       jmp start\n"},
        {"the symbol file's name", {"--syntax=ca65"}, "begin = $1000\n", "\nbegin:      lda #$00\n"},
        {"start taken by another address", {"--syntax=64tass"}, "START = $2000\n", "\nz1000       lda #$00\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"-c", "--verify", "loop.prg"};
        // The case's options come after the program, so -s1002 replaces the start that was taken
        // from the load address.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        if (*c.symbols) {
            write_file(dir.path / "loop.sym", c.symbols);
            arguments.push_back("-yloop.sym");
        }
        RunResult run = kavo(arguments);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        std::string source = read_file(dir.path / "loop.a");
        EXPECT_TRUE(contains(source, c.line)) << source;
        // The file has 7 bytes, and 5 remain without the load address.
        EXPECT_TRUE(contains(run.err, "Verified: 5 bytes identical\n")) << run.err;
    }
    // The kavo syntax writes a label only where something refers to it.
    RunResult plain = kavo({"-c", "loop.prg"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_TRUE(contains(read_file(dir.path / "loop.a"), "\n            lda #$00\n"));
    EXPECT_FALSE(contains(read_file(dir.path / "loop.a"), "start"));
}

// lda #<msg / ldx #>msg / jsr $ffd2; lda #>(tab-1) / pha / lda #<(tab-1) / pha; lda #<irq /
// sta $0314 / lda #>irq / sta $0315; rts; msg: "HI", 0; tab: rts; irq: rti.
const std::string pairs_program = std::string("\x00\x10", 2) +
                                  std::string("\xa9\x18\xa2\x10\x20\xd2\xff\xa9\x10\x48\xa9\x1a\x48"
                                              "\xa9\x1c\x8d\x14\x03\xa9\x10\x8d\x15\x03\x60\x48\x49\x00\x60\x40",
                                              29);
// An entry names the instruction loading the low byte first, whichever runs first: $1000 loads $18
// and $1002 loads $10, together $1018. In the second entry the high byte at $1007 is loaded before
// the low one at $100a, giving $101a.
const char pairs_option[] = ".#$1000:$1002,$100a:$1007,$100d:$1012 ; immediate loads of the low and the high byte of "
                            "one address\n";

TEST_F(Driver, AddressPairsAreNamesInTheOtherSyntaxesAndOptionsInTheControlFile)
{
    write_file(dir.path / "pairs.prg", pairs_program);
    for (const char* syntax :
         {"--syntax=ca65", "--syntax=64tass", "--syntax=acme", "--syntax=dasm", "--syntax=xa"}) {
        SCOPED_TRACE(syntax);
        RunResult run = kavo({"-c", "--verify", syntax, "pairs.prg"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_TRUE(contains(run.err, "Verified: 29 bytes identical\n")) << run.err;
        EXPECT_TRUE(contains(read_file(dir.path / "default.ct"), pairs_option)) << read_file(dir.path / "default.ct");
        std::string source = read_file(dir.path / "pairs.a");
        // z101a is tab - 1, the zero that ends msg. The program pushes that value because rts adds
        // one to the address it pulls, so the name belongs to the number loaded and not to tab.
        for (const char* line : {"lda #<z1018\n", "ldx #>z1018\n", "lda #>z101a\n", "lda #<z101a\n", "lda #<z101c\n",
                                 "lda #>z101c\n"})
            EXPECT_TRUE(contains(source, line)) << line << "\n" << source;
        // A byte of one half changed in the program is found.
        std::string changed = pairs_program;
        // Index 2 skips the load address and 3 is the operand of the ldx at $1002, so the high
        // byte of msg turns from $10 into $11. The source has to be written before this change, as
        // --check is to find it different from the program.
        changed[2 + 3] = '\x11';
        write_file(dir.path / "pairs.prg", changed);
        RunResult check = kavo({"-c", "--check", syntax, "pairs.prg"});
        EXPECT_EQ(check.exit_code, 5) << check.err;
        EXPECT_TRUE(contains(check.err, "Verify: 1 bytes differ\n")) << check.err;
        // The next syntax has to start from the unchanged program again.
        write_file(dir.path / "pairs.prg", pairs_program);
    }

    // The pairs of a control file are used; a pair taken out is a number again.
    std::string control = read_file(dir.path / "default.ct");
    // Without -c kavo reads the control file that carries the program's base name, so the default
    // file is stored as pairs.ct.
    write_file(dir.path / "pairs.ct", control);
    ASSERT_EQ(kavo({"--syntax=acme", "--verify", "pairs.prg"}).exit_code, 0);
    EXPECT_TRUE(contains(read_file(dir.path / "pairs.a"), "ldx #>z1018\n"));
    size_t at = control.find(pairs_option);
    // The first pair is dropped and two stay. If the option line were not found, at would be npos
    // and replace would throw, so the test cannot pass on an unedited file.
    control.replace(at, std::strlen(pairs_option), ".#$100a:$1007,$100d:$1012\n");
    write_file(dir.path / "pairs.ct", control);
    RunResult edited = kavo({"--syntax=acme", "--verify", "pairs.prg"});
    ASSERT_EQ(edited.exit_code, 0) << edited.err;
    // The ldx at $1002 has lost its partner and shows its plain byte, while the pair at $100a and
    // $1007 still yields a name.
    EXPECT_TRUE(contains(read_file(dir.path / "pairs.a"), "ldx #$10\n"));
    EXPECT_TRUE(contains(read_file(dir.path / "pairs.a"), "lda #>z101a\n"));

    // The kavo syntax stays as it was: numbers, and -c writes no option line.
    RunResult plain = kavo({"-c", "pairs.prg"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // The earlier runs left option lines in default.ct, so their absence also shows that this run
    // wrote the file anew.
    EXPECT_FALSE(contains(read_file(dir.path / "default.ct"), ".#"));
    EXPECT_TRUE(contains(read_file(dir.path / "pairs.a"), "ldx #$10\n"));
}

TEST_F(Driver, TracedExampleShowsItsCallsTablesAndTexts)
{
    // The inline parameters of every kind, the address in A/Y, the address pairs in front of
    // take_address and SETNAM, the jump table of call_entry and the texts, with the main line code to its end.
    fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / "demo.prg", dir.path / "demo.prg");
    // Neither demo.ct nor demo.sym is copied, so the trace has only the program's bytes to work
    // from.
    RunResult run = kavo({"--trace", "demo.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    fs::path golden = fs::path(KIT_SOURCE_DIR) / "tests" / "data" / "example" / "trace.ct";
    EXPECT_EQ(read_file(dir.path / "default.ct"), read_file(golden));
}

} // namespace
