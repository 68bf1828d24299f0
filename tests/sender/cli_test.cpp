// The sender binary's command line where no line is needed: the usage text,
// --help and --version, and the runs whose patterns find nothing, which open
// no port and read no option; and, with the simulated remote, a device named
// after a blank and a run with its standard output closed.
#include <gtest/gtest.h>

#include "tests/sender/batch_run.h"

namespace {

std::string usage_text()
{
    return "Usage:    " + sender_path() +
           " pattern pattern ...\n\n"
           "Purpose:  Sends named file(s) to HALVIX in REMOTE mode at 9600,N,8,1\n"
           "          Assumes HALVIX has \"ULK\" in its RAM disk.\n"
           "\n"
           "Options:  -bRATE      rate in bit/s: 300, 1200, 2400, 4800, 9600 (default), 19200,\n"
           "                      38400, 57600, 115200 (also written 65535)\n"
           "          -p1, -p2    first (default) or second serial port\n"
           "          -dDEVICE    host device of the port (also -d DEVICE); default /dev/ttyS0 or "
           "/dev/ttyS1\n"
           "          --pause=US  pause after each byte of a block in microseconds (default 100, 0: none)\n"
           "          --allow=IP  on a listen: line, accept only this peer (IP or IP/PREFIX; repeatable)\n"
           "          --help      this text\n"
           "          --version   the version of sender\n"
           "\n"
           "Options may also be given in the environment variable ZAR, e.g. ZAR=\"-p2 -b19200\";\n"
           "those on the command line take precedence.\n";
}

struct CliCase {
    std::vector<std::string> arguments; // "@" stands for the folder of the run
    int exit_code;
    std::string console; // "USAGE" stands for the usage text
    std::string errors;
};

// Replaces "@" in a text by the run's folder.
std::string in_folder(const std::string& text, const BatchRun& run)
{
    std::string result;
    for (char c : text) {
        if (c == '@')
            result += run.root();
        else
            result += c;
    }
    return result;
}

TEST(CommandLine, RunsThatNeedNoLineHaveExactOutputAndExitCodes)
{
    const std::string skipped_none = "\n0 File(s) sent.\n1 file(s) skipped.\n";
    const std::vector<CliCase> cases = {
        {{}, 1, "USAGE", ""},
        // Options alone, even with a device named after a blank, are no file argument.
        {{"-p2"}, 1, "USAGE", ""},
        {{"-b115200", "-d", "@/no-such-line"}, 1, "USAGE", ""},
        {{"--help"}, 0, "USAGE", ""},
        {{"@/src/A.PRG", "--help", "-b7"}, 0, "USAGE", ""},
        {{"--version"}, 0, "sender " KIT_VERSION "\n", ""},
        // A pattern that matches nothing is named, counts as skipped and opens no port:
        // an illegal rate and a device that does not exist are never looked at.
        {{"@/src/*.XYZ", "-b230400", "-d@/no-such-line"},
         4,
         "No file matches @/src/*.XYZ\n" + skipped_none,
         ""},
        {{"@/no-such-folder/*", "/p2"}, 4, "No file matches @/no-such-folder/*\n" + skipped_none, ""},
        {{"@/src/a.prg"}, 4, "No file matches @/src/a.prg\n" + skipped_none, ""},
        // The device after a lone -d is not a pattern.
        {{"-d", "@/src/A.PRG", "@/src/B*"}, 4, "No file matches @/src/B*\n" + skipped_none, ""},
        {{"-x", "--frobnicate", "@/src/*.XYZ", "@/src/*.Q"},
         4,
         "No file matches @/src/*.XYZ\nNo file matches @/src/*.Q\n\n0 File(s) sent.\n2 file(s) skipped.\n",
         ""},
    };
    BatchRun run;
    run.add_file("A.PRG", 10);
    for (const CliCase& c : cases) {
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments)
            arguments.push_back(in_folder(a, run));
        std::string label = arguments.empty() ? "(none)" : arguments[0];
        EXPECT_EQ(run.run_sender_alone(arguments), c.exit_code) << label;
        EXPECT_EQ(run.console(), c.console == "USAGE" ? usage_text() : in_folder(c.console, run)) << label;
        EXPECT_EQ(run.errors(), c.errors) << label;
    }
}

TEST(CommandLine, DeviceNamedAfterABlankIsTheLineAndNoPattern)
{
    BatchRun run;
    Bytes a = run.add_file("SMALL", 300, 4);
    run.start_remote();
    EXPECT_EQ(run.run_sender_alone({"-d", run.line(), "-b115200", run.src() + "SMALL"}), 0) << run.console();
    EXPECT_EQ(run.console(), trace_line(-1) + sent_file_text(run.src() + "SMALL", 300) +
                                 "\nEnd of Batch.\n\n1 File(s) sent.\n");
    EXPECT_EQ(run.errors(), "Line: " + run.line() + " at 115200 bit/s\n");
    EXPECT_TRUE(wait_until([&] { return run.received("SMALL") == a; }, 5000));
}

TEST(CommandLine, ClosedStandardOutputSendsNothingButTheBatchDownTheLine)
{
    BatchRun run;
    Bytes a = run.add_file("SMALL", 2000, 5);
    run.start_remote();
    // The shell closes descriptor 1 before sender starts.
    Child child = start_child({"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", sender_path(), "-d" + run.line(),
                               "-b65535", run.src() + "SMALL"},
                              run.root() + "/closed.out", run.root() + "/closed.err", false);
    EXPECT_EQ(wait_child(child, 20000), 0) << read_text(run.root() + "/closed.err");
    EXPECT_TRUE(wait_until([&] { return run.received("SMALL") == a; }, 5000)) << run.remote_log();
    // No console text went down the line: nothing before the command, nothing loose between frames.
    EXPECT_NE(run.remote_log().find("command ulk\n"), std::string::npos) << run.remote_log();
    EXPECT_EQ(run.remote_log().find("loose"), std::string::npos) << run.remote_log();
}

} // namespace
