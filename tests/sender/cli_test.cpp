// The sender binary's command line where no line is needed: the usage text,
// and the runs whose patterns find nothing, which open no port and read no option.
#include <gtest/gtest.h>

#include "tests/sender/batch_run.h"

namespace {

TEST(CommandLine, NoArgumentsShowTheUsageWithTheProgramName)
{
    BatchRun run;
    EXPECT_EQ(run.run_sender_alone({}), 1);
    EXPECT_EQ(run.console(), "Usage:    " + sender_path() +
                                 " pattern pattern ...\n\n"
                                 "Purpose:  Sends named file(s) to HALVIX in REMOTE mode at 9600,N,8,1\n"
                                 "          Assumes HALVIX has \"ULK\" in its RAM disk.\n");
    EXPECT_EQ(run.errors(), "");
}

TEST(CommandLine, NothingToSendOpensNoPortAndChecksNoOption)
{
    BatchRun run;
    run.add_file("A.PRG", 10);
    // An illegal rate and a device that does not exist are never looked at.
    std::string missing_device = "-d" + run.root() + "/no-such-line";
    std::vector<std::vector<std::string>> cases = {
        {"-p2"},
        {"-b115200", missing_device},
        {run.src() + "*.XYZ", "-b115200", missing_device},
        {run.root() + "/no-such-folder/*", "/p2"},
        // Nor is an option sender does not know.
        {"-x", "--frobnicate", run.src() + "*.XYZ"},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(run.run_sender_alone(arguments), 0) << arguments[0];
        EXPECT_EQ(run.console(), "\n0 File(s) sent.\n") << arguments[0];
        EXPECT_EQ(run.errors(), "") << arguments[0];
    }
}

} // namespace
