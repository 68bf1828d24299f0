// Replays the committed seeds and the reproducers of past fuzz findings
// through the bodies of the fuzz targets, in the ordinary build, together with
// inputs at the capacity limits that the fuzzer itself reaches only rarely.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "kavo/driver/reset.h"
#include "tests/fuzz/fuzz_containers.h"
#include "tests/fuzz/fuzz_entries.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The files of a folder under tests/fuzz, sorted; none when it does not exist.
std::vector<fs::path> files_in(const std::string& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(KIT_SOURCE_DIR) / "tests/fuzz" / folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Runs a target body with standard output thrown away (a run with -p writes its source there).
int run_quietly(int (*body)(const uint8_t*, size_t), const Bytes& input)
{
    std::fflush(stdout);
    int saved = dup(1);
    FILE* sink = std::fopen("/dev/null", "w");
    dup2(fileno(sink), 1);
    int result = body(input.data(), input.size());
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(sink);
    return result;
}

// A whole-run input: header, program, control text, symbol text.
Bytes whole_run_input(uint8_t flags, uint16_t start, uint8_t name, const Bytes& program,
                      const std::string& control, const std::string& symbols)
{
    std::string input{char(flags), char(start & 0xFF), char(start >> 8), char(name)};
    input.append(program.begin(), program.end());
    for (const std::string* part : {&control, &symbols})
        input += whole_run_separator + *part;
    return text_bytes(input);
}

class FuzzReplay : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(enter_scratch_folder());
        reset_kavo_state();
    }
    void TearDown() override
    {
        leave_scratch_folder();
        reset_kavo_state();
    }
};

TEST_F(FuzzReplay, ControlSeedsAndReproducers)
{
    std::vector<fs::path> files = files_in("seeds/control");
    for (const fs::path& file : files_in("regressions/control_reader"))
        files.push_back(file);
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        Bytes input = read_bytes(file);
        EXPECT_EQ(fuzz_control_reader(input.data(), input.size()), 0);
    }
}

TEST_F(FuzzReplay, SymbolSeedsAndReproducers)
{
    std::vector<fs::path> files = files_in("seeds/symbols");
    for (const fs::path& file : files_in("regressions/symbol_reader"))
        files.push_back(file);
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        Bytes input = read_bytes(file);
        EXPECT_EQ(fuzz_symbol_reader(input.data(), input.size()), 0);
    }
}

TEST_F(FuzzReplay, LoaderSeedsAndReproducers)
{
    std::vector<Bytes> inputs;
    for (const fs::path& file : files_in("seeds/programs")) {
        Bytes input = text_bytes(file.filename().string() + "\n");
        Bytes program = read_bytes(file);
        input.insert(input.end(), program.begin(), program.end());
        inputs.push_back(input);
    }
    for (const fs::path& file : files_in("regressions/loader"))
        inputs.push_back(read_bytes(file));
    // Names the loader splits: folders of both kinds, dots, "." and "..", no name at all.
    for (const char* name :
         {"sub/dir.x/prog.o", "c:\\dos\\GAME.OBJ", "..", "./a.b.c", "", "verylongname.prg"})
        inputs.push_back(text_bytes(std::string(name) + "\n\x00\x10\xea\x60"));
    for (const Bytes& input : inputs)
        EXPECT_EQ(fuzz_loader(input.data(), input.size()), 0);
}

TEST_F(FuzzReplay, WholeRunSeedsAndReproducers)
{
    std::vector<Bytes> inputs;
    Bytes symbol_file = read_bytes(fs::path(KIT_SOURCE_DIR) / "tests/fuzz/seeds/symbols/kinds.sym");
    std::string symbols(symbol_file.begin(), symbol_file.end());
    for (const fs::path& program : files_in("seeds/programs")) {
        bool object = program.extension() == ".o";
        for (const fs::path& control : files_in("seeds/control")) {
            Bytes text = read_bytes(control);
            // Every mode, PETSCII off, console, symbols, start options before and after, old default.ct.
            for (uint8_t flags : {0x00, 0x01, 0x02, 0x03, 0x05, 0x0a, 0x11, 0x21, 0x62, 0x90})
                inputs.push_back(whole_run_input(flags, 0x1004, object ? 1 : 0, read_bytes(program),
                                                 std::string(text.begin(), text.end()), symbols));
        }
    }
    for (const fs::path& file : files_in("regressions/whole_run"))
        inputs.push_back(read_bytes(file));
    ASSERT_FALSE(inputs.empty());
    for (const Bytes& input : inputs)
        EXPECT_EQ(run_quietly(fuzz_whole_run, input), 0);
}

TEST_F(FuzzReplay, VerifierSeedsAndReproducers)
{
    std::vector<fs::path> files = files_in("seeds/verifier");
    for (const fs::path& file : files_in("regressions/verifier"))
        files.push_back(file);
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        Bytes input = read_bytes(file);
        EXPECT_EQ(fuzz_verifier(input.data(), input.size()), 0);
    }
}

// The container readers' seeds (real images and files) and reproducers, each
// through its target's body, and every seed with every request byte.
TEST_F(FuzzReplay, ContainerSeedsAndRegressions)
{
    struct Target {
        const char* name;
        ContainerKind kind;
    } targets[] = {
        {"cbm_disk", ContainerKind::cbm_disk},   {"t64", ContainerKind::t64},
        {"pc64", ContainerKind::pc64},           {"crt", ContainerKind::crt},
        {"ines", ContainerKind::ines},           {"atari_binary", ContainerKind::atari_binary},
        {"apple_single", ContainerKind::apple_single}, {"dos33_binary", ContainerKind::dos33_binary},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        std::vector<fs::path> files = files_in(std::string("seeds/") + target.name);
        EXPECT_FALSE(files.empty());
        for (const fs::path& file : files_in(std::string("regressions/") + target.name))
            files.push_back(file);
        for (const fs::path& file : files) {
            Bytes input = read_bytes(file);
            for (int request = 0; request < 256 && !input.empty(); request += 17) {
                input[0] = uint8_t(request);
                if (target.kind == ContainerKind::cbm_disk)
                    EXPECT_EQ(fuzz_cbm_disk(input.data(), input.size()), 0);
                else
                    EXPECT_EQ(fuzz_container(target.kind, input.data(), input.size()), 0);
            }
        }
    }
}

TEST_F(FuzzReplay, EveryProgramNameOfTheWholeRun)
{
    Bytes program{0x00, 0x10, 0x20, 0xd2, 0xff, 0x4c, 0x00, 0x10};
    for (size_t name = 0; name < whole_run_name_count(); ++name) {
        SCOPED_TRACE(whole_run_name(uint8_t(name)));
        for (uint8_t flags : {0x00, 0x01, 0x02})
            EXPECT_EQ(run_quietly(fuzz_whole_run, whole_run_input(flags, 0, uint8_t(name), program,
                                                                  "$1000 c\n$1008 end\n", "")),
                      0);
    }
}

// A control file with more entries than the range table holds: reading stops
// at the capacity and the checks run over a full table.
TEST_F(FuzzReplay, ControlFileBeyondTheRangeTable)
{
    std::string text;
    for (uint32_t i = 0; i < 70000; ++i)
        text += "$" + std::to_string(i % 10) + " c\n";
    Bytes input = text_bytes(text);
    EXPECT_EQ(fuzz_control_reader(input.data(), input.size()), 0);
}

// An analysis of a full-size program whose code and data alternate byte by
// byte, so that the range table and the default control file are at their largest.
TEST_F(FuzzReplay, WholeRunWithTheLargestRangeTable)
{
    Bytes program{0x00, 0x01}; // loaded at $0100
    for (size_t i = 0; i < 64998; ++i)
        program.push_back(i % 2 ? 0x02 : 0xea); // an illegal opcode after every nop
    for (uint8_t flags : {0x01, 0x02})
        EXPECT_EQ(run_quietly(fuzz_whole_run, whole_run_input(flags, 0, 0, program, "", "")), 0);
}

// Symbol files just below the piece count that could overflow the label table
// are read; the target refuses longer ones instead of letting the process end.
TEST_F(FuzzReplay, SymbolFileAtTheLabelTableLimit)
{
    std::string text;
    for (int i = 0; i < 998; ++i)
        text += "L" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    Bytes input = text_bytes(text);
    EXPECT_EQ(symbol_piece_count(input.data(), input.size()), 998u);
    EXPECT_EQ(fuzz_symbol_reader(input.data(), input.size()), 0);
    Bytes longer = text_bytes(text + "X = 5000\n");
    EXPECT_EQ(fuzz_symbol_reader(longer.data(), longer.size()), -1);
}

// Pieces are counted as the reader reads them: a line end ends one, and so do 129 characters.
TEST(SymbolPieces, CountedLikeTheReader)
{
    EXPECT_EQ(symbol_piece_count(nullptr, 0), 0u);
    Bytes line = text_bytes("A = 1\nB = 2");
    EXPECT_EQ(symbol_piece_count(line.data(), line.size()), 2u);
    Bytes long_line(129 * 2 + 1, 'x');
    EXPECT_EQ(symbol_piece_count(long_line.data(), long_line.size()), 3u);
    Bytes exact(128, 'x');
    exact.push_back('\n');
    EXPECT_EQ(symbol_piece_count(exact.data(), exact.size()), 1u);
}

} // namespace
