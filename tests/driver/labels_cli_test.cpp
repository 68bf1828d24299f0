// kavo --labels seen from outside: NAME.vs from the source just written and,
// with --check, from the source as it stands; both agree, read back as a
// symbol file, and are written like every other output file.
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

// Replaces every occurrence of from in the file.
void replace_in_file(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = read_file(file);
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    write_file(file, text);
}

class LabelsCli : public ::testing::Test {
  protected:
    void SetUp() override
    {
        for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
            fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
    }

    RunResult kavo(const std::vector<std::string>& arguments)
    {
        return run_program(KAVO_BINARY, arguments, dir.path.string(), {"SOURCE_DATE_EPOCH=0"});
    }

    std::string labels() { return read_file(dir.path / "demo.vs"); }

    TempDir dir;
};

TEST_F(LabelsCli, EveryLabelAndEquateOfTheWrittenSource)
{
    RunResult run = kavo({"--labels", "-ydemo.sym", "demo.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string text = labels();
    // One line a name: the labels in column 0 of the source and the equates.
    size_t names = 0;
    std::string source = read_file(dir.path / "demo.a");
    for (size_t at = 0; at < source.size(); at = source.find('\n', at) + 1) {
        if (std::isalpha(static_cast<unsigned char>(source[at])))
            ++names;
        if (source.find('\n', at) == std::string::npos)
            break;
    }
    std::string equates = read_file(dir.path / "demo.lb");
    for (char c : equates)
        names += c == '=';
    LabelSet set = read_labels(text);
    EXPECT_EQ(set.size(), names) << text;
    EXPECT_EQ(set.count({0, ""}), 0u) << text; // every line a label line
    for (const char* line : {"al C:c000 .main\n", "al C:c009 .init\n", "al C:d020 .BORDER\n",
                             "al C:00fb .ptr\n", "al C:ffd2 .CHROUT\n", "al C:c094 .zc094\n"})
        EXPECT_TRUE(contains(text, line)) << line << text;
    EXPECT_EQ(text.substr(0, 16), "al C:0000 .z00\na") << "in address order";
}

TEST_F(LabelsCli, CheckNamesTheSameAsTheWritingRunInEverySyntax)
{
    for (const char* syntax : {"--syntax=kavo", "--syntax=ca65", "--syntax=64tass", "--syntax=acme"}) {
        SCOPED_TRACE(syntax);
        RunResult written = kavo({syntax, "--labels", "-ydemo.sym", "demo.prg"});
        ASSERT_EQ(written.exit_code, 0) << written.err;
        LabelSet from_writer = read_labels(labels());
        fs::remove(dir.path / "demo.vs");
        RunResult checked = kavo({syntax, "--check", "--labels", "demo.prg"});
        ASSERT_EQ(checked.exit_code, 0) << checked.err;
        // 64tass takes names without regard to case; they are still spelled as where they are defined.
        EXPECT_EQ(read_labels(labels()), from_writer);
    }
}

TEST_F(LabelsCli, CheckTakesTheNamesAsTheSourceStands)
{
    ASSERT_EQ(kavo({"-ydemo.sym", "demo.prg"}).exit_code, 0);
    replace_in_file(dir.path / "demo.a", "zc094", "print_inline");
    replace_in_file(dir.path / "demo.a", "zfc", "ptr_high");
    replace_in_file(dir.path / "demo.lb", "zfc", "ptr_high");
    write_file(dir.path / "demo.lb", read_file(dir.path / "demo.lb") + "SCREEN = $0400\n");
    RunResult run = kavo({"--check", "--labels", "demo.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "Verified: ")) << run.err;
    std::string text = labels();
    EXPECT_TRUE(contains(text, "al C:c094 .print_inline\n")) << text;
    EXPECT_TRUE(contains(text, "al C:00fc .ptr_high\n")) << text;
    EXPECT_TRUE(contains(text, "al C:0400 .SCREEN\n")) << text;
    EXPECT_FALSE(contains(text, ".zc094")) << text;

    // A source that does not assemble leaves the label file as it was.
    replace_in_file(dir.path / "demo.a", "print_inline", "print inline");
    run = kavo({"--check", "--labels", "demo.prg"});
    EXPECT_EQ(run.exit_code, 5) << run.err;
    EXPECT_TRUE(contains(run.err, "Labels: not written, the source does not assemble\n")) << run.err;
    EXPECT_EQ(labels(), text);
}

TEST_F(LabelsCli, LocalNamesOfXaBlocksAreNamedAsTheSourceWritesThem)
{
    ASSERT_EQ(kavo({"--syntax=xa", "-ydemo.sym", "demo.prg"}).exit_code, 0);
    // Two routines in blocks, each with a local label loop.
    fs::path source = dir.path / "demo.a";
    replace_in_file(source, "zc094       pla", "            .(\n+zc094      pla");
    replace_in_file(source, "            bpl zc0bc\n", "            bpl zc0bc\n            .)\n");
    replace_in_file(source, "zc09c", "loop");
    replace_in_file(source, "zc0b0", "loop");
    replace_in_file(source, "zc0a8       pla", "zc0a8       .(\n            pla");
    replace_in_file(source, "            bpl loop\nzc0bc", "            bpl loop\n            .)\nzc0bc");
    RunResult run = kavo({"--syntax=xa", "--check", "--labels", "demo.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string text = labels();
    EXPECT_TRUE(contains(text, "al C:c094 .zc094\n")) << text;
    EXPECT_TRUE(contains(text, "al C:c09c .loop\nal C:c0a8 .zc0a8\nal C:c0b0 .loop\n")) << text;
}

TEST_F(LabelsCli, LocalNamesOfDasmSubroutinesAreNamedAsTheSourceWritesThem)
{
    ASSERT_EQ(kavo({"--syntax=dasm", "-ydemo.sym", "demo.prg"}).exit_code, 0);
    // Two subroutines, each with a local label .loop, and a label 1$ local to the lines after show.
    fs::path source = dir.path / "demo.a";
    replace_in_file(source, "zc11d       sta ptr", "zc11d       SUBROUTINE\n            sta ptr");
    replace_in_file(source, "zc123", ".loop");
    replace_in_file(source, "show        ldx #$00", "show        SUBROUTINE\n            ldx #$00");
    replace_in_file(source, "zc189", ".loop");
    replace_in_file(source, "zc12d", "1$");
    RunResult run = kavo({"--syntax=dasm", "--check", "--labels", "-ydemo.sym", "demo.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string text = labels();
    EXPECT_TRUE(contains(text, "al C:c123 ..loop\nal C:c12d .1$\n")) << text;
    EXPECT_TRUE(contains(text, "al C:c189 ..loop\n")) << text;
}

TEST_F(LabelsCli, LabelFileReadBackAsSymbolFileGivesTheSameSource)
{
    ASSERT_EQ(kavo({"--labels", "-ydemo.sym", "demo.prg"}).exit_code, 0);
    std::string source = read_file(dir.path / "demo.a");
    std::string equates = read_file(dir.path / "demo.lb");
    fs::rename(dir.path / "demo.vs", dir.path / "names.vs");
    RunResult run = kavo({"-ynames.vs", "demo.prg"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "Must be")) << run.err;
    EXPECT_EQ(read_file(dir.path / "demo.a"), source);
    EXPECT_EQ(read_file(dir.path / "demo.lb"), equates);
}

TEST_F(LabelsCli, WrittenLikeEveryOtherOutput)
{
    // With -p the labels follow the source and the equates on standard output.
    RunResult console = kavo({"-p", "--labels", "-ydemo.sym", "demo.prg"});
    ASSERT_EQ(console.exit_code, 0) << console.err;
    EXPECT_FALSE(fs::exists(dir.path / "demo.vs"));
    EXPECT_TRUE(contains(console.out, "CHROUT      = $ffd2\n\nal C:0000 .z00\n")) << console.out;

    // A label file that is an input of the run is not written over.
    write_file(dir.path / "demo.vs", std::string("al C:c000 .start\n"));
    RunResult refused = kavo({"--labels", "-ydemo.vs", "demo.prg"});
    EXPECT_EQ(refused.exit_code, 4) << refused.err;
    EXPECT_TRUE(contains(refused.err, "\nOutput demo.vs would overwrite an input, not written\n"))
        << refused.err;
    EXPECT_EQ(labels(), "al C:c000 .start\n");
    EXPECT_TRUE(contains(read_file(dir.path / "demo.a"), "\nstart       jmp zc009\n"));

    // Without --labels nothing of the kind is written.
    fs::remove(dir.path / "demo.vs");
    ASSERT_EQ(kavo({"-ydemo.sym", "demo.prg"}).exit_code, 0);
    ASSERT_EQ(kavo({"--check", "demo.prg"}).exit_code, 0);
    EXPECT_FALSE(fs::exists(dir.path / "demo.vs"));
}

} // namespace
