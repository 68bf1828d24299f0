// The bounds of what --check reads: devices, FIFOs, folders, files and lines
// too large, includes too deep or in a cycle, repeats and memory beyond their
// limits. Each ends the run at once with exit code 5 and a message that names
// the file and line (the test's time-out guards against a run that hangs).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "verify_support.h"

namespace {

namespace fs = std::filesystem;

// A source that passes a bound: how it is made from the one kavo wrote, and the message.
struct BoundCase {
    const char* name;
    const char* syntax;
    std::function<void(const TempDir& dir, std::string& source)> edit; // changes demo.a or adds files
    const char* message; // the last message before the verdict
};

// The name of a case in the test's messages.
void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

// The source with its first include line (kavo's include of demo.lb) made to include name.
void include_instead(std::string& source, const std::string& name)
{
    for (const char* line : {"include demo.lb", ".include \"demo.lb\""}) {
        size_t at = source.find(line);
        if (at != std::string::npos) {
            bool quoted = line[0] == '.';
            source.replace(at, std::string(line).size(),
                           quoted ? ".include \"" + name + "\"" : "include " + name);
            return;
        }
    }
    ADD_FAILURE() << "no include line in the source";
}

// The ca65 source with lines put after its origin line.
void after_origin(std::string& source, const std::string& lines)
{
    size_t at = source.find(".org $c000\n");
    ASSERT_NE(at, std::string::npos);
    source.insert(at + std::string(".org $c000\n").size(), lines);
}

const BoundCase bound_cases[] = {
    {"device", "kavo", [](const TempDir&, std::string& s) { include_instead(s, "/dev/zero"); },
     "demo.a:6: /dev/zero is not a regular file (a device, FIFO or socket)"},
    {"fifo", "kavo",
     [](const TempDir& dir, std::string& s) {
         ASSERT_EQ(mkfifo(dir.file("pipe.lb").c_str(), 0600), 0);
         include_instead(s, "pipe.lb");
     },
     "demo.a:6: pipe.lb is not a regular file (a device, FIFO or socket)"},
    {"folder", "kavo",
     [](const TempDir& dir, std::string& s) {
         fs::create_directory(dir.path / "folder.lb");
         include_instead(s, "folder.lb");
     },
     "demo.a:6: folder.lb is a folder, not a source file"},
    {"line of 100 MB", "kavo",
     [](const TempDir& dir, std::string& s) {
         // A sparse file: one line of an instruction and 100 MB of zero bytes.
         dir.write_text("huge.lb", "            nop ");
         ASSERT_EQ(truncate(dir.file("huge.lb").c_str(), 100 << 20), 0);
         include_instead(s, "huge.lb");
     },
     "demo.a:6: huge.lb is larger than 64 MiB"},
    {"line of 2 MiB", "kavo",
     [](const TempDir& dir, std::string& s) {
         dir.write_text("long.lb", "x = 1\ny = " + std::string(2 << 20, '1') + "\n");
         include_instead(s, "long.lb");
     },
     "long.lb:2: a line longer than 1 MiB"},
    {"deep nesting", "kavo",
     [](const TempDir& dir, std::string& s) {
         for (int i = 1; i <= 20; ++i)
             dir.write_text("n" + std::to_string(i) + ".lb", "            include n" + std::to_string(i + 1) + ".lb\n");
         dir.write_text("n21.lb", "");
         include_instead(s, "n1.lb");
     },
     "n16.lb:1: including n17.lb nests more than 16 files deep"},
    {"self include", "kavo", [](const TempDir&, std::string& s) { include_instead(s, "demo.a"); },
     "demo.a:6: demo.a includes itself"},
    {"self include by another name", "kavo", [](const TempDir&, std::string& s) { include_instead(s, "./demo.a"); },
     "demo.a:6: demo.a includes itself"},
    {"cycle", "kavo",
     [](const TempDir& dir, std::string& s) {
         dir.write_text("a.lb", "            include b.lb\n");
         dir.write_text("b.lb", "\n            include c.lb\n");
         dir.write_text("c.lb", "            include a.lb\n");
         include_instead(s, "a.lb");
     },
     "c.lb:1: a.lb includes itself through b.lb, c.lb"},
    {"too many files", "kavo",
     [](const TempDir& dir, std::string& s) {
         std::string includes;
         for (int i = 0; i < 4100; ++i) {
             std::string name = "f" + std::to_string(i) + ".lb";
             dir.write_text(name, "");
             includes += "            include " + name + "\n";
         }
         dir.write_text("many.lb", includes);
         include_instead(s, "many.lb");
     },
     "many.lb:4095: f4094.lb would be the 4097th file of the assembly"},
    {"ca65 device", "ca65", [](const TempDir&, std::string& s) { include_instead(s, "/dev/zero"); },
     "demo.a:9: /dev/zero is not a regular file (a device, FIFO or socket)"},
    {"huge repeat count", "ca65",
     [](const TempDir&, std::string& s) { after_origin(s, "        .repeat 1000000000\n        nop\n        .endrepeat\n"); },
     "demo.a:9: count out of range"},
    {"nested repeats", "ca65",
     [](const TempDir&, std::string& s) {
         after_origin(s, "        .repeat 65536\n        .repeat 65536\n        .repeat 65536\n        nop\n"
                         "        .endrepeat\n        .endrepeat\n        .endrepeat\n");
     },
     // The inner repeats would read 65536 * 65536 rounds of their bodies: the first of them is refused.
     "demo.a:10: the assembly reads more than 16 million lines (repeats and passes counted)"},
    {"long lines repeated", "ca65",
     [](const TempDir&, std::string& s) {
         after_origin(s, "        .repeat 65536\n        .repeat 100\n        ; " + std::string(1000, '-') +
                             "\n        .endrepeat\n        .endrepeat\n");
     },
     "demo.a:10: the assembly reads more than 1 GiB of text (repeats and passes counted)"},
    {"memory", "ca65",
     [](const TempDir&, std::string& s) {
         // Each round places 56 KiB again from the same address.
         after_origin(s, "        .repeat 10000\n        .org $1000\n        .res $e000\n        .endrepeat\n");
     },
     "demo.a:10: the assembly needs more than 256 MiB of memory"},
};

class Bounds : public testing::TestWithParam<BoundCase> {
  protected:
    RunResult kavo(const std::vector<std::string>& arguments)
    {
        return run_program(KAVO_BINARY, arguments, dir.path.string(), {"SOURCE_DATE_EPOCH=0"},
                           dir.file("stdout.txt"));
    }

    TempDir dir;
};

TEST_P(Bounds, EndsAtOnceWithItsMessage)
{
    const BoundCase& c = GetParam();
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
    std::string syntax = std::string("--syntax=") + c.syntax;
    RunResult written = kavo({syntax, "-ydemo.sym", "demo.prg"});
    ASSERT_EQ(written.exit_code, 0) << written.err;
    std::string source = read_file(dir.file("demo.a"));
    c.edit(dir, source);
    ASSERT_TRUE(write_file(dir.file("demo.a"), source));

    RunResult checked = kavo({syntax, "--check", "-ydemo.sym", "demo.prg"});
    EXPECT_EQ(checked.exit_code, 5);
    std::string verdict = "\nVerify: the source does not assemble (";
    size_t end = checked.err.find(verdict);
    ASSERT_NE(end, std::string::npos) << checked.err.substr(0, 2000);
    size_t start = checked.err.rfind('\n', end - 1) + 1;
    EXPECT_EQ(checked.err.substr(start, end - start), c.message);
}

INSTANTIATE_TEST_SUITE_P(Sources, Bounds, testing::ValuesIn(bound_cases),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The source itself is refused as its includes are: a FIFO that nobody writes does not hold the run.
TEST_F(Bounds, SourceThatIsAFifo)
{
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(fs::path(KIT_SOURCE_DIR) / "examples" / name, dir.path / name);
    ASSERT_EQ(mkfifo(dir.file("demo.a").c_str(), 0600), 0);
    RunResult checked = kavo({"--check", "-ydemo.sym", "demo.prg"});
    EXPECT_EQ(checked.exit_code, 5);
    EXPECT_NE(checked.err.find("\ndemo.a is not a regular file (a device, FIFO or socket)\n"), std::string::npos)
        << checked.err;
}

} // namespace
