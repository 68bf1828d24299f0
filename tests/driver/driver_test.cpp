// Whole kavo runs in a fresh directory: the passes announced, what goes to
// which stream, the files written, the exit codes (4 when an output could not
// be written), and the bundled example against its golden source and equates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct KavoRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The header's date line for SOURCE_DATE_EPOCH=0.
const char epoch_date_line[] = ";Disassembled Thursday 01Jan70 at 00:00\n";

// A program at $1000: lda #$00, jsr $ffd2, rts, then the text "hi".
const std::string game_program = std::string("\x00\x10\xa9\x00\x20\xd2\xff\x60\x48\x49", 10);
const char game_control[] = "$1000 c\n$1006 s\n$1008 end\n";

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kavo-driver-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Runs kavo in the test's directory with SOURCE_DATE_EPOCH=0; stdout goes to out_path when given.
    KavoRun kavo(const std::vector<std::string>& arguments, const std::string& out_path = "")
    {
        KavoRun run;
        fs::path out_file = out_path.empty() ? dir / ".stdout" : fs::path(out_path);
        fs::path err_file = dir / ".stderr";
        pid_t pid = fork();
        if (pid == 0) {
            setenv("SOURCE_DATE_EPOCH", "0", 1);
            if (chdir(dir.c_str()) != 0 || !std::freopen(out_file.c_str(), "w", stdout) ||
                !std::freopen(err_file.c_str(), "w", stderr))
                _exit(127);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(KAVO_BINARY));
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KAVO_BINARY, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (out_path.empty()) {
            run.out = read_file(out_file);
            fs::remove(out_file);
        }
        run.err = read_file(err_file);
        fs::remove(err_file);
        return run;
    }

    void write_game(const std::string& control = game_control)
    {
        write_file(dir / "game.prg", game_program);
        if (!control.empty())
            write_file(dir / "game.ct", control);
    }

    fs::path dir;
};

TEST_F(Driver, ControlFileRunAnnouncesTwoPasses)
{
    write_game();
    KavoRun run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "\nProgram: \"game\"     Load:  $1000-$1008  Start: $1000\n\n"
                       "Pass - 1 - Building symbol table.\nPass - 2 - Writing code\n");
    std::string source = read_file(dir / "game.a");
    EXPECT_TRUE(contains(source, ";game.a\n")) << source;
    EXPECT_TRUE(contains(source, epoch_date_line)) << source;
    EXPECT_TRUE(contains(source, "            include game.lb\n\n"));
    EXPECT_TRUE(contains(source, "            jsr zffd2\n            rts \n\n\n            db \"hi\"\n\n"));
    EXPECT_TRUE(contains(source, "\n            .end\n\n"));
    EXPECT_EQ(read_file(dir / "game.lb"), "zffd2       = $ffd2\n\n");
    EXPECT_FALSE(fs::exists(dir / "default.ct"));
}

TEST_F(Driver, AnalysisAnnouncesFourPassesAndIgnoresTheControlFile)
{
    for (const char* option : {"-c", "-d"}) {
        write_game("this control file is broken\n");
        KavoRun run = kavo({option, "game.prg"});
        EXPECT_EQ(run.exit_code, 0) << option << run.err;
        EXPECT_TRUE(contains(run.err, "Pass - 1 - Analyzing.\nPass - 2 - Building default control file.\n"
                                      "Pass - 3 - Building symbol table.\nPass - 4 - Writing code\n"))
            << option << run.err;
        EXPECT_TRUE(fs::exists(dir / "game.a")) << option;
        EXPECT_TRUE(fs::exists(dir / "game.lb")) << option;
        EXPECT_TRUE(contains(read_file(dir / "default.ct"), "end")) << option;
        fs::remove(dir / "default.ct");
        fs::remove(dir / "default.ctt");
    }
}

TEST_F(Driver, OptionAReadsTheControlFileAndWritesNoDefault)
{
    write_game();
    KavoRun run = kavo({"-a", "game.prg"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(fs::exists(dir / "default.ct"));
    EXPECT_TRUE(contains(read_file(dir / "game.a"), "db \"HI\"")); // no conversion: $48 $49 stay upper case
    run = kavo({"-a", "-c", "game.prg"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(fs::exists(dir / "default.ct"));
}

TEST_F(Driver, ConsoleOutputPutsSourceThenEquatesOnStandardOutput)
{
    write_game();
    KavoRun run = kavo({"-p", "game.prg"});
    EXPECT_EQ(run.exit_code, 0);
    size_t source = run.out.find(";stdout.a\n");
    size_t include = run.out.find("            include stdout.lb\n");
    size_t end = run.out.find("            .end\n");
    size_t equates = run.out.find("zffd2       = $ffd2\n");
    ASSERT_NE(source, std::string::npos) << run.out;
    ASSERT_NE(equates, std::string::npos) << run.out;
    EXPECT_LT(source, include);
    EXPECT_LT(include, end);
    EXPECT_LT(end, equates);
    EXPECT_FALSE(contains(run.out, "Pass - "));
    EXPECT_TRUE(contains(run.err, "Pass - 2 - Writing code\n"));
    EXPECT_FALSE(fs::exists(dir / "game.a"));
    EXPECT_FALSE(fs::exists(dir / "game.lb"));
    EXPECT_FALSE(fs::exists(dir / "stdout.a"));
}

TEST_F(Driver, ControlFileProblemsEndTheRunWithExitCode1)
{
    write_game("");
    KavoRun run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(contains(run.err, "\nCan't find control file\n")) << run.err;
    EXPECT_FALSE(contains(run.err, "Pass - "));

    write_game("$1000 c\n$1006 zz\n$1008 end\n");
    run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(contains(run.err, "Invalid type\n\n1 errors\n")) << run.err;
    EXPECT_FALSE(contains(run.err, "Building symbol table"));
    EXPECT_FALSE(fs::exists(dir / "game.a"));
    EXPECT_FALSE(fs::exists(dir / "game.lb"));
    EXPECT_FALSE(fs::exists(dir / "default.ct"));
}

TEST_F(Driver, SourceThatCannotBeCreatedGivesExitCode4AndTheRunGoesOn)
{
    write_game();
    fs::create_directory(dir / "game.a");
    KavoRun run = kavo({"-c", "game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "Pass - 3 - Building symbol table.\n\nCan't open output file.\n")) << run.err;
    EXPECT_FALSE(contains(run.err, "Writing code"));
    EXPECT_EQ(read_file(dir / "game.lb"), "zffd2       = $ffd2\n\n");
    EXPECT_TRUE(fs::exists(dir / "default.ct"));
}

TEST_F(Driver, SourceThatCannotBeWrittenGivesExitCode4)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    write_game();
    fs::create_symlink("/dev/full", dir / "game.a");
    KavoRun run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't write output file.\n")) << run.err;
    EXPECT_EQ(read_file(dir / "game.lb"), "zffd2       = $ffd2\n\n");

    run = kavo({"-p", "game.prg"}, "/dev/full");
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't write output file.\n")) << run.err;
}

TEST_F(Driver, EquatesThatCannotBeCreatedGoToStandardOutput)
{
    write_game();
    fs::create_directory(dir / "game.lb");
    KavoRun run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "the equates go to standard output")) << run.err;
    EXPECT_TRUE(contains(run.out, "zffd2       = $ffd2\n\n")) << run.out;
    EXPECT_TRUE(fs::exists(dir / "game.a"));

    if (!fs::exists("/dev/full"))
        return;
    fs::remove(dir / "game.lb");
    fs::create_symlink("/dev/full", dir / "game.lb");
    run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't write equates file game.lb.\n")) << run.err;
}

TEST_F(Driver, DefaultControlFileThatCannotBeWrittenGivesExitCode4)
{
    write_game();
    // A directory that cannot be moved aside over the non-empty backup directory.
    fs::create_directory(dir / "default.ct");
    fs::create_directories(dir / "default.ctt" / "full");
    KavoRun run = kavo({"-c", "game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't write control file.\n")) << run.err;
    EXPECT_TRUE(fs::exists(dir / "game.a"));
    EXPECT_TRUE(fs::exists(dir / "game.lb"));
}

TEST_F(Driver, BundledExampleMatchesItsGoldenSourceAndEquates)
{
    fs::path examples = fs::path(KIT_SOURCE_DIR) / "examples";
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(examples / name, dir / name);
    KavoRun run = kavo({"-ydemo.sym", "demo.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    fs::path golden = fs::path(KIT_SOURCE_DIR) / "tests" / "data" / "example";
    EXPECT_EQ(read_file(dir / "demo.a"), read_file(golden / "demo.a"));
    EXPECT_EQ(read_file(dir / "demo.lb"), read_file(golden / "demo.lb"));
}

} // namespace
