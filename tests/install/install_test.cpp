// make install into a DESTDIR tree: the two programs and their manual pages
// where the prefix says, the installed kavo run there, the pages read by man
// without a warning and naming every long option of the help, and make
// uninstall removing them again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The programs the tests need; the test program ends as skipped when one is missing.
struct Tools {
    std::string make = find_on_path("make");
    std::string man = find_on_path("man");
};

const Tools& tools()
{
    static Tools found;
    if (found.make.empty() || found.man.empty()) {
        skip_test_binary("make or man missing: install the Debian packages make, man-db and groff-base");
    }
    return found;
}

const fs::path source_dir = KIT_SOURCE_DIR;
const char* const installed_files[] = {"usr/bin/kavo", "usr/bin/sender", "usr/share/man/man1/kavo.1",
                                       "usr/share/man/man1/sender.1"};

// make with the arguments in the source tree, for the build tree the tests belong to.
RunResult run_make(const std::vector<std::string>& arguments)
{
    const fs::path build_dir = KIT_BINARY_DIR;
    std::vector<std::string> all = {"-s", "-C", source_dir.string(), "BUILD=" + build_dir.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run_program(tools().make, all, source_dir.string());
}

// man's reading of one page: the rendered text, and what man said about it.
RunResult read_page(const fs::path& page)
{
    return run_program(tools().man, {"--warnings", "-l", page.string()}, ".",
                       {"MANWIDTH=80", "LC_ALL=C.UTF-8"});
}

// The long options in a program's help text: the words "--name" at the start of its lines.
std::vector<std::string> long_options_of_help(const std::string& help)
{
    std::vector<std::string> names;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos || line.compare(at, 2, "--") != 0)
            continue;
        size_t end = line.find_first_of(" =", at);
        names.push_back(line.substr(at, end - at));
    }
    return names;
}

// The page as man renders it, with the hyphenation at line ends undone.
std::string rendered(const RunResult& page)
{
    std::string text;
    for (size_t i = 0; i < page.out.size(); ++i) {
        if (page.out.compare(i, 4, "\xe2\x80\x90\n") == 0) { // a hyphen that man added
            i += 3;
            while (i + 1 < page.out.size() && page.out[i + 1] == ' ')
                ++i;
            continue;
        }
        text += page.out[i];
    }
    return text;
}

TEST(ManualPages, ReadWithoutAWarningAndNameEveryLongOptionOfTheHelp)
{
    RunResult help = run_program(KAVO_BINARY, {"--help"}, ".");
    ASSERT_EQ(help.exit_code, 0);
    std::vector<std::string> options = long_options_of_help(help.out);
    ASSERT_GE(options.size(), 3u) << help.out;
    for (const char* name : {"kavo.1", "sender.1"}) {
        RunResult page = read_page(source_dir / "man" / name);
        EXPECT_EQ(page.exit_code, 0) << name;
        EXPECT_EQ(page.err, "") << name;
        EXPECT_NE(page.out.find("NAME"), std::string::npos) << name;
        for (const char* section : {"SYNOPSIS", "OPTIONS", "FILES", "EXIT STATUS"})
            EXPECT_NE(page.out.find(std::string("\n") + section + "\n"), std::string::npos)
                << name << " " << section;
    }
    std::string kavo_page = rendered(read_page(source_dir / "man" / "kavo.1"));
    for (const std::string& option : options)
        EXPECT_NE(kavo_page.find(option), std::string::npos) << option << " is not in man/kavo.1";
    for (const char* letter : {"-c", "-d", "-s", "-$", "-a", "-p", "-y"})
        EXPECT_NE(kavo_page.find(std::string("\n       ") + letter), std::string::npos) << letter;
    std::string sender_page = rendered(read_page(source_dir / "man" / "sender.1"));
    for (const char* text : {"-b", "-p2", "-d", "--pause=", "--help", "--version",
                             "tcp:", "telnet:", "rfc2217:", "listen:", "ZAR"})
        EXPECT_NE(sender_page.find(text), std::string::npos) << text << " is not in man/sender.1";
}

TEST(Install, IntoADestdirTreeAndOutAgain)
{
    TempDir dest;
    ASSERT_FALSE(dest.path.empty());
    RunResult install = run_make({"install", "DESTDIR=" + dest.path.string(), "PREFIX=/usr"});
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    for (const char* file : installed_files)
        EXPECT_TRUE(fs::is_regular_file(dest.path / file)) << file;

    // The installed kavo works on its own, away from the build tree.
    fs::path kavo = dest.path / "usr/bin/kavo";
    RunResult version = run_program(kavo.string(), {"--version"}, ".");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("kavo ", 0), 0u) << version.out;
    TempDir work;
    for (const char* name : {"demo.prg", "demo.ct", "demo.sym"})
        fs::copy_file(source_dir / "examples" / name, work.path / name);
    RunResult run =
        run_program(kavo.string(), {"-ydemo.sym", "demo.prg"}, work.path, {"SOURCE_DATE_EPOCH=0"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(work.path / "demo.a"), read_file(source_dir / "tests/data/example/demo.a"));
    EXPECT_EQ(read_file(work.path / "demo.lb"), read_file(source_dir / "tests/data/example/demo.lb"));

    RunResult sender = run_program((dest.path / "usr/bin/sender").string(), {}, work.path);
    EXPECT_EQ(sender.exit_code, 1); // the usage text
    EXPECT_NE(sender.out.find("Usage:"), std::string::npos) << sender.out;

    // man finds the installed pages by name under the tree's manual folder.
    for (const char* page : {"kavo", "sender"}) {
        RunResult found =
            run_program(tools().man, {"-M", (dest.path / "usr/share/man").string(), "-w", page}, ".");
        EXPECT_EQ(found.out, (dest.path / "usr/share/man/man1" / (std::string(page) + ".1")).string() + "\n");
        RunResult read = read_page(dest.path / "usr/share/man/man1" / (std::string(page) + ".1"));
        EXPECT_EQ(read.err, "") << page;
    }

    RunResult uninstall = run_make({"uninstall", "DESTDIR=" + dest.path.string(), "PREFIX=/usr"});
    ASSERT_EQ(uninstall.exit_code, 0) << uninstall.err;
    for (const char* file : installed_files)
        EXPECT_FALSE(fs::exists(dest.path / file)) << file;
}

} // namespace
