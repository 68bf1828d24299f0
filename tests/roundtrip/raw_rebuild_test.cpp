// Raw dumps (--load) rebuilt in every syntax that has a rebuild command: the
// ";Rebuild:" line of the source run as it stands, and what it writes compared
// with the dump byte for byte; --verify and --check agree with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/roundtrip/programs.h"
#include "tests/roundtrip/rebuild.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The bundled example's bytes without their load address.
std::string example_dump()
{
    return read_file((fs::path(KIT_SOURCE_DIR) / "examples" / "demo.prg").string()).substr(2);
}

struct RawCase {
    const char* name;
    const char* file;      // the dump's name; the rebuilt file keeps its extension
    std::string (*bytes)();
    std::vector<std::string> arguments;
    const char* rebuilt; // the file that the ;Rebuild: line writes
    size_t text_at;      // a letter of a text in the dump
};

const RawCase raw_cases[] = {
    {"rom", "basic.rom", programs::rom_image, {"--load=e000", "-c"}, "basic.rebuilt.rom", 0x21},
    {"traced", "hello.bin", example_dump, {"--load=c000", "--trace", "-sc000"}, "hello.rebuilt.bin", 0x18},
    {"no_extension", "dump", example_dump, {"--load=$c000", "-d"}, "dump.rebuilt.bin", 0x18},
};

// The text after ";Rebuild: " in the source, "" when it has none.
std::string rebuild_line(const std::string& source)
{
    size_t at = source.find(";Rebuild: ");
    if (at == std::string::npos)
        return "";
    size_t start = at + 10;
    return source.substr(start, source.find('\n', start) - start);
}

class RawRebuild : public ::testing::TestWithParam<const char*> {
  protected:
    RunResult kavo(std::vector<std::string> arguments)
    {
        return run_program(KAVO_BINARY, arguments, dir.path.string(), {"SOURCE_DATE_EPOCH=0"});
    }

    TempDir dir;
};

TEST_P(RawRebuild, TheHeadersCommandWritesTheDumpAndVerifyAgrees)
{
    std::string syntax = GetParam();
    if (!rebuild::have_tools(syntax))
        GTEST_SKIP() << syntax << " missing: install the Debian package " << rebuild::package_of(syntax);
    for (const RawCase& c : raw_cases) {
        SCOPED_TRACE(c.name);
        std::string dump = c.bytes();
        ASSERT_TRUE(write_file(dir.file(c.file), dump));
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--syntax=" + syntax);
        arguments.push_back("--verify");
        arguments.push_back(c.file);
        RunResult run = kavo(arguments);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.err.find("Verified: " + std::to_string(dump.size()) + " bytes identical\n"),
                  std::string::npos)
            << run.err;

        std::string base = fs::path(c.file).stem().string();
        std::string command = rebuild_line(read_file(dir.file(base + ".a")));
        ASSERT_NE(command.find(c.rebuilt), std::string::npos) << command;
        RunResult rebuilt = run_program("/bin/sh", {"-c", command}, dir.path.string());
        ASSERT_EQ(rebuilt.exit_code, 0) << command << "\n" << rebuilt.out << rebuilt.err;
        std::string written = read_file(dir.file(c.rebuilt));
        EXPECT_EQ(written.size(), dump.size()) << command;
        EXPECT_TRUE(written == dump) << command;

        // A letter of the dump changed: --check finds the one byte, as the rebuild would.
        std::string changed = dump;
        changed[c.text_at] = char(changed[c.text_at] + 1);
        ASSERT_TRUE(write_file(dir.file(c.file), changed));
        std::vector<std::string> check = c.arguments;
        check.insert(check.end(), {"--check", "--syntax=" + syntax, c.file});
        RunResult checked = kavo(check);
        EXPECT_EQ(checked.exit_code, 5) << checked.err;
        EXPECT_NE(checked.err.find("Verify: 1 bytes differ\n"), std::string::npos) << checked.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, RawRebuild, ::testing::ValuesIn(rebuild::syntax_names),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "64tass" ? std::string("tass64")
                                                                        : std::string(info.param);
                         });

} // namespace
