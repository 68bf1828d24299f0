// The kavo command line seen from outside: the binary is run in a fresh
// directory and its standard output, standard error and exit code checked.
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

using Bytes = std::vector<unsigned char>;

const char usage_text[] =
    "\nUsage:    KAVO [-options] <file.ext> [-options]\n"
    "\nPurpose:  Reverse assembler for the 6502 microprocessor. Preliminary v 0.00"
    "\n          See documentation for details on usage.\n"
    "\n          -a          - No ASCII to PETSCII conversion"
    "\nOptions:  -$hexnum    - specify start (sys) address"
    "\n          -p          - output to console"
    "\n          -yname      - Specify symbol filename."
    "\n          -d          - Analyze: Assume all data and look for code"
    "\n          -c          - Analyze: Assume all code and look for data\n";

struct KavoRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class KavoCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavo-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    void write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void write_text(const std::string& name, const std::string& text)
    {
        write(name, Bytes(text.begin(), text.end()));
    }

    // Runs kavo with the arguments in the test's directory.
    KavoRun kavo(const std::vector<std::string>& arguments)
    {
        KavoRun run;
        std::filesystem::path out_path = dir / ".stdout";
        std::filesystem::path err_path = dir / ".stderr";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0 || !std::freopen(out_path.c_str(), "w", stdout) ||
                !std::freopen(err_path.c_str(), "w", stderr))
                _exit(127);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(KAVO_BINARY));
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(KAVO_BINARY, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = read_file(out_path);
        run.err = read_file(err_path);
        std::filesystem::remove(out_path);
        std::filesystem::remove(err_path);
        return run;
    }

    // A small program at $1000 (lda #$00, jsr $ffd2, rts) with a control file.
    void write_game()
    {
        write("game.prg", {0x00, 0x10, 0xA9, 0x00, 0x20, 0xD2, 0xFF, 0x60});
        write_text("game.ct", "$1000 c\n$1006 end\n");
    }

    std::filesystem::path dir;
};

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST_F(KavoCli, UsageTextOnStandardErrorWithExitCode1)
{
    write_game();
    const std::vector<std::string> cases[] = {
        {}, {"-C", "game.prg"}, {"game.prg", "-x"}, {"-c"}, {"-a", "-p"}, {"/q", "game.prg"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        KavoRun run = kavo(arguments);
        EXPECT_EQ(run.exit_code, 1) << arguments.size();
        EXPECT_EQ(run.err, usage_text) << arguments.size();
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(KavoCli, ProgramLineWithBaseNameLoadRangeAndStart)
{
    write_game();
    KavoRun run = kavo({"game.prg"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1000\n\n"))
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "game.a"));
}

TEST_F(KavoCli, OptionsAreTakenInOrderAroundTheFileName)
{
    write_game();
    write("prog.o", {0x03, 0x00, 0xA9, 0x00, 0x60});
    write_text("prog.ct", "$0000 c\n$0003 end\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* program_line;
    };
    const Case cases[] = {
        {{"-$1003", "game.prg"}, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1003\n\n"},
        {{"game.prg", "-s1002"}, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1002\n\n"},
        {{"-$", "game.prg"}, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1000\n\n"},
        {{"-$0002", "prog.o"}, "\nProgram: \"prog\"     Load:  $0000-$0003  Start: $0000\n\n"},
        {{"prog.o", "-$0002"}, "\nProgram: \"prog\"     Load:  $0000-$0003  Start: $0002\n\n"},
        {{"-", "/", "game.prg", "-"}, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1000\n\n"},
    };
    for (const Case& c : cases) {
        KavoRun run = kavo(c.arguments);
        EXPECT_TRUE(starts_with(run.err, c.program_line)) << c.arguments[0] << "\n" << run.err;
        EXPECT_EQ(run.exit_code, 0) << c.arguments[0] << "\n" << run.err;
    }
}

TEST_F(KavoCli, PathsWithDirectoriesAndTheSlashRule)
{
    write_game();
    std::filesystem::create_directory(dir / "my.dir");
    write("my.dir/prog.prg", {0x00, 0x10, 0xA9, 0x00, 0x20, 0xD2, 0xFF, 0x60});
    write_text("prog.ct", "$1000 c\n$1006 end\n");

    KavoRun absolute = kavo({(dir / "game.prg").string(), "/a"});
    EXPECT_TRUE(starts_with(absolute.err, "\nProgram: \"game\"     Load:  $1000-$1006  Start: $1000\n\n"))
        << absolute.err;
    EXPECT_EQ(absolute.exit_code, 0);

    KavoRun nested = kavo({"my.dir/prog.prg"});
    EXPECT_TRUE(starts_with(nested.err, "\nProgram: \"prog\"     Load:  $1000-$1006  Start: $1000\n\n"))
        << nested.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "prog.a")); // written beside, not into my.dir
    EXPECT_FALSE(std::filesystem::exists(dir / "my.dir" / "prog.a"));
}

TEST_F(KavoCli, ConsoleOptionPutsTheSourceOnStandardOutput)
{
    write_game();
    KavoRun run = kavo({"game.prg", "/p"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out, "");
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \"game\""));
    EXPECT_EQ(run.err.find("Can't open source file"), std::string::npos);
}

TEST_F(KavoCli, ProgramFileProblems)
{
    write("empty.prg", {0x00, 0x10});
    Bytes wrap(2 + 0x101, 0xEA);
    wrap[0] = 0x00;
    wrap[1] = 0xFF;
    write("wrap.prg", wrap);
    struct Case {
        const char* name;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {"missing.prg", 2, "\nCan't open source file: missing.prg\n"},
        {"empty.prg", 3, "\nSorry, I can't handle a file 0 byte(s) long.\n"},
        {"wrap.prg", 3, "\nSorry, a program of 257 byte(s) loaded at $ff00 would run past $ffff.\n"},
    };
    for (const Case& c : cases) {
        KavoRun run = kavo({"-c", c.name});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(run.err, c.message) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

TEST_F(KavoCli, ProgramEndingAtFFFFIsAccepted)
{
    Bytes top(2 + 0x100, 0xEA);
    top[0] = 0x00;
    top[1] = 0xFF;
    top.back() = 0x60;
    write("top.prg", top);
    KavoRun run = kavo({"-c", "top.prg"});
    EXPECT_TRUE(starts_with(run.err, "\nProgram: \"top\"     Load:  $ff00-$0000  Start: $ff00\n\n"))
        << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST_F(KavoCli, SymbolFileMessagesAndTheRunGoesOn)
{
    write_game();
    write_text("a.sym", "CHROUT = $FFD2\nTEMP = COUNT\n");
    write_text("b.sym", "PRINT = $ffd2\n");
    KavoRun run = kavo({"-ynone.sym", "-ya.sym", "game.prg", "-yb.sym"});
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
    for (int i = 0; i < 1000; ++i)
        names += "N" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    write_text("many.sym", names);
    KavoRun run = kavo({"-ymany.sym", "game.prg"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "\nLabel table overflow.\n");
    EXPECT_EQ(run.err.find("Program:"), std::string::npos);

    names.erase(names.rfind("N999"));
    write_text("many.sym", names);
    KavoRun full = kavo({"-ymany.sym", "game.prg"});
    EXPECT_EQ(full.out.find("overflow"), std::string::npos);
    EXPECT_TRUE(starts_with(full.err, "\nProgram: \"game\"")) << full.err;
}

} // namespace
