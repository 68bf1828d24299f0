// The platform step's parts on small hand-made programs: the BASIC start
// lines, the detection, the system names beside the user's, and whole runs
// for the messages (the ambiguous $1001, an expression in SYS, no platform).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/driver/platform_step.h"
#include "kavo/driver/reset.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"
#include "kavo/platform/basic_lines.h"
#include "kavo/platform/detection.h"
#include "kavo/symbols/label_table.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// BASIC lines from load on, each its number and its tokens, linked and ended
// by a zero link, then the machine code.
Bytes basic_program(uint16_t load, const std::vector<std::pair<uint16_t, Bytes>>& lines, const Bytes& code)
{
    Bytes out;
    uint32_t at = load;
    for (const auto& [number, tokens] : lines) {
        // A line takes two link bytes, two number bytes, its tokens and a closing zero, and its
        // link is the address of the next line. With load $0801 and the five bytes of SYS2061,
        // next is $0801 + 4 + 5 + 1 = $080b.
        uint32_t next = at + 4 + uint32_t(tokens.size()) + 1;
        out.insert(out.end(), {uint8_t(next), uint8_t(next >> 8), uint8_t(number), uint8_t(number >> 8)});
        out.insert(out.end(), tokens.begin(), tokens.end());
        out.push_back(0);
        at = next;
    }
    // The zero link that ends the chain stands where the last line's link points, and the code
    // follows two bytes later: $080d in the example above. The SYS numbers in the tests depend on
    // this layout.
    out.insert(out.end(), {0, 0});
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

// The terminating zero of the C string is left out, because basic_program adds the zero that ends
// a line itself.
Bytes text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// Joins one-byte tokens and plain text into the body of one line, in the order given, so that a
// token byte can stand anywhere, even inside quotes or behind REM.
Bytes tokens(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Commodore BASIC keeps a keyword as one byte from $80 up. Each is held here as a Bytes of length
// one, so that it can stand beside text() in a call of tokens().
const Bytes sys = {0x9E};
const Bytes rem = {0x8F};
const Bytes print = {0x99};
const Bytes plus = {0xAA};
const Bytes code = {0xA9, 0x00, 0x60}; // lda #0 / rts

// Puts the bytes into memory at load and returns the end.
uint32_t place(uint16_t load, const Bytes& bytes)
{
    // The reset has to come before the copy and the settings. It also drops the labels of an
    // earlier case, so a test must call place before it adds labels of its own.
    reset_kavo_state();
    // The caller keeps load plus size within 64 KiB. A program may end exactly there: $4000 bytes
    // at $c000 give an end of $10000, which is why the end is held in 32 bits and not in 16.
    std::memcpy(memory + load, bytes.data(), bytes.size());
    settings.load_address = load;
    settings.program_end = load + uint32_t(bytes.size());
    return settings.program_end;
}

// Machine code that reaches past $1000 (SYS4096) from any of the lines below.
Bytes long_code()
{
    // With a single line SYS4096 the code begins at $080d and ends before $110d, so $1000 lies
    // well inside it. It is all nop up to a last rts.
    Bytes out(0x0900, 0xEA);
    out.back() = 0x60;
    return out;
}

// One BASIC program and what read_basic_lines must make of it: either a start at 4096 or a
// problem, but not both.
struct BasicCase {
    const char* what;
    std::vector<std::pair<uint16_t, Bytes>> lines;
    const char* problem; // a piece of the problem text, or "" for a start at 4096
};

TEST(BasicLines, SysFormsAndTheOnesThatGiveNoStart)
{
    // The SYS byte counts only as a statement: inside quotes it is a character, and behind REM it
    // is comment text, so neither gives a start or counts as a second SYS. A number that does not
    // fit 16 bits, such as 65536, is reported like an expression, while 64738 is a proper address
    // that merely lies outside the program.
    const BasicCase cases[] = {
        {"plain", {{10, tokens({sys, text("4096")})}}, ""},
        {"blanks", {{10, tokens({sys, text(" 4096 ")})}}, ""},
        {"parentheses", {{10, tokens({sys, text("(4096)")})}}, ""},
        {"blanks in parentheses", {{10, tokens({sys, text(" ( 4096 ) ")})}}, ""},
        {"after a statement", {{10, tokens({print, text("\"HI\":"), sys, text("4096")})}}, ""},
        {"second line", {{10, tokens({rem, text(" SYS")})}, {20, tokens({sys, text("4096")})}}, ""},
        {"SYS byte in quotes", {{10, tokens({print, text("\""), sys, text("\":"), sys, text("4096")})}}, ""},
        {"SYS after REM", {{10, tokens({sys, text("4096:"), rem, sys, text("1")})}}, ""},
        {"expression", {{10, tokens({sys, text("4096"), plus, text("1")})}}, "with an expression"},
        {"variable", {{10, tokens({sys, text("A")})}}, "with an expression"},
        {"unclosed parenthesis", {{10, tokens({sys, text("(4096")})}}, "with an expression"},
        {"second SYS", {{10, tokens({sys, text("4096:"), sys, text("4096")})}}, "a second SYS"},
        {"second SYS on a second line", {{10, tokens({sys, text("4096")})}, {20, tokens({sys, text("4096")})}},
         "BASIC line 20 SYS4096 holds a second SYS"},
        {"outside", {{10, tokens({sys, text("64738")})}}, "outside the program"},
        {"too large", {{10, tokens({sys, text("65536")})}}, "with an expression"},
    };
    for (const BasicCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes program = basic_program(0x0801, c.lines, long_code());
        uint32_t end = place(0x0801, program);
        BasicStart start = read_basic_lines(0x0801, end);
        ASSERT_TRUE(start.found);
        EXPECT_EQ(start.lines.size(), c.lines.size());
        // start.end is the first address behind the zero link, so it must equal the program's end
        // less the length of the code. For the plain case that is $110d - $0900 = $080d.
        EXPECT_EQ(start.end, uint16_t(end - long_code().size()));
        if (c.problem[0] != '\0') {
            // A line without a usable SYS is still BASIC: found stays true and the lines are
            // listed, and only sys is -1 with the reason in problem.
            EXPECT_EQ(start.sys, -1);
            EXPECT_NE(start.problem.find(c.problem), std::string::npos) << start.problem;
        } else {
            EXPECT_EQ(start.problem, "");
            EXPECT_EQ(start.sys, 4096);
        }
    }
}

TEST(BasicLines, TextOfALine)
{
    // The quoted SYS is three letters and the second one is the token, yet both must read the same
    // in the text. No blank is added behind a keyword: the one before 4096 comes from the line
    // itself.
    Bytes program = basic_program(0x0801, {{10, tokens({print, text("\"SYS\":"), sys, text(" 4096")})}}, long_code());
    place(0x0801, program);
    BasicStart start = read_basic_lines(0x0801, settings.program_end);
    ASSERT_EQ(start.lines.size(), 1u);
    EXPECT_EQ(start.lines[0].text, "10 PRINT\"SYS\":SYS 4096");
    EXPECT_EQ(start.sys_text, "10 PRINT\"SYS\":SYS 4096");
}

TEST(BasicLines, BrokenChainsAreNoBasic)
{
    // Offsets in this program: link at 0, number at 2, SYS token at 4, four digits from 5, the
    // line's zero at 9 and the zero link at 10 and 11.
    Bytes good = basic_program(0x0801, {{10, tokens({sys, text("2062")})}}, code);
    struct Broken {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // The proper link is $080b. The first two cases make it $080c and $080a, each one byte off the
    // true end of the line. The third turns the closing zero link into $0100, which points back
    // below the program.
    const Broken cases[] = {
        {"link past the line", 0, uint8_t(good[0] + 1)},
        {"link before the line", 0, uint8_t(good[0] - 1)},
        {"no zero link", 11, 0x01},
    };
    for (const Broken& b : cases) {
        SCOPED_TRACE(b.what);
        // Each case starts from a fresh copy, so that exactly one byte is wrong at a time.
        Bytes bad = good;
        bad[b.at] = b.value;
        uint32_t end = place(0x0801, bad);
        EXPECT_FALSE(read_basic_lines(0x0801, end).found);
    }
    // A program that ends inside its line.
    Bytes cut(good.begin(), good.begin() + 7);
    EXPECT_FALSE(read_basic_lines(0x0801, place(0x0801, cut)).found);
    // A zero link alone is no start stub either.
    EXPECT_FALSE(read_basic_lines(0x0801, place(0x0801, Bytes{0, 0, 0x60})).found);
}

// What detect_platform must answer for the bytes at load. When id is none, fits lists the
// platforms that remain possible, in the order in which the detection gives them, because the two
// vectors are compared whole.
struct DetectionCase {
    const char* what;
    uint16_t load;
    Bytes bytes;
    PlatformId id;
    std::vector<PlatformId> fits;
    const char* evidence; // a piece of it, or ""
};

// A BASIC line at load with SYS to the code behind it, then the code.
Bytes stub_and(uint16_t load, const Bytes& machine_code)
{
    // Twelve is two link bytes, two number bytes, the token, four digits, the line's zero and the
    // two bytes of the zero link: $0801 is 2049, so the text is 2061. The address behind the stub
    // must have at least four digits for this to hold.
    std::string sys_text = std::to_string(load + 12);
    // At $4001, which is 16385, the first guess 16397 has five digits, so the code moves up by one
    // byte and the text becomes 16385 + 4 + 1 + 5 + 1 + 2 = 16398.
    if (sys_text.size() > 4) // the line grows by a digit
        sys_text = std::to_string(load + 4 + 1 + sys_text.size() + 1 + 2);
    return basic_program(load, {{10, tokens({sys, text(sys_text.c_str())})}}, machine_code);
}

TEST(Detection, LoadAddressBasicLinesTouchesAndCartridges)
{
    const Bytes vic_write = {0xA9, 0x06, 0x8D, 0x0F, 0x90, 0x8D, 0x05, 0x90, 0x60}; // sta $900f, $9005
    const Bytes ted_write = {0xA9, 0x06, 0x8D, 0x19, 0xFF, 0x8D, 0x15, 0xFF, 0x60}; // sta $ff19, $ff15
    Bytes cbm80(0x2000, 0xEA);
    // Two words, low byte first, hold the cold start $8009 and the warm start $800c. The five
    // signature bytes follow at $8004, and the rts behind them is at $8009, where the cold start
    // points.
    const Bytes cbm80_head = {0x09, 0x80, 0x0C, 0x80, 0xC3, 0xC2, 0xCD, 0x38, 0x30, 0x60};
    std::copy(cbm80_head.begin(), cbm80_head.end(), cbm80.begin());
    // Two load addresses need a look at the code. At $0401 a write to the VIC means a VIC-20 and
    // its absence a PET. At $1001 a write to the VIC or the TED decides, and without either the
    // answer is none with both platforms in fits. A BASIC program at an unusual address such as
    // $4001 leaves all five Commodore platforms open.
    const DetectionCase cases[] = {
        {"C64", 0x0801, stub_and(0x0801, code), PlatformId::c64, {}, "load $0801, BASIC line 10 SYS2061"},
        {"C128", 0x1C01, stub_and(0x1C01, code), PlatformId::c128, {}, "load $1c01"},
        {"VIC-20 expanded", 0x1201, stub_and(0x1201, code), PlatformId::vic20, {}, "load $1201"},
        {"PET", 0x0401, stub_and(0x0401, code), PlatformId::pet, {}, "touches no VIC-20 chip"},
        {"VIC-20 with 3 KiB", 0x0401, stub_and(0x0401, vic_write), PlatformId::vic20, {}, "the VIC at $9000"},
        {"$1001 writing the VIC", 0x1001, stub_and(0x1001, vic_write), PlatformId::vic20, {}, "the VIC at $9000"},
        {"$1001 writing the TED", 0x1001, stub_and(0x1001, ted_write), PlatformId::plus4, {}, "the TED at $ff00"},
        {"$1001 touching neither", 0x1001, stub_and(0x1001, code), PlatformId::none,
         {PlatformId::vic20, PlatformId::plus4}, "load $1001"},
        {"BASIC at another address", 0x4001, stub_and(0x4001, code), PlatformId::none,
         {PlatformId::c64, PlatformId::c128, PlatformId::vic20, PlatformId::pet, PlatformId::plus4}, ""},
        {"plain code at $c000", 0xC000, code, PlatformId::none, {}, ""},
        {"CBM80 cartridge", 0x8000, cbm80, PlatformId::c64, {}, "cartridge signature CBM80 at $8004"},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t end = place(c.load, c.bytes);
        Detection d = detect_platform(c.load, end);
        EXPECT_EQ(int(d.id), int(c.id)) << d.evidence;
        EXPECT_EQ(d.fits, c.fits);
        // An empty piece is found in every string, so for a case with "" this check proves nothing
        // by itself.
        EXPECT_NE(d.evidence.find(c.evidence), std::string::npos) << d.evidence;
        // Where nothing fits at all, the evidence must really be empty. The BASIC program at $4001
        // is not held to this, since its fits are not empty.
        if (c.id == PlatformId::none && c.fits.empty()) {
            EXPECT_EQ(d.evidence, "");
        }
    }
    // The cartridge starts at its cold start vector.
    uint32_t end = place(0x8000, cbm80);
    EXPECT_EQ(detect_platform(0x8000, end).start, 0x8009);
    // A container's word decides alone.
    PlatformHint hint{PlatformId::atari, "XEX file"};
    // The CBM80 cartridge is still in memory and would give the C64 on its own. The hint must win
    // over it, and its text is passed on unchanged as the evidence.
    Detection d = detect_platform(0x8000, end, &hint);
    EXPECT_EQ(int(d.id), int(PlatformId::atari));
    EXPECT_EQ(d.evidence, "XEX file");
}

// The label of an address, or "".
std::string name_of(uint16_t address)
{
    const LabelEntry* entry = find_label(address);
    return entry ? entry->name : "";
}

TEST(PlatformNames, TheUsersNamesWinAndTheProgramKeepsItsOwnAddresses)
{
    // The program covers only $0801 to $080f, so none of the system addresses checked below is its
    // own. The user's labels have to be added after this call, which resets the table, and before
    // the platform's names.
    place(0x0801, stub_and(0x0801, code));
    add_label("MYOUT", 0xFFD2);     // the user's name for CHROUT's address
    add_label("GETIN", 0xC000);     // the user's own use of a platform's name
    add_label("MYIRQ", 0x0314);     // the IRQ vector, so CINV+1 would not stand
    uint32_t added = add_platform_names(PlatformId::c64);
    EXPECT_GT(added, 100u);
    EXPECT_EQ(name_of(0xFFD2), "MYOUT");
    EXPECT_EQ(name_of(0xFFE4), "");      // GETIN is the user's, at $c000
    EXPECT_EQ(name_of(0xC000), "GETIN");
    EXPECT_EQ(name_of(0x0315), "");      // no CINV to add 1 to
    // A vector takes two bytes, and the second is named after the first. $0316 was free for CBINV,
    // so $0317 gets CBINV+1, whereas the user's MYIRQ at $0314 leaves $0315 without a name.
    EXPECT_EQ(name_of(0x0317), "CBINV+1");
    EXPECT_EQ(name_of(0xD020), "EXTCOL");
    EXPECT_EQ(name_of(0xD418), "SIGVOL");
    EXPECT_EQ(name_of(0xDC0D), "CIAICR");
    // Registers with an index are named at each address.
    EXPECT_EQ(name_of(0xD00E), "SP7X");
    EXPECT_EQ(name_of(0xD40E), "FRELO3");

    // A program over the I/O area keeps its own labels there.
    Bytes rom(0x4000, 0xEA);
    // The $4000 bytes fill $c000 to $ffff, so both the I/O registers and the ROM calls are now the
    // program's own addresses. Placing it also removes the user's labels from above, so $0314 gets
    // its platform name this time.
    place(0xC000, rom);
    add_platform_names(PlatformId::c64);
    EXPECT_EQ(name_of(0xD020), "");
    EXPECT_EQ(name_of(0xFFD2), "");
    EXPECT_EQ(name_of(0x0314), "CINV");
}

TEST(PlatformNames, EveryTableNamesEachAddressOnceWithOneName)
{
    for (PlatformId id : {PlatformId::c64, PlatformId::c128, PlatformId::vic20, PlatformId::pet, PlatformId::plus4,
                          PlatformId::apple2, PlatformId::atari, PlatformId::nes}) {
        SCOPED_TRACE(platform_entry(id).option);
        // A platform has several tables, and a clash between two of them counts as much as one
        // within a table, so all entries are gathered first.
        std::vector<std::pair<uint16_t, std::string>> all;
        for (std::span<const SystemName> table : platform_entry(id).tables)
            for (const SystemName& n : table)
                all.emplace_back(n.address, n.name);
        // Each pair is compared once, on address and on name: two names for one address would
        // compete for it, and one name at two addresses could not be a single label.
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                EXPECT_NE(all[i].first, all[j].first) << all[i].second << " and " << all[j].second;
                EXPECT_NE(all[i].second, all[j].second) << all[i].second;
            }
    }
}

// Whole runs of kavo in a fresh directory.
struct PlatformRun : ::testing::Test {
    // A fixed date in the source header, so that two runs' sources compare.
    RunResult kavo(const std::vector<std::string>& args)
    {
        // The run takes place in the test's directory, so prog.a, prog.lb and default.ct appear
        // there under fixed names. A later run in the same test writes them again, so a source
        // that is to be compared must be read before it.
        return run_program(KAVO_PATH, args, dir.path.string(), {"SOURCE_DATE_EPOCH=0"});
    }
    void write_program(uint16_t load, const Bytes& bytes)
    {
        // A .prg file begins with its load address, low byte first. Files written with dir.write
        // as .bin have no such head and need --load.
        Bytes file = {uint8_t(load), uint8_t(load >> 8)};
        file.insert(file.end(), bytes.begin(), bytes.end());
        dir.write("prog.prg", file);
    }
    TempDir dir;
};

TEST_F(PlatformRun, TheAmbiguousLoadAddressTakesNone)
{
    // The code calls only $ffd2, which the VIC-20 and the Plus/4 both have, and touches neither
    // chip, so $1001 stays ambiguous. The SYS address is 4097 + 12 = 4109, or $100d.
    write_program(0x1001, stub_and(0x1001, {0x20, 0xD2, 0xFF, 0x60})); // jsr $ffd2
    RunResult hint = kavo({"--trace", "prog.prg"});
    ASSERT_EQ(hint.exit_code, 0) << hint.err;
    EXPECT_NE(hint.err.find("Looks like a VIC-20 or Plus/4/C16 program (load $1001, BASIC line 10 SYS4109): "
                            "--platform=vic20 or --platform=plus4 names its system addresses\n"),
              std::string::npos)
        << hint.err;
    RunResult run = kavo({"--trace", "prog.prg", "--platform=auto"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Platform: none taken, the program fits vic20 or plus4 (load $1001, BASIC line 10 "
                           "SYS4109); give --platform=vic20 or --platform=plus4 for its names\n"),
              std::string::npos)
        << run.err;
    // Both read the BASIC line alike: its start and its text hold, no names.
    EXPECT_NE(run.err.find("Start: $100d"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("prog.a")).find("CHROUT"), std::string::npos);
    EXPECT_NE(read_file(dir.file("prog.a")).find(";10 SYS4109\n"), std::string::npos);
    // Named, the platform gives the start and the names.
    RunResult named = kavo({"--trace", "prog.prg", "--platform=c16"});
    ASSERT_EQ(named.exit_code, 0) << named.err;
    EXPECT_NE(named.err.find("Start: $100d"), std::string::npos) << named.err;
    EXPECT_NE(read_file(dir.file("prog.a")).find("jsr CHROUT"), std::string::npos);
}

TEST_F(PlatformRun, AnExpressionInSysIsNamedAndTheStartStays)
{
    // 2061+0 would come to the very address of the code, but the sum is not worked out: any
    // operator behind the number makes it an expression, and the start falls back to the load
    // address.
    Bytes line = tokens({sys, text("2061"), plus, text("0")});
    write_program(0x0801, basic_program(0x0801, {{10, line}}, {0x60}));
    RunResult run = kavo({"--trace", "prog.prg", "--platform=auto"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Platform: c64 (load $0801, BASIC lines)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("BASIC line 10 SYS2061+0 calls SYS with an expression, not an address: the start "
                           "stays $0801\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Start: $0801"), std::string::npos) << run.err;
    // -s is taken over the BASIC line.
    write_program(0x0801, stub_and(0x0801, {0x60, 0x60}));
    // The stub's SYS points to $080d and -s to the second rts at $080e, so the start printed shows
    // which of the two was taken.
    RunResult given = kavo({"--trace", "prog.prg", "--platform=auto", "-s080e"});
    ASSERT_EQ(given.exit_code, 0) << given.err;
    EXPECT_NE(given.err.find("Start: $080e"), std::string::npos) << given.err;
}

TEST_F(PlatformRun, AProgramOfNoPlatformStaysUnnamedWithoutAHint)
{
    // The call and the register would suit a C64, but there is no BASIC line, container or
    // cartridge, and these accesses alone are not enough to name a platform or to give a hint.
    write_program(0xC000, {0x20, 0xD2, 0xFF, 0x8D, 0x20, 0xD0, 0x60}); // jsr $ffd2 / sta $d020 / rts
    RunResult plain = kavo({"--trace", "prog.prg"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.err.find("Looks like"), std::string::npos) << plain.err;
    std::string source = read_file(dir.file("prog.a"));
    RunResult run = kavo({"--trace", "prog.prg", "--platform=auto"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Platform: none, nothing in the file tells\n"), std::string::npos) << run.err;
    // When auto finds nothing, the source must equal that of the run without the option, byte for
    // byte, with the generated label zffd2 for the call.
    EXPECT_EQ(read_file(dir.file("prog.a")), source);
    EXPECT_NE(source.find("jsr zffd2"), std::string::npos);
}

TEST_F(PlatformRun, AUserSymbolFileWins)
{
    write_program(0x0801, stub_and(0x0801, {0x20, 0xD2, 0xFF, 0x8D, 0x20, 0xD0, 0x60}));
    // The file names $ffd2 only. $d020 is left to the platform, so the source must mix both
    // origins, and CHROUT must not turn up in the equates as a second name for $ffd2.
    dir.write_text("my.sym", "PUTCH = $ffd2\n");
    RunResult run = kavo({"--trace", "prog.prg", "--platform=c64", "-ymy.sym"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string source = read_file(dir.file("prog.a"));
    EXPECT_NE(source.find("jsr PUTCH"), std::string::npos) << source;
    EXPECT_NE(source.find("sta EXTCOL"), std::string::npos) << source;
    std::string equates = read_file(dir.file("prog.lb"));
    EXPECT_NE(equates.find("PUTCH"), std::string::npos) << equates;
    EXPECT_EQ(equates.find("CHROUT"), std::string::npos) << equates;
}

TEST_F(PlatformRun, BasicLinesAreDataWithTheirTextAboveInEveryAnalysis)
{
    Bytes second = tokens({rem, text(" HELLO")});
    // The first line ends at $080b and the second, with seven bytes of tokens, at $0817. The zero
    // link follows, so the code is at $0819, which is 2073.
    Bytes first = tokens({sys, text("2073")});
    write_program(0x0801, basic_program(0x0801, {{10, first}, {20, second}}, {0x20, 0xD2, 0xFF, 0x60}));
    for (const char* mode : {"-c", "-d", "--trace"}) {
        SCOPED_TRACE(mode);
        RunResult run = kavo({mode, "prog.prg", "--platform=c64", "--verify"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.err.find("Start: $0819"), std::string::npos) << run.err;
        std::string source = read_file(dir.file("prog.a"));
        // The bytes are the link $080b, the number 10, the SYS token and the first digits of 2073;
        // eight go into one db row. The text stands directly above its own line's data.
        EXPECT_NE(source.find(";10 SYS2073\n            db $0b, $08, $0a, $00, $9e, $32, $30, $37\n"),
                  std::string::npos)
            << source;
        EXPECT_NE(source.find(";20 REM HELLO\n            db $17, $08, $14, $00"), std::string::npos) << source;
        EXPECT_NE(source.find("jsr CHROUT"), std::string::npos) << source;
    }
}

TEST_F(PlatformRun, BasicTextThatXasPreprocessorWouldReadIsWrittenSoThatItCannot)
{
    // A "/*" would open a comment that swallows the source, a backslash at the end would join the next
    // line to the comment: xa's preprocessor reads ; comments too.
    Bytes first = tokens({sys, text("2080")});
    write_program(
        0x0801,
        basic_program(0x0801,
                      {{10, first}, {20, tokens({rem, text(" /* X")})}, {30, tokens({rem, text(" A\\")})}},
                      {0x20, 0xD2, 0xFF, 0x60}));
    RunResult run = kavo({"-c", "prog.prg", "--platform=c64", "--syntax=xa", "--verify"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::string source = read_file(dir.file("prog.a"));
    // A blank parts the two characters, so no comment opens. Only the comment text differs from
    // the program, whose bytes stand in the data below it.
    EXPECT_NE(source.find(";20 REM / * X\n"), std::string::npos) << source;
    // The added semicolon makes sure that the backslash is no longer the last character of the
    // line.
    EXPECT_NE(source.find(";30 REM A\\ ;\n"), std::string::npos) << source;
    // What kavo writes can be checked without xa. The skip leaves the test, so the checks below,
    // the one for acme included, run only where xa is installed.
    if (find_on_path("xa").empty())
        GTEST_SKIP() << "xa missing: install the Debian package xa65";
    RunResult rebuilt = run_program(
        find_on_path("xa"), {"-M", "-O", "PETSCII", "-o", "prog.rebuilt.prg", "prog.a"}, dir.path.string());
    ASSERT_EQ(rebuilt.exit_code, 0) << rebuilt.err;
    // The files are compared whole, with the two bytes of the load address.
    EXPECT_EQ(read_file(dir.file("prog.rebuilt.prg")), read_file(dir.file("prog.prg")));
    // The other syntaxes keep the text as it is.
    ASSERT_EQ(kavo({"-c", "prog.prg", "--platform=c64", "--syntax=acme", "--verify"}).exit_code, 0);
    EXPECT_NE(read_file(dir.file("prog.a")).find(";20 REM /* X\n"), std::string::npos);
}

TEST_F(PlatformRun, AnAddressStoredIntoASoftwareVectorIsCode)
{
    // lda #>irq / sta $0315 / lda #<irq / sta $0314 / rts, bytes no one reaches, then irq.
    Bytes program = {0xA9, 0xC0, 0x8D, 0x15, 0x03, 0xA9, 0x10, 0x8D, 0x14, 0x03, 0x60, 0x02, 0x12, 0xFF, 0x02, 0x12,
                     0xEE, 0x20, 0xD0, 0x4C, 0x31, 0xEA};
    dir.write("irq.bin", program);
    RunResult plain = kavo({"--trace", "irq.bin", "--load=c000"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    // Without a platform $0314 is an ordinary address and nothing leads to $c010, so the bytes
    // there are not taken for code.
    EXPECT_EQ(read_file(dir.file("default.ct")).find("$c010,c"), std::string::npos);
    RunResult run = kavo({"--trace", "irq.bin", "--load=c000", "--platform=c64", "--verify"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The two halves are stored separately, $c0 to $0315 and $10 to $0314, and have to be joined
    // into $c010. The address in the comment is that of the store of the low half, $c007.
    EXPECT_NE(read_file(dir.file("default.ct")).find("$c010,c    ; address stored into the vector at $0314, at $c007\n"),
              std::string::npos)
        << read_file(dir.file("default.ct"));
    EXPECT_NE(read_file(dir.file("irq.a")).find("inc EXTCOL"), std::string::npos);
}

TEST_F(PlatformRun, ACartridgeStartsAtItsColdStartAndFollowsItsWarmStart)
{
    // The bytes that neither the head nor the warm start covers are filler that no path reaches.
    Bytes rom(0x40, 0x02);
    const Bytes head = {0x09, 0x80, 0x20, 0x80, 0xC3, 0xC2, 0xCD, 0x38, 0x30, // vectors, CBM80
                        0x8E, 0x16, 0xD0, 0x4C, 0x0C, 0x80};                   // stx $d016 / jmp *
    // The cold start ends in a jump to itself at $800c, so only the vector at $8002 leads here, to
    // $8020. The indirect jump goes through an address outside the ROM, so the trace has nothing
    // to follow behind it.
    const Bytes warm = {0xEE, 0x20, 0xD0, 0x6C, 0x02, 0xA0};                   // inc $d020 / jmp ($a002)
    std::copy(head.begin(), head.end(), rom.begin());
    std::copy(warm.begin(), warm.end(), rom.begin() + 0x20);
    dir.write("cart.bin", rom);
    RunResult run = kavo({"--trace", "cart.bin", "--load=8000", "--platform=auto", "--verify"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("Platform: c64 (cartridge signature CBM80 at $8004)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Start: $8009"), std::string::npos) << run.err;
    std::string control = read_file(dir.file("default.ct"));
    // The control file must describe the head in full: the vectors as words, the signature as text
    // bytes, and one code entry for each vector with the reason for it.
    for (const char* line : {"$8000,w    ; cartridge cold and warm start\n", "$8004,b$   ; cartridge signature CBM80\n",
                             "$8009,c    ; start address\n", "$8020,c    ; cartridge warm start, the vector at $8002\n"})
        EXPECT_NE(control.find(line), std::string::npos) << line << control;
}

TEST_F(PlatformRun, AnUnknownPlatformIsRefused)
{
    write_program(0x0801, code);
    RunResult run = kavo({"prog.prg", "--platform=zx81"});
    EXPECT_EQ(run.exit_code, 1);
    // Searching backwards from position 0 can match only at the very beginning, so the message
    // must be the first thing written to the error output.
    EXPECT_EQ(run.err.rfind("Unknown platform in --platform=zx81: give c64, c128, vic20, pet, plus4 (or c16), "
                            "apple2, atari, nes, auto or none\n",
                            0),
              0u)
        << run.err;
}

} // namespace
