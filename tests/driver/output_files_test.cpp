// kavo's output files seen from outside: an output that would replace an input
// of the run is not written, the default control file keeps its backup or the
// old file, and runs side by side in one folder never leave (or show) half a file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Starts the kavo binary as a separate process in a scratch folder and judges it by its exit code,
// its error text and the files it leaves behind. The tests on refused outputs and on the backup
// feed it the small program in game, whose results can be spelled out by hand. The last test takes
// two large programs from jumps_over_data, runs them one after the other to learn the two valid
// control files, then runs them at the same time and compares whatever a reader thread sees with
// that set.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A program at $1000: lda #$00, jsr $ffd2, rts.
const std::vector<unsigned char> game = {0x00, 0x10, 0xA9, 0x00, 0x20, 0xD2, 0xFF, 0x60};

// A program of count jmp instructions, each over one data byte, so that the
// analysis finds two ranges per jmp; variant changes the data bytes and the load address.
std::vector<unsigned char> jumps_over_data(int count, int variant)
{
    // With variant 0 the first jmp sits at $1000 and goes to $1004, over the byte at $1003. A
    // count of 8000 puts the closing rts at $8D00; load + 4 * count must stay within $FFFF or the
    // targets wrap.
    uint16_t load = uint16_t(0x1000 + variant);
    std::vector<unsigned char> bytes = {uint8_t(load), uint8_t(load >> 8)};
    for (int i = 0; i < count; ++i) {
        uint16_t next = uint16_t(load + 4 * (i + 1));
        // 0x02 and 0x12 are both illegal opcodes, so the skipped byte does not pass for a normal
        // instruction.
        bytes.insert(bytes.end(),
                     {0x4C, uint8_t(next), uint8_t(next >> 8), uint8_t((i + variant) % 3 ? 0x02 : 0x12)});
    }
    bytes.push_back(0x60);
    return bytes;
}

class OutputFiles : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running; with an empty path the names below
    // would resolve against the current directory.
    void SetUp() override { ASSERT_FALSE(dir.path.empty()); }

    RunResult kavo(const std::vector<std::string>& arguments)
    {
        // The fixed epoch keeps a time stamp from making two runs differ, which matters where
        // outputs are compared byte for byte.
        return run_program(KAVO_BINARY, arguments, dir.path, {"SOURCE_DATE_EPOCH=0"});
    }

    TempDir dir;
};

TEST_F(OutputFiles, OutputThatWouldReplaceAnInputIsNotWritten)
{
    struct Case {
        const char* what;
        // The last argument must be the program's file name: the loop below creates that file if
        // arrange has not.
        std::vector<std::string> arguments;
        void (*arrange)(const fs::path& dir);
        const char* refused; // the output named in the message
        const char* input;   // the input that must be left as it was
    };
    // The cases reach the same clash by equal names, by hard and symbolic links and through the
    // backup name, so comparing path strings would not catch them all. The backup case needs an
    // old default.ct in place, as otherwise there is nothing to move to default.ctt.
    const Case cases[] = {
        {"program named like its source", {"-c", "game.a"}, [](const fs::path&) {}, "game.a", "game.a"},
        {"program named like its equates", {"-c", "game.lb"}, [](const fs::path&) {}, "game.lb", "game.lb"},
        {"program named like the default control file",
         {"-d", "default.ct"},
         [](const fs::path&) {},
         "default.ct",
         "default.ct"},
        {"source is a hard link to the program",
         {"-c", "game.prg"},
         [](const fs::path& d) { fs::create_hard_link(d / "game.prg", d / "game.a"); },
         "game.a",
         "game.prg"},
        {"equates are a symbolic link to the program",
         {"-c", "game.prg"},
         [](const fs::path& d) { fs::create_symlink("game.prg", d / "game.lb"); },
         "game.lb",
         "game.prg"},
        {"program opened through a symbolic link, source its file",
         {"-c", "link.prg"},
         [](const fs::path& d) {
             // The link target is relative to the link's own folder. The source name follows
             // link.prg, while link.a shares its data with game.prg, so the clash shows up after
             // the symbolic link is resolved.
             fs::create_symlink("game.prg", d / "link.prg");
             fs::create_hard_link(d / "game.prg", d / "link.a");
         },
         "link.a",
         "game.prg"},
        {"symbol file that is the equates file",
         {"-ygame.lb", "game.prg"},
         [](const fs::path& d) {
             write_file(d / "game.lb", std::string("CHROUT = $FFD2\n"));
             write_file(d / "game.ct", std::string("$1000 c\n$1006 end\n"));
         },
         "game.lb",
         "game.lb"},
        {"control file that is a symbolic link to the source",
         {"game.prg"},
         [](const fs::path& d) {
             write_file(d / "real.ct", std::string("$1000 c\n$1006 end\n"));
             // Both names lead to real.ct, so writing the source through game.a would destroy the
             // control file being read.
             fs::create_symlink("real.ct", d / "game.ct");
             fs::create_symlink("real.ct", d / "game.a");
         },
         "game.a",
         "real.ct"},
        {"default control file's backup is the program",
         {"-c", "default.ctt"},
         [](const fs::path& d) { write_file(d / "default.ct", std::string("old\n")); },
         "default.ctt",
         "default.ctt"},
    };
    for (const Case& c : cases) {
        TempDir run_dir;
        write_file(run_dir.path / "game.prg", game);
        c.arrange(run_dir.path);
        // exists follows symbolic links, so link.prg counts as present and is not written through.
        if (!fs::exists(run_dir.path / c.arguments.back()))
            write_file(run_dir.path / c.arguments.back(), game);
        std::string before = read_file(run_dir.path / c.input);
        RunResult run = run_program(KAVO_BINARY, c.arguments, run_dir.path);
        EXPECT_EQ(run.exit_code, 4) << c.what << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, std::string("\nOutput ") + c.refused +
                                          " would overwrite an input, not written\n"))
            << c.what << "\n"
            << run.err;
        EXPECT_EQ(read_file(run_dir.path / c.input), before) << c.what;
        // The refusal has to be the whole complaint; a failed file operation, such as the backup
        // in a later test, is reported with "Can't".
        EXPECT_FALSE(contains(run.err, "Can't")) << c.what << "\n" << run.err;
    }
}

TEST_F(OutputFiles, OtherOutputsAreStillWritten)
{
    write_file(dir.path / "game.a", game);
    RunResult run = kavo({"-c", "game.a"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(read_file(dir.path / "game.a"), std::string(game.begin(), game.end()));
    EXPECT_EQ(read_file(dir.path / "game.lb"), "zffd2       = $ffd2\n\n");
    // $1006 is $1000 plus the six program bytes, the first address after the rts.
    EXPECT_TRUE(contains(read_file(dir.path / "default.ct"), "$1006,end\n"));
    EXPECT_FALSE(contains(run.err, "Writing code")) << run.err;
}

TEST_F(OutputFiles, BackupThatCannotBeMadeKeepsTheOldDefaultControlFile)
{
    write_file(dir.path / "game.prg", game);
    write_file(dir.path / "default.ct", std::string("$2000 c\n$2003 end\n"));
    // A directory under the backup's name makes the backup fail without relying on file
    // permissions, which would not stop a privileged user.
    fs::create_directory(dir.path / "default.ctt");
    RunResult run = kavo({"-c", "game.prg"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_TRUE(contains(run.err, "\nCan't back up default.ct to default.ctt: Is a directory; default.ct is "
                                  "kept, the new one not written\n"))
        << run.err;
    EXPECT_EQ(read_file(dir.path / "default.ct"), "$2000 c\n$2003 end\n");
    EXPECT_TRUE(fs::is_directory(dir.path / "default.ctt"));
    EXPECT_TRUE(fs::exists(dir.path / "game.a"));
    size_t entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(dir.path))
        ++entries;
    EXPECT_EQ(entries, 5u); // game.prg, game.a, game.lb, default.ct, default.ctt: no temporary file left
}

// Two runs at once in one folder, again and again, while a reader looks at the
// default control file and its backup: each time either holds a whole file.
TEST_F(OutputFiles, RunsSideBySideNeverShowHalfAFile)
{
    const int rounds = 40;
    std::vector<std::string> programs = {"a.prg", "c.prg"};
    std::set<std::string> whole = {""}; // "" stands for a file not there
    for (size_t i = 0; i < programs.size(); ++i) {
        write_file(dir.path / programs[i], jumps_over_data(8000, int(i)));
        RunResult run = kavo({"-c", programs[i]});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        whole.insert(read_file(dir.path / "default.ct"));
    }
    // Three means the empty string and two different control files. Were the two equal, a mix-up
    // of the runs could not be noticed. This is also the last fatal assertion: returning early
    // once the reader thread runs would destroy a joinable thread and end the process.
    ASSERT_EQ(whole.size(), 3u);
    fs::remove(dir.path / "default.ct");
    fs::remove(dir.path / "default.ctt");

    std::atomic<bool> running{true};
    std::atomic<int> looks{0};
    // Filled by the reader alone and looked at after join, so it needs no lock; whole is no longer
    // changed once the thread starts.
    std::vector<std::string> halves;
    std::thread reader([&] {
        while (running) {
            for (const char* name : {"default.ct", "default.ctt"}) {
                std::string text = read_file(dir.path / name);
                if (!whole.count(text) && halves.size() < 3)
                    halves.push_back(std::string(name) + ": " + std::to_string(text.size()) + " bytes");
                ++looks;
            }
        }
    });
    int failed_runs = 0;
    for (int round = 0; round < rounds; ++round) {
        // Written by the other thread, so it may be read after join and not before.
        RunResult first;
        std::thread other([&] { first = kavo({"-c", programs[0]}); });
        RunResult second = kavo({"-c", programs[1]});
        other.join();
        failed_runs += first.exit_code != 0;
        failed_runs += second.exit_code != 0;
        EXPECT_TRUE(whole.count(read_file(dir.path / "default.ct"))) << "round " << round;
        EXPECT_TRUE(whole.count(read_file(dir.path / "default.ctt"))) << "round " << round;
    }
    running = false;
    reader.join();
    EXPECT_EQ(failed_runs, 0);
    // Guards against a pass in which the reader never got to look.
    EXPECT_GT(looks.load(), 0);
    // The message is evaluated on failure alone, so front is not called on an empty vector.
    EXPECT_TRUE(halves.empty()) << halves.front();
}

} // namespace
