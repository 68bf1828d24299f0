// --labels against the linker that writes the same format: the label file of
// kavo and ld65's -Ln file of the ca65 rebuild hold the same address and name
// pairs, and an -Ln file given with -y names the disassembly of its program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/driver/label_sets.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class LabelsLd65 : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        if (find_on_path("ca65").empty() || find_on_path("ld65").empty())
            skip_test_binary("ca65 or ld65 missing: install the Debian package cc65");
    }

    RunResult kavo(const std::vector<std::string>& arguments)
    {
        return run_program(KAVO_BINARY, arguments, dir.path.string(), {"SOURCE_DATE_EPOCH=0"});
    }

    RunResult tool(const std::vector<std::string>& arguments)
    {
        return run_program(find_on_path(arguments[0]), {arguments.begin() + 1, arguments.end()},
                           dir.path.string());
    }

    // Assembles source with debug information (without it ld65 knows no labels)
    // and links it with -Ln; returns the label file, and the program in out.
    std::string ld65_labels(const std::string& source, const std::string& config, const std::string& out)
    {
        RunResult assembled = tool({"ca65", "-g", "-o", "rebuilt.o", source});
        EXPECT_EQ(assembled.exit_code, 0) << assembled.err;
        RunResult linked = tool({"ld65", "-C", config, "-o", out, "-Ln", "ld65.lbl", "rebuilt.o"});
        EXPECT_EQ(linked.exit_code, 0) << linked.err;
        return read_file(dir.path / "ld65.lbl");
    }

    TempDir dir;
};

TEST_F(LabelsLd65, SamePairsAsLd65ForTheWrittenAndTheCheckedSource)
{
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
    RunResult written = kavo({"--syntax=ca65", "--labels", "-ydemo.sym", "demo.prg"});
    ASSERT_EQ(written.exit_code, 0) << written.err;
    LabelSet from_writer = read_labels(read_file(dir.path / "demo.vs"));
    RunResult checked = kavo({"--syntax=ca65", "--check", "--labels", "demo.prg"});
    ASSERT_EQ(checked.exit_code, 0) << checked.err;
    LabelSet from_check = read_labels(read_file(dir.path / "demo.vs"));

    // ld65 lists labels only, not names set by "=": the rebuild defines the
    // equates with ":=", which makes them labels, so that it lists them too.
    std::string equates = read_file(dir.path / "demo.lb");
    for (size_t at = equates.find(" = "); at != std::string::npos; at = equates.find(" = ", at))
        equates.replace(at, 3, " := ");
    write_file(dir.path / "demo.lb", equates);
    LabelSet from_ld65 = read_labels(ld65_labels("demo.a", "demo.cfg", "rebuilt.prg"));
    EXPECT_EQ(read_file(dir.path / "rebuilt.prg"), read_file(dir.path / "demo.prg"));
    EXPECT_GT(from_ld65.size(), 40u);
    EXPECT_EQ(from_writer, from_ld65);
    EXPECT_EQ(from_check, from_ld65);
}

TEST_F(LabelsLd65, Ld65LabelFileNamesTheDisassemblyWithItsOwnLabels)
{
    // A program built from source: a loop that prints a message through CHROUT.
    write_file(dir.path / "hello.s", std::string(".word $1000\n"
                                                 ".org $1000\n"
                                                 "CHROUT = $ffd2\n"
                                                 "start:  ldx #0\n"
                                                 "loop:   lda message,x\n"
                                                 "        beq done\n"
                                                 "        jsr CHROUT\n"
                                                 "        inx\n"
                                                 "        bne loop\n"
                                                 "done:   jmp finish\n"
                                                 "finish: rts\n"
                                                 "message: .byte \"HI\", 0\n"));
    write_file(dir.path / "hello.cfg",
               std::string("MEMORY { FILE: start = $0000, size = $10002, file = %O; }\n"
                           "SEGMENTS { CODE: load = FILE, type = rw; }\n"));
    std::string lbl = ld65_labels("hello.s", "hello.cfg", "hello.prg");
    ASSERT_TRUE(contains(lbl, "al 001002 .loop\n")) << lbl;
    write_file(dir.path / "hello.ct", std::string("$1000 c\n$1011 b\n$1014 end\n"));
    RunResult run = kavo({"-yld65.lbl", "--verify", "hello.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "Must be")) << run.err;
    EXPECT_TRUE(contains(run.err, "Verified: 20 bytes identical")) << run.err;
    std::string source = read_file(dir.path / "hello.a");
    for (const char* line :
         {"\nloop        lda message,x\n", "            beq done\n", "            bne loop\n",
          "\ndone        jmp finish\n", "\nfinish      rts", "\nmessage     db "})
        EXPECT_TRUE(contains(source, line)) << line << source;
    EXPECT_FALSE(contains(source, "z10")) << source; // every address of the program by its own name
}

} // namespace
