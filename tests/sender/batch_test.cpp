// The real sender against the simulated remote with no faults: whole batches
// in CRC and checksum mode, slow and quick receivers, skipped entries, and the
// order of the list; every received file compared byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/sender/batch_run.h"

namespace {

// The sizes are none, exactly 1024 and one byte past 1024, plus nine bytes of mixed text and
// control codes. The four names are also the order expected on the console and in the folder, so
// the list must come out sorted.
TEST(Batch, SeveralFilesOfTheBoundarySizesInCrcMode)
{
    BatchRun run;
    Bytes empty = run.add_file("EMPTY", 0);
    Bytes k1024 = run.add_file("K1024.BIN", 1024, 2);
    Bytes k1025 = run.add_file("K1025.BIN", 1025, 3);
    // Line ends and the end-of-file byte travel untranslated.
    Bytes text = {'A', '\r', '\n', 'B', '\n', 0x1A, 'C', 0x00, 0xFF};
    write_bytes(run.src() + "TEXT.TXT", text);
    // The remote comes first because the sender runs on the remote's line.
    run.start_remote();
    run.start_sender({"-b65535", run.src() + "*"});
    // finish() yields the sender's exit code. ASSERT stops the test here, since the comparisons
    // below mean nothing after a failed run.
    ASSERT_EQ(run.finish(), 0) << run.console();
    EXPECT_EQ(run.remote_exit(), 0) << run.remote_log();

    // The trace line prints the 16-bit rate as a signed number: 65535 is 0xFFFF, so it shows as
    // -1.
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "EMPTY", 0) +
                                 sent_file_text(run.src() + "K1024.BIN", 1024) +
                                 sent_file_text(run.src() + "K1025.BIN", 1025) +
                                 sent_file_text(run.src() + "TEXT.TXT", text.size()) +
                                 "\nEnd of Batch.\n\n4 File(s) sent.\n");
    // Standard error names the real line speed instead, 115200 for the same 65535.
    EXPECT_EQ(run.errors(), "Line: " + run.line() + " at 115200 bit/s\n");
    EXPECT_EQ(run.received("EMPTY"), empty);
    EXPECT_EQ(run.received("K1024.BIN"), k1024);
    EXPECT_EQ(run.received("K1025.BIN"), k1025);
    EXPECT_EQ(run.received("TEXT.TXT"), text);
    // The folder is compared as a whole, so a stray or wrongly named extra file fails the test
    // even when the four files are right.
    EXPECT_EQ(folder_names(run.out()),
              (std::vector<std::string>{"EMPTY", "K1024.BIN", "K1025.BIN", "TEXT.TXT"}));
    // The typed command arrived before anything else, and nothing after the batch.
    std::string log = run.remote_log();
    // rfind with start 0 can match only at position 0, so this tests for a prefix. A find would
    // also accept a command that came after other bytes.
    EXPECT_EQ(log.rfind("command ulk\n", 0), 0u) << log;
    // Headers are counted from 1 and the four files use 1 to 4, so the header that ends the batch
    // is number 5. A change in the number of files moves it.
    EXPECT_NE(log.find("header 5: end of batch ack\ntail -\nline closed\n"), std::string::npos) << log;
}

// The mode letters line up with the headers. With "NCN" file A meets N and goes in checksum mode,
// then B meets C and goes in CRC mode; with "N" the one letter serves both files. The sender must
// therefore take the mode anew for each file instead of keeping the first.
TEST(Batch, ChecksumModeAndModesChosenPerHeader)
{
    struct Case {
        const char* modes;
        const char* first;
        const char* second;
    } cases[] = {{"N", "Checksum mode", "Checksum mode"}, {"NCN", "Checksum mode", "CRC mode"}};
    for (const Case& c : cases) {
        // Each row gets its own run, so files and log text left by the first cannot satisfy the
        // second.
        BatchRun run;
        Bytes a = run.add_file("A", 3000, 1);
        Bytes b = run.add_file("B", 2000, 2);
        run.start_remote({"--modes", c.modes});
        run.start_sender({"-b65535", run.src() + "*"});
        ASSERT_EQ(run.finish(), 0) << run.console();
        EXPECT_EQ(run.remote_exit(), 0) << run.remote_log();
        EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "A", 3000, c.first) +
                                     sent_file_text(run.src() + "B", 2000, c.second) +
                                     "\nEnd of Batch.\n\n2 File(s) sent.\n")
            << c.modes;
        EXPECT_EQ(run.received("A"), a) << c.modes;
        EXPECT_EQ(run.received("B"), b) << c.modes;
    }
}

TEST(Batch, AQuickReceiverThatAnswersAtOnceLosesNoAnswer)
{
    BatchRun run;
    Bytes a = run.add_file("A", 5000, 4);
    Bytes b = run.add_file("B", 1, 5);
    run.start_remote({"--quick"});
    run.start_sender({"-b65535", run.src() + "*"});
    ASSERT_EQ(run.finish(), 0) << run.console();
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "A", 5000) +
                                 sent_file_text(run.src() + "B", 1) + "\nEnd of Batch.\n\n2 File(s) sent.\n");
    EXPECT_EQ(run.received("A"), a);
    EXPECT_EQ(run.received("B"), b);
}

TEST(Batch, DefaultRateOf9600)
{
    BatchRun run;
    Bytes a = run.add_file("SMALL", 100, 6);
    run.start_remote();
    // No -b is given and the argument is a plain file name. The trace shows 9600 unchanged, as it
    // lies below 32768 and stays positive as a signed 16-bit number.
    run.start_sender({run.src() + "SMALL"});
    ASSERT_EQ(run.finish(), 0) << run.console();
    EXPECT_EQ(run.console(), trace_line(9600) + sent_file_text(run.src() + "SMALL", 100) +
                                 "\nEnd of Batch.\n\n1 File(s) sent.\n");
    EXPECT_EQ(run.received("SMALL"), a);
}

TEST(Batch, UnknownOptionsAreNamedOnStandardErrorAndTheConsoleStaysAsItWas)
{
    BatchRun run;
    Bytes a = run.add_file("SMALL", 100, 6);
    run.start_remote();
    // Options stand before and after the file, and -b65535 still counts although it comes last.
    // Unknown ones leave the exit code at 0, unlike a skipped file.
    run.start_sender({"--frobnicate=1", run.src() + "SMALL", "-x", "-b65535"});
    ASSERT_EQ(run.finish(), 0) << run.console();
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "SMALL", 100) +
                                 "\nEnd of Batch.\n\n1 File(s) sent.\n");
    // Warnings keep the order of the arguments, and the line in use comes after them.
    EXPECT_EQ(run.errors(), "Unknown option --frobnicate=1 ignored\nUnknown option -x ignored\nLine: " +
                                run.line() + " at 115200 bit/s\n");
    EXPECT_EQ(run.received("SMALL"), a);
}

TEST(Batch, FileThatVanishesBetweenTwoGoodOnesIsSkipped)
{
    BatchRun run;
    Bytes a = run.add_file("A", 10000, 1);
    run.add_file("B", 10, 2);
    Bytes c = run.add_file("C", 10, 3);
    run.start_remote();
    run.start_sender({"-b65535", run.src() + "*"});
    // B was listed; it goes before sender gets to it, while A is still on its way.
    ASSERT_TRUE(run.wait_for_log("header 1:", 10000));
    // The moment matters. Before the list is built, "*" would not find B and nothing would be
    // skipped; after A is done, B might already be sent. The log's first header falls between the
    // two, and A's 10000 bytes keep the sender busy meanwhile.
    ASSERT_EQ(unlink((run.src() + "B").c_str()), 0);
    // A skipped file makes the exit code 4 even though the rest of the batch went through. The
    // remote still ends with 0, because it sees an ordinary batch of two files.
    ASSERT_EQ(run.finish(), 4) << run.console();
    EXPECT_EQ(run.remote_exit(), 0) << run.remote_log();
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "A", 10000) +
                                 "Sending: " + run.src() + "B  <-- Error. Open failed\n" +
                                 sent_file_text(run.src() + "C", 10) +
                                 "\nEnd of Batch.\n\n2 File(s) sent.\n1 file(s) skipped.\n");
    // B must leave no trace at the remote, not even an empty file.
    EXPECT_EQ(folder_names(run.out()), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(run.received("A"), a);
    EXPECT_EQ(run.received("C"), c);
}

TEST(Batch, NameTooLongForTheHeaderIsSkipped)
{
    BatchRun run;
    // Linux file systems take names of up to 255 bytes, so the file can be created here and it is
    // the sender that refuses it.
    std::string long_name(127, 'N');
    Bytes a = run.add_file("A", 10, 1);
    run.add_file(long_name, 10, 2);
    Bytes z = run.add_file("Z", 10, 3);
    run.start_remote();
    run.start_sender({"-b65535", run.src() + "*"});
    ASSERT_EQ(run.finish(), 4) << run.console();
    // By name the long one sorts between A and Z, so Z arrives only if the batch carries on after
    // the refusal.
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "A", 10) + "Sending: " + run.src() +
                                 long_name + "  <-- Error. Name too long\n" +
                                 sent_file_text(run.src() + "Z", 10) +
                                 "\nEnd of Batch.\n\n2 File(s) sent.\n1 file(s) skipped.\n");
    EXPECT_EQ(folder_names(run.out()), (std::vector<std::string>{"A", "Z"}));
    EXPECT_EQ(run.received("Z"), z);
}

// The patterns find one/A and one/C, then two/B, then two/B again. Sorted by bare name this gives
// A, B, B, C; sorted by whole path, one/C would come before two/B. The file found by two patterns
// is kept twice, hence four files sent.
TEST(Batch, PatternsInOrderSortedByNameAcrossFoldersAndDuplicatesSentTwice)
{
    BatchRun run;
    mkdir((run.root() + "/one").c_str(), 0755);
    mkdir((run.root() + "/two").c_str(), 0755);
    Bytes a = run.add_file("one/A", 10, 1);
    Bytes c = run.add_file("one/C", 10, 3);
    Bytes b = run.add_file("two/B", 10, 2);
    run.start_remote();
    std::string one = run.root() + "/one/";
    std::string two = run.root() + "/two/";
    run.start_sender({"-b65535", one + "*", two + "B", two + "?"});
    ASSERT_EQ(run.finish(), 0) << run.console();
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(one + "A", 10) + sent_file_text(two + "B", 10) +
                                 sent_file_text(two + "B", 10) + sent_file_text(one + "C", 10) +
                                 "\nEnd of Batch.\n\n4 File(s) sent.\n");
    std::string log = run.remote_log();
    // The header carries the bare name and the size, without the folder.
    EXPECT_NE(log.find("header 1: A 10"), std::string::npos) << log;
    EXPECT_NE(log.find("header 2: B 10"), std::string::npos) << log;
    EXPECT_NE(log.find("header 3: B 10"), std::string::npos) << log;
    EXPECT_NE(log.find("header 4: C 10"), std::string::npos) << log;
    EXPECT_EQ(run.received("A"), a);
    EXPECT_EQ(run.received("B"), b);
    EXPECT_EQ(run.received("C"), c);
}

} // namespace

namespace {

// A pattern typed the DOS way, with backslashes, finds its files and sends them.
TEST(Batch, PatternWithBackslashesReachesItsFolder)
{
    BatchRun run;
    std::string src = run.src(); // ends in '/'
    ASSERT_EQ(mkdir((src + "SUB").c_str(), 0755), 0);
    Bytes a = {1, 2, 3};
    write_bytes(src + "SUB/A.PRG", a);
    // Only the tail is in DOS form: the final '/' is cut off and \SUB\*.PRG put on, so both kinds
    // of separator meet in one pattern.
    std::string pattern = src.substr(0, src.size() - 1) + "\\SUB\\*.PRG";
    run.start_remote();
    run.start_sender({"-b65535", pattern});
    ASSERT_EQ(run.finish(), 0) << run.console();
    // "*.PRG" is five characters, so the prefix keeps its last backslash. The console must show
    // the folder as it was typed, while the remote gets only A.PRG.
    std::string prefix = pattern.substr(0, pattern.size() - 5);
    EXPECT_EQ(run.console(),
              trace_line(-1) + sent_file_text(prefix + "A.PRG", 3) + "\nEnd of Batch.\n\n1 File(s) sent.\n");
    EXPECT_EQ(run.received("A.PRG"), a);
}

} // namespace

namespace {

// Starts sender on the remote's line with its console going into a pipe that
// no one reads, standard input from /dev/null and standard error into a file.
Child start_sender_into_closed_pipe(BatchRun& run, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {sender_path(), "-d" + run.line()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in argv, which must stay unchanged until execv has read
    // them.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null pointer.
    args.push_back(nullptr);
    int console[2];
    if (pipe(console) != 0)
        return Child{};
    std::string errors = run.root() + "/sender.err";
    // Pending output is written before the fork, so the child does not start with a copy of it in
    // its buffers.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The child must give up the read end. Otherwise the sender would itself count as a reader
        // of its pipe, and its writes would not fail.
        close(console[0]);
        dup2(console[1], STDOUT_FILENO);
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        // Settings in the tester's own environment would otherwise mix with the arguments.
        unsetenv("ZAR");
        execv(args[0], args.data());
        // Reached only when execv fails. _exit leaves without running the test program's exit
        // handlers, and 127 fails the caller's check for 0.
        _exit(127);
    }
    // With the parent's copy gone too, the pipe has no reader left and a write raises SIGPIPE or
    // fails with EPIPE. Text written just before this close is simply lost.
    close(console[0]);
    close(console[1]);
    Child child;
    // A failed fork hands on -1, which the caller's check for a positive pid catches.
    child.pid = pid;
    return child;
}

// A console piped into a reader that has gone (a pager closed early) does not
// end sender with the port open and the remote left waiting: the batch goes through.
TEST(Batch, ConsoleIntoAClosedPipeLeavesTheBatchWhole)
{
    BatchRun run;
    Bytes a = run.add_file("A", 3000, 7);
    run.start_remote();
    Child sender = start_sender_into_closed_pipe(run, {"-b65535", run.src() + "A"});
    ASSERT_GT(sender.pid, 0);
    // A sender killed by SIGPIPE would not end with 0 here.
    EXPECT_EQ(wait_child(sender, 60000), 0);
    // The sender's exit code was already taken above, so the result of finish() is not used.
    run.finish();
    EXPECT_EQ(run.remote_exit(), 0) << run.remote_log();
    EXPECT_EQ(run.received("A"), a);
    EXPECT_NE(run.remote_log().find("header 2: end of batch ack"), std::string::npos) << run.remote_log();
}

} // namespace
