// --xref and --html from outside: the table of a small program whose
// references are known, and the options refused with --check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// jsr, lda of an address outside the program, sta and inc of a byte, bne
// back, rts and jmp back, then a byte list and an address table.
void write_refs_program(TempDir& dir)
{
    std::vector<unsigned char> bytes = {0x00, 0x10, 0x20, 0x10, 0x10, 0xAD, 0x20, 0xD0, 0x8D, 0x21, 0x10,
                                        0xEE, 0x21, 0x10, 0xD0, 0xF2, 0xEA, 0xEA, 0x60, 0x4C, 0x00, 0x10};
    bytes.resize(bytes.size() + 12, 0x00);
    bytes.insert(bytes.end(), {0x05, 0x06, 0x00, 0x10});
    dir.write("refs.prg", bytes);
    dir.write_text("refs.ct", "$1000 c\n$100e skip\n$1010 c\n$1014 skip\n$1020 b$\n$1022 w\n$1024 end\n");
}

TEST(Xref, TableOfASmallProgram)
{
    TempDir dir;
    write_refs_program(dir);
    RunResult run = run_program(KAVO_BINARY, {"refs.prg", "--xref"}, dir.path.string());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("refs.xref")),
              ";refs.xref: the names of refs.a, each with the places that refer to it\n"
              ";name        address  where\n"
              "z1000       $1000  label\n"
              "            $100c  branch              bne z1000\n"
              "            $1011  jump                jmp z1000\n"
              "            $1022  pointer in a table  dw z1000\n"
              "z1010       $1010  label\n"
              "            $1000  call                jsr z1010\n"
              "z1021       $1021  label\n"
              "            $1006  write               sta z1021\n"
              "            $1009  read-modify-write   inc z1021\n"
              "zd020       $d020  equate\n"
              "            $1003  read                lda zd020\n");
    EXPECT_FALSE(file_exists(dir.file("refs.html")));

    // The other outputs stay what they are without the option.
    TempDir plain;
    write_refs_program(plain);
    std::vector<std::string> date = {"SOURCE_DATE_EPOCH=1700000000"};
    ASSERT_EQ(run_program(KAVO_BINARY, {"refs.prg"}, plain.path.string(), date).exit_code, 0);
    ASSERT_EQ(run_program(KAVO_BINARY, {"--xref", "refs.prg", "--html"}, dir.path.string(), date).exit_code, 0);
    for (const char* name : {"refs.a", "refs.lb"})
        EXPECT_EQ(read_file(dir.file(name)), read_file(plain.file(name))) << name;
    EXPECT_TRUE(file_exists(dir.file("refs.html")));
}

TEST(Xref, LabelsWithoutReferencesAndInlineParameters)
{
    // jsr to a subroutine that takes an address behind the call; lda $0005 in
    // its absolute form, which the source keeps as bytes, so that the equate of
    // $0005 has no reference in the source.
    TempDir dir;
    dir.write("p.prg", {0x00, 0x20, 0x20, 0x08, 0x20, 0x0A, 0x20, 0xAD, 0x05, 0x00, 0x60, 0x60, 0x00, 0x00});
    dir.write_text("p.ct", ".sw$2008\n$2000 c\n$200a b$\n$200c end\n");
    RunResult run = run_program(KAVO_BINARY, {"p.prg", "--xref"}, dir.path.string());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("p.xref")), ";p.xref: the names of p.a, each with the places that refer to it\n"
                                             ";name        address  where\n"
                                             "z05         $0005  equate, no references\n"
                                             "z2008       $2008  label\n"
                                             "            $2000  call                jsr z2008\n"
                                             "z200a       $200a  label\n"
                                             "            $2003  inline parameter    dw z200a\n");
    EXPECT_NE(read_file(dir.file("p.lb")).find("z05"), std::string::npos);
}

TEST(Xref, RefusedWithCheck)
{
    TempDir dir;
    write_refs_program(dir);
    for (const char* option : {"--html", "--xref"}) {
        RunResult run = run_program(KAVO_BINARY, {"refs.prg", "--check", option}, dir.path.string());
        EXPECT_EQ(run.exit_code, 1) << option;
        EXPECT_EQ(run.err, std::string("Option ") + option +
                               " writes a file and --check writes nothing: give one of them\n" + kavo_usage_text);
        EXPECT_FALSE(file_exists(dir.file("refs.a")));
    }
}

} // namespace
