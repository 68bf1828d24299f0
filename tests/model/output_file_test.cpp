// Output files through a temporary file and a rename: nothing under the name
// until the file is complete, links and devices, the backup, the refusal of a
// name that leads to an input, and the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kavo/model/output_file.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Exercises the life of an output file in a fresh directory: opening creates a temporary file
// beside the target, the test writes to its stream, and closing renames it over the target,
// optionally after moving the old file to a backup name. Discarding drops the temporary file
// instead. Failures are left in the file's state and turned into messages by
// report_output_failure. The noted inputs are shared by the whole process, so they are reset both
// before and after a test.
class OutputFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs with an empty directory
        // path.
        ASSERT_FALSE(dir.path.empty());
        reset_input_files();
    }
    void TearDown() override { reset_input_files(); }

    std::string path(const char* name) const { return dir.file(name); }

    // The names in the directory, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path))
            found.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting lets tests compare the whole list.
        std::sort(found.begin(), found.end());
        return found;
    }

    // Opens name as an input of the run and keeps it noted.
    void note_input(const std::string& name)
    {
        FILE* file = std::fopen(name.c_str(), "rb");
        // A fatal check inside a helper ends only the helper; the calling test goes on with
        // nothing noted.
        ASSERT_NE(file, nullptr) << name;
        // The note is made from an open stream, not from a name, and has to stay valid after the
        // stream is closed.
        note_input_file(file);
        std::fclose(file);
    }

    TempDir dir;
};

TEST_F(OutputFiles, NameHoldsTheOldTextUntilTheNewOneIsComplete)
{
    write_file(path("game.a"), "old\n");
    OutputFile file;
    ASSERT_TRUE(open_output_file(file, path("game.a")));
    std::fputs("new\n", file.stream);
    // Pushes the text out of the stream's buffer. Otherwise the old text could still be there
    // merely because nothing had been written yet.
    std::fflush(file.stream);
    EXPECT_EQ(read_file(path("game.a")), "old\n");
    EXPECT_EQ(names().size(), 2u); // the name and the temporary file beside it
    ASSERT_TRUE(close_output_file(file));
    EXPECT_EQ(read_file(path("game.a")), "new\n");
    // The temporary name is gone because it was renamed, not copied.
    EXPECT_EQ(names(), std::vector<std::string>{"game.a"});
    EXPECT_EQ(file.state, OutputState::done);
}

TEST_F(OutputFiles, NewFileAppearsOnlyWhenClosedAndKeepsTheBitsOfAnOldOne)
{
    OutputFile file;
    ASSERT_TRUE(open_output_file(file, path("new.lb")));
    std::fputs("x = 1\n", file.stream);
    // The temporary file exists by now under another name, so a reader looking for the target
    // cannot meet half a file.
    EXPECT_FALSE(file_exists(path("new.lb")));
    ASSERT_TRUE(close_output_file(file));
    EXPECT_EQ(read_file(path("new.lb")), "x = 1\n");

    // A new file gets 0666 less the umask, as any file a program creates.
    mode_t old_mask = umask(027);
    // The same OutputFile is opened again after a close; opening has to start from a clean state
    // whatever the last use left.
    ASSERT_TRUE(open_output_file(file, path("masked.lb")));
    ASSERT_TRUE(close_output_file(file));
    // The umask belongs to the process, so it is put back before other tests create files.
    umask(old_mask);
    // 0666 without the bits of 027 is 0640: read and write for the owner, read for the group. A
    // temporary file made with mkstemp starts as 0600, so the bits have to be set explicitly in
    // such a scheme.
    EXPECT_EQ(fs::status(path("masked.lb")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Gives the old file 0640. Under a common umask of 022 a new file would get 0644, so finding
    // 0640 again shows that the bits were taken from the old file.
    fs::permissions(path("new.lb"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(open_output_file(file, path("new.lb")));
    ASSERT_TRUE(close_output_file(file));
    EXPECT_EQ(fs::status(path("new.lb")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputFiles, SymbolicLinkStaysAndItsFileGetsTheText)
{
    fs::create_directory(dir.path / "keep");
    write_file(path("keep/game.a"), "old\n");
    // A relative target is resolved from the directory of the link, not from the working
    // directory.
    fs::create_symlink("keep/game.a", dir.path / "game.a");
    OutputFile file;
    ASSERT_TRUE(open_output_file(file, path("game.a")));
    std::fputs("new\n", file.stream);
    ASSERT_TRUE(close_output_file(file));
    // A rename onto the link's own name would have replaced the link with a plain file and left
    // keep/game.a old, so the target has to be resolved first.
    EXPECT_TRUE(fs::is_symlink(dir.path / "game.a"));
    EXPECT_EQ(read_file(path("keep/game.a")), "new\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"game.a", "keep"}));
}

TEST_F(OutputFiles, DeviceIsWrittenInPlace)
{
    fs::create_symlink("/dev/null", dir.path / "game.a");
    OutputFile file;
    ASSERT_TRUE(open_output_file(file, path("game.a")));
    // An empty temporary name marks writing in place: a rename would replace the device or its
    // link by a regular file.
    EXPECT_TRUE(file.temporary.empty());
    std::fputs("gone\n", file.stream);
    EXPECT_TRUE(close_output_file(file));
    EXPECT_TRUE(fs::is_symlink(dir.path / "game.a"));

    // This device is not present on every system; where it is missing the test ends here.
    if (!fs::exists("/dev/full"))
        return;
    ASSERT_TRUE(open_output_file(file, "/dev/full"));
    std::fputs("no room\n", file.stream);
    // The short text fits in the stream's buffer, so the write fails only when closing flushes it.
    // A caller that ignores this result would take a lost file for a good one.
    EXPECT_FALSE(close_output_file(file));
    EXPECT_EQ(file.state, OutputState::cannot_write);
    ::testing::internal::CaptureStderr();
    report_output_failure(file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nCan't write output file /dev/full: No space left on device\n");
}

TEST_F(OutputFiles, DirectoryOrMissingFolderCannotBeCreated)
{
    fs::create_directory(dir.path / "game.a");
    OutputFile file;
    EXPECT_FALSE(open_output_file(file, path("game.a")));
    EXPECT_EQ(file.state, OutputState::cannot_create);
    // After a failed open there is no stream to write to or to close.
    EXPECT_EQ(file.stream, nullptr);
    ::testing::internal::CaptureStderr();
    report_output_failure(file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nCan't open output file " + path("game.a") + ": Is a directory\n");

    EXPECT_FALSE(open_output_file(file, path("none/game.a")));
    ::testing::internal::CaptureStderr();
    // The second argument replaces the default start of the message; the third leaves no trace in
    // this one.
    report_output_failure(file, "Can't write control file", "-");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nCan't write control file " + path("none/game.a") + ": No such file or directory\n");
    // Neither failed open leaves a temporary file behind.
    EXPECT_EQ(names(), std::vector<std::string>{"game.a"});
}

TEST_F(OutputFiles, BackupTakesTheOldFileJustBeforeTheRename)
{
    write_file(path("default.ct"), "old\n");
    write_file(path("default.ctt"), "older\n");
    OutputFile file;
    ASSERT_TRUE(open_output_file(file, path("default.ct")));
    std::fputs("new\n", file.stream);
    std::fflush(file.stream);
    // Opening and writing do not touch the backup, so a run that stops before the close loses
    // neither old version.
    EXPECT_EQ(read_file(path("default.ctt")), "older\n");
    // The old file moves to the backup name first, then the new one takes its place; "older" is
    // overwritten by this.
    ASSERT_TRUE(close_output_file(file, path("default.ctt").c_str()));
    EXPECT_EQ(read_file(path("default.ct")), "new\n");
    EXPECT_EQ(read_file(path("default.ctt")), "old\n");

    // No old file: nothing is moved, the backup stays.
    fs::remove(path("default.ct"));
    ASSERT_TRUE(open_output_file(file, path("default.ct")));
    // A missing old file is no error even though a backup name is given.
    ASSERT_TRUE(close_output_file(file, path("default.ctt").c_str()));
    EXPECT_EQ(read_file(path("default.ctt")), "old\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"default.ct", "default.ctt"}));
}

TEST_F(OutputFiles, BackupThatCannotBeMadeKeepsTheOldFile)
{
    write_file(path("default.ct"), "old\n");
    // A file cannot be renamed over a directory, which makes the backup step fail.
    fs::create_directory(dir.path / "default.ctt");
    OutputFile file;
    ASSERT_TRUE(open_output_file(file, path("default.ct")));
    std::fputs("new\n", file.stream);
    // The backup comes before the final rename, so its failure can stop the close while the old
    // file is still under its name.
    EXPECT_FALSE(close_output_file(file, path("default.ctt").c_str()));
    EXPECT_EQ(file.state, OutputState::cannot_back_up);
    EXPECT_EQ(read_file(path("default.ct")), "old\n");
    // The temporary file is removed on this path too; the new text is given up.
    EXPECT_EQ(names(), (std::vector<std::string>{"default.ct", "default.ctt"}));
    ::testing::internal::CaptureStderr();
    report_output_failure(file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "\nCan't back up " + path("default.ct") + " to " + path("default.ctt") + ": Is a directory; " +
                  path("default.ct") + " is kept, the new one not written\n");
}

TEST_F(OutputFiles, NameThatLeadsToAnInputIsNotWritten)
{
    write_file(path("game.prg"), "program");
    fs::create_hard_link(dir.path / "game.prg", dir.path / "hard.a");
    fs::create_symlink("game.prg", dir.path / "soft.a");
    fs::create_directory(dir.path / "sub");
    // This makes a chain of two names: deep.a leads to hard.a, which is the same file as game.prg.
    fs::create_symlink("../hard.a", dir.path / "sub" / "deep.a");
    note_input(path("soft.a")); // opened through a link: the file itself is the input
    // Inputs are recognised by the file they reach, not by spelling, so all four names are refused
    // although only soft.a was noted.
    for (const char* name : {"game.prg", "hard.a", "soft.a", "sub/deep.a"}) {
        OutputFile file;
        // Refused at opening, before a temporary file is made; the directory listing below
        // confirms it.
        EXPECT_FALSE(open_output_file(file, path(name))) << name;
        EXPECT_EQ(file.state, OutputState::replaces_input) << name;
        EXPECT_EQ(file.stream, nullptr) << name;
        ::testing::internal::CaptureStderr();
        report_output_failure(file);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "\nOutput " + path(name) + " would overwrite an input, not written\n");
    }
    EXPECT_EQ(read_file(path("game.prg")), "program");
    EXPECT_EQ(names(), (std::vector<std::string>{"game.prg", "hard.a", "soft.a", "sub"}));

    // A backup name that leads to an input: the old file stays under its name.
    write_file(path("default.ct"), "old\n");
    fs::create_hard_link(dir.path / "game.prg", dir.path / "default.ctt");
    OutputFile file;
    ASSERT_TRUE(open_output_file(file, path("default.ct")));
    // The backup name is first known at the close, so opening default.ct succeeds and the input
    // check for the backup happens here.
    EXPECT_FALSE(close_output_file(file, path("default.ctt").c_str()));
    EXPECT_EQ(file.state, OutputState::replaces_input);
    EXPECT_EQ(read_file(path("default.ct")), "old\n");
    EXPECT_EQ(read_file(path("default.ctt")), "program");

    reset_input_files();
    // With the notes dropped, the same file no longer counts as an input.
    EXPECT_FALSE(is_input_file(path("game.prg").c_str()));
}

TEST_F(OutputFiles, DiscardLeavesTheOldFile)
{
    write_file(path("game.a"), "old\n");
    OutputFile file;
    ASSERT_TRUE(open_output_file(file, path("game.a")));
    std::fputs("half", file.stream);
    // Ends the use of the file without the rename, so the half-written text never reaches the
    // target name.
    discard_output_file(file);
    EXPECT_EQ(read_file(path("game.a")), "old\n");
    EXPECT_EQ(names(), std::vector<std::string>{"game.a"});
}

} // namespace
