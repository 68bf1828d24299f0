// File names made from the program's name and the two number parsers, as
// tables of cases.
#include <gtest/gtest.h>

#include <string>

#include "kavo/model/loader.h"
#include "kavo/model/names.h"

namespace {

// Checks text helpers against tables of inputs and expected results. The number parsers take a
// position by reference, read digits from there and leave it on the first character they did not
// use, so a row states both the value and the end. The name helpers cut a path down to a base
// name, append an extension, or classify a path by its extension; their results are compared as
// text, not as pointers.
struct ParseCase {
    const char* text;
    size_t start;
    uint16_t value;
    size_t end;
};

TEST(Names, ParseHexNumber)
{
    // Values keep their low 16 bits: 12345 has five digits and gives 0x2345, with all five
    // consumed. Without a digit at the start the value is 0 and the position does not move, which
    // is how a caller can tell "G" from "0".
    const ParseCase cases[] = {
        {"1000", 0, 0x1000, 4},  {"c000", 0, 0xC000, 4}, {"C000", 0, 0xC000, 4},
        {"12G4", 0, 0x0012, 2},  {"", 0, 0, 0},          {"G", 0, 0, 0},
        {"12345", 0, 0x2345, 5}, {"fFfF", 0, 0xFFFF, 4}, {"0000000001", 0, 1, 10},
        {"$1f;x", 1, 0x1F, 3},   {"ab cd", 0, 0xAB, 2},  {"9g", 0, 9, 1},
    };
    for (const ParseCase& c : cases) {
        // A fresh copy per case, since the parser moves it; it holds the end position only after
        // the call below.
        size_t pos = c.start;
        EXPECT_EQ(parse_hex_number(c.text, pos), c.value) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
}

TEST(Names, ParseDecimalNumber)
{
    // Overflow wraps here too: 70000 - 65536 = 4464. There is no prefix handling, so 0x10 reads as
    // 0 and stops at the x, position 1.
    const ParseCase cases[] = {
        {"70000", 0, 4464, 5}, {"65535", 0, 65535, 5}, {"65536", 0, 0, 5}, {"1024", 0, 1024, 4},
        {"12a", 0, 12, 2},     {"", 0, 0, 0},          {"a1", 0, 0, 0},    {"25 + 1", 0, 25, 2},
        {"x=7;", 2, 7, 3},     {"0x10", 0, 0, 1},
    };
    for (const ParseCase& c : cases) {
        size_t pos = c.start;
        EXPECT_EQ(parse_decimal_number(c.text, pos), c.value) << c.text;
        EXPECT_EQ(pos, c.end) << c.text;
    }
}

TEST(Names, BaseName)
{
    // Slash, backslash and colon all end the directory part, and the cut is made at the last dot
    // of what remains. Dots in directories therefore do not count, and a.b.c gives a.b.
    const std::pair<const char*, const char*> cases[] = {
        {"game.prg", "game"},
        {"c:\\work\\game.prg", "game"},
        {"/home/me/game.prg", "game"},
        {"./game.o", "game"},
        {"build/game.o", "game"},
        {"my.dir\\prog.o", "prog"},
        {"my.dir/prog.prg", "prog"},
        {"a:b", "b"},
        {"verylongname.prg", "verylongname"},
        {"hello-c64.bin", "hello-c64"},
        {"exactly8.prg", "exactly8"},
        {"prog", "prog"},
        {"a.b.c", "a.b"},
        {"game.", "game"},
        {".prg", ".prg"}, // a name that begins with its only dot has no extension
        {"dir/.prg", ".prg"},
        {".game.prg", ".game"},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_STREQ(base_name(path), expected) << path;
}

TEST(Names, ShortBaseNameOfTheOldRule)
{
    // Unlike base_name, this cuts at the first dot, even a leading one, and keeps at most 8
    // characters: a.b.c gives a, and invaders1 loses its 1.
    const std::pair<const char*, const char*> cases[] = {
        {"invaders1.prg", "invaders"},
        {"hello-c64.bin", "hello-c6"},
        {"c:\\work\\game.prg", "game"},
        {"a.b.c", "a"},
        {"short", "short"},
        {".prg", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_STREQ(short_base_name(path), expected) << path;
}

TEST(Names, MakeName)
{
    struct Case {
        const char* name;
        const char* extension;
        const char* expected;
    };
    // The extension is appended, never swapped for one the name already has: v1.2 with .a gives
    // v1.2.a.
    const Case cases[] = {
        {"game", ".ct", "game.ct"},         {"v1.2", ".a", "v1.2.a"}, {".prg", ".lb", ".prg.lb"},
        {"default", ".ctt", "default.ctt"}, {"", ".ct", ".ct"},       {"x", "", "x"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(make_name(c.name, c.extension), c.expected) << c.name;
}

TEST(Names, MakeNameHasNoFixedLengthAndTakesItsOwnResult)
{
    std::string longer(500, 'n');
    EXPECT_EQ(std::string(make_name(longer.c_str(), ".lb")), longer + ".lb");

    // The returned pointer goes straight back in as the name, so make_name must not destroy its
    // previous result before it has read the argument.
    const char* first = make_name("prog", ".a");
    EXPECT_STREQ(make_name(first, ".lb"), "prog.a.lb");
}

TEST(Names, ObjectFileIsChosenByTheFilesOwnName)
{
    // Letter case is ignored, and the extension runs from the first dot of the last path
    // component. For prog.x.o it is .x.o, which does not match.
    const std::pair<const char*, bool> cases[] = {
        {"prog.o", true},       {"PROG.OBJ", true},         {"x.Obj", true},        {"./game.o", true},
        {"build/game.o", true}, {"my.dir\\prog.o", true},   {"c:prog.o", true},     {"prog.prg", false},
        {"prog", false},        {"my.dir/prog.prg", false}, {"prog.o.bak", false},  {"prog.ob", false},
        {"prog.objx", false},   {"prog.x.o", false},        {"game.o/prog", false},
    };
    for (const auto& [path, object] : cases)
        EXPECT_EQ(is_object_file_name(path), object) << path;
}

} // namespace
