// kavo run on containers that real tools make (cc1541, cbmconvert, cl65 for
// the Atari, the Apple II and the NES) and on the tests' own T64 and CRT
// files: the program found, placed and started as the container says, the
// same source as from the plain program, rebuilt byte for byte, the listing,
// the damaged containers and the names that try to leave the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/container/container_writer.h"
#include "tests/support/test_support.h"

namespace {

// A small C64 program with its BASIC line, in ca65 syntax.
const char game_source[] = "start:  ldx #0\n"
                           "loop:   lda msg,x\n"
                           "        beq done\n"
                           "        jsr $ffd2\n"
                           "        inx\n"
                           "        bne loop\n"
                           "done:   rts\n"
                           "msg:    .byte \"HELLO\", 13, 0\n";

// The program does nothing by itself; what matters is the startup code, the headers and the memory
// layout that cl65 adds for each target.
const char c_source[] = "int main(void) { return 0; }\n";

// The path of a tool, or the test binary ends as skipped with the package to install.
std::string tool(const char* name, const char* package)
{
    // Called at the start of a test or before the tool is first needed, so that an absent package
    // shows up as a skip and not as a failed command.
    std::string path = find_on_path(name);
    if (path.empty())
        skip_test_binary(std::string(name) + " not found: the Debian package " + package + " is missing");
    return path;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// googletest makes a new fixture object for each test, so each starts with its own TempDir and
// finds no sources written by another. Files do stay between the steps of one test, and some steps
// rely on that.
class ContainerTools : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no tool is started without a
    // folder to work in.
    void SetUp() override { ASSERT_FALSE(dir.path.empty()); }

    // For the tools that build the containers. An empty folder argument means the test's own
    // folder, so relative file names in the arguments are found there.
    RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& where = "")
    {
        return run_program(program, args, where.empty() ? dir.path.string() : where);
    }

    // kavo with a fixed date, so that two runs write the same source.
    RunResult kavo(const std::vector<std::string>& args, const std::string& where = "")
    {
        return run_program(KAVO_BINARY, args, where.empty() ? dir.path.string() : where, {"SOURCE_DATE_EPOCH=0"});
    }

    // Builds game.prg with cl65 for the C64.
    void build_game()
    {
        std::string cl65 = tool("cl65", "cc65");
        dir.write_text("game.s", game_source);
        // The -u option pulls in the header with the BASIC line. The result has 35 bytes: 2 of
        // load address, 12 of BASIC line, 14 of code and 7 of text, which is where the sizes 35
        // and 33 in the expected messages come from.
        RunResult b = run(cl65, {"-t", "c64", "-C", "c64-asm.cfg", "-u", "__EXEHDR__", "-o", "game.prg", "game.s"});
        // ASSERT_EQ leaves only this helper, not the calling test, which goes on and fails at its
        // next use of game.prg.
        ASSERT_EQ(b.exit_code, 0) << b.out << b.err;
    }

    // The source kavo writes with --trace for the plain game.prg, in a folder of its own.
    std::string plain_source()
    {
        // The separate folder keeps this game.a apart from the one written later for a container.
        // The two have the same name, and the comparison would be meaningless if one replaced the
        // other.
        TempDir plain;
        std::filesystem::copy_file(dir.file("game.prg"), plain.file("game.prg"));
        RunResult r = kavo({"--trace", "game.prg"}, plain.path.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return read_file(plain.file("game.a"));
    }

    // Runs kavo --trace --verify on a container: exit 0, the message, the output
    // name, the source rebuilt.
    void expect_rebuilt(const std::string& container, const std::string& message, const std::string& name,
                        std::vector<std::string> options = {})
    {
        // Names the container in each failure below, as one test calls this helper several times.
        SCOPED_TRACE(container);
        // The caller's options go first and the container last. The vector is taken by value, so
        // it can be extended here.
        options.insert(options.end(), {"--trace", "--verify", container});
        RunResult r = kavo(options);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The message must end its line and be followed directly by the output name, so extra text
        // after the description would fail too.
        EXPECT_TRUE(contains(r.err, message + "\nOutput name: " + name + "\n")) << r.err;
        EXPECT_TRUE(contains(r.err, "Verified: ")) << r.err;
        // This shows only that a source is there, perhaps from an earlier call with the same name.
        // Tests that care about its contents compare it with the plain source afterwards.
        EXPECT_TRUE(file_exists(dir.file(name + ".a")));
    }

    TempDir dir;
};

TEST_F(ContainerTools, DiskImagesFromCc1541)
{
    std::string cc1541 = tool("cc1541", "cc1541");
    build_game();
    std::string plain = plain_source();
    // An empty reference would make the comparisons below worthless, so the test stops here.
    ASSERT_FALSE(plain.empty());
    struct Case {
        const char* image;
        std::vector<std::string> flags;
        const char* message;
    } cases[] = {
        {"game.d64", {}, "Disk image: 1541, 35 tracks; file \"GAME\" (PRG, 1 blocks)"},
        {"game40.d64", {"-4"}, "Disk image: 1541, 40 tracks; file \"GAME\" (PRG, 1 blocks)"},
        {"game.d71", {}, "Disk image: 1571, 70 tracks; file \"GAME\" (PRG, 1 blocks)"},
        {"game.d81", {}, "Disk image: 1581, 80 tracks; file \"GAME\" (PRG, 1 blocks)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.flags;
        // The SEQ file goes first so that the default has to pass over it to reach GAME. OTHER
        // holds the same program and can be reached only by name. Apart from the flag for 40
        // tracks, the image's extension tells cc1541 which disk to make.
        args.insert(args.end(), {"-n", "tools disk", "-f", "readme", "-T", "SEQ", "-w", "game.s", "-f", "game",
                                 "-w", "game.prg", "-f", "other", "-w", "game.prg", c.image});
        RunResult made = run(cc1541, args);
        ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
        expect_rebuilt(c.image, c.message, "game");
        // The source must not show that the program came from a disk: it is the same text as for
        // the plain file.
        EXPECT_EQ(read_file(dir.file("game.a")), plain) << c.image;
        // The expected message is the same line with the four letters of GAME replaced by OTHER,
        // as both files take one block.
        expect_rebuilt(c.image, std::string(c.message).replace(std::string(c.message).find("GAME"), 4, "OTHER"),
                       "other", {"--file=OTH*"});
    }
    RunResult list = kavo({"--list", "game.d64"});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    // Three files of one block each leave 661 of the 664 free blocks of an empty disk.
    EXPECT_EQ(list.out, "0 \"TOOLS DISK      \" 00 2A\n"
                        "1    \"README\"           SEQ\n"
                        "1    \"GAME\"             PRG\n"
                        "1    \"OTHER\"            PRG\n"
                        "661 blocks free.\n");
    // The listing goes to standard output and the description to standard error, so the listing
    // can be piped on its own.
    EXPECT_EQ(list.err, "Disk image: 1541, 35 tracks\n");
    EXPECT_FALSE(file_exists(dir.file("readme.a")));

    // The container is evidence of the platform: the C64's BASIC line gives the start.
    RunResult platform = kavo({"-c", "--platform=auto", "game.d64"});
    EXPECT_TRUE(contains(platform.err, "Platform: c64 (disk image)\n")) << platform.err;
    // The BASIC line takes 12 bytes from $0801, so the machine code begins at $080d.
    EXPECT_TRUE(contains(platform.err, "Start: $080d")) << platform.err;

    RunResult missing = kavo({"-c", "--file=nothing", "game.d64"});
    EXPECT_EQ(missing.exit_code, 3);
    EXPECT_EQ(missing.err, "\ngame.d64: no file on the disk matches \"nothing\" (--list shows the directory)\n");
}

TEST_F(ContainerTools, Pc64FilesAndImagesFromCbmconvert)
{
    std::string cbmconvert = tool("cbmconvert", "cbmconvert");
    build_game();
    std::string plain = plain_source();
    // Writes game.p00, with the name GAME inside it.
    RunResult pc64 = run(cbmconvert, {"-P", "-n", "game.prg"});
    ASSERT_EQ(pc64.exit_code, 0) << pc64.out << pc64.err;
    ASSERT_TRUE(file_exists(dir.file("game.p00")));
    std::filesystem::rename(dir.file("game.prg"), dir.file("kept.prg")); // the output must not be read as input
    // The 35 bytes include the load address; the tape's message for the same program further down
    // counts 33 without it.
    expect_rebuilt("game.p00", "PC64 file: \"GAME\" (35 bytes)", "game");
    EXPECT_EQ(read_file(dir.file("game.a")), plain);
    // cbmconvert needs the file under its first name again, since the name in the disk directory
    // comes from it.
    std::filesystem::rename(dir.file("kept.prg"), dir.file("game.prg"));
    RunResult disk = run(cbmconvert, {"-D4", "made.d64", "-n", "game.prg"});
    ASSERT_EQ(disk.exit_code, 0) << disk.out << disk.err;
    expect_rebuilt("made.d64", "Disk image: 1541, 35 tracks; file \"GAME\" (PRG, 1 blocks)", "game");
    EXPECT_EQ(read_file(dir.file("game.a")), plain);
}

TEST_F(ContainerTools, ProgramsFromCl65ForTheAtariTheAppleAndTheNes)
{
    std::string cl65 = tool("cl65", "cc65");
    dir.write_text("main.c", c_source);
    // The target is also the extension of the output, main.atari, main.apple2 and main.nes, so the
    // three files don't overwrite each other.
    for (const char* target : {"atari", "apple2", "nes"}) {
        RunResult b = run(cl65, {"-t", target, "-o", std::string("main.") + target, "main.c"});
        ASSERT_EQ(b.exit_code, 0) << target << b.out << b.err;
    }
    // The Atari binary: its segments, the start from RUNAD.
    RunResult atari = kavo({"--trace", "--verify", "main.atari"});
    EXPECT_EQ(atari.exit_code, 0) << atari.err;
    // The text stops after "INITAD $" because that address depends on the linked program, while
    // RUNAD is compared in full.
    EXPECT_TRUE(contains(atari.err, "Atari DOS binary: 4 segment(s), RUNAD $2001, INITAD $")) << atari.err;
    EXPECT_TRUE(contains(atari.err, "Output name: main\n")) << atari.err; // the container's own name
    EXPECT_TRUE(contains(atari.err, "Start: $2001")) << atari.err;
    EXPECT_TRUE(contains(atari.err, "Verified: ")) << atari.err;
    // RUNAD is expected in the last of the four segments, after the code it points to.
    RunResult segments = kavo({"--list", "main.atari"});
    EXPECT_EQ(segments.exit_code, 0);
    EXPECT_TRUE(contains(segments.out, "segment 4: $02e0-$02e1 (2 bytes) RUNAD\n")) << segments.out;

    // The AppleSingle file: placed at the load address of its ProDOS information.
    RunResult apple = kavo({"--trace", "--verify", "main.apple2"});
    EXPECT_EQ(apple.exit_code, 0) << apple.err;
    EXPECT_TRUE(contains(apple.err, "AppleSingle file")) << apple.err;
    EXPECT_TRUE(contains(apple.err, "Load:  $0803-")) << apple.err;
    EXPECT_TRUE(contains(apple.err, "Verified: ")) << apple.err;
    // A start given on the command line takes the place of the one kavo would find itself.
    RunResult own_start = kavo({"-c", "-s0900", "main.apple2"});
    EXPECT_TRUE(contains(own_start.err, "Start: $0900")) << own_start.err;

    // The iNES ROM: 32 KiB at $8000, the start from the RESET vector, CHR-ROM left out.
    std::string rom = read_file(dir.file("main.nes"));
    // Header, PRG-ROM and CHR-ROM. The offsets below count on this layout, so a different size
    // stops the test.
    ASSERT_EQ(rom.size(), 16u + 32768u + 8192u);
    // The RESET vector at $fffc is offset $7ffc in the 32 KiB at $8000, behind the 16-byte header.
    // The casts matter: char may be signed, and a byte of $80 or more would otherwise be extended
    // with ones and spoil the result.
    unsigned reset = uint8_t(rom[16 + 0x7FFC]) | uint8_t(rom[16 + 0x7FFD]) << 8;
    RunResult nes = kavo({"--trace", "--verify", "main.nes"});
    EXPECT_EQ(nes.exit_code, 0) << nes.err;
    char program_line[80];
    // The end address is the one after the last byte. For a ROM up to $ffff that is $10000, which
    // shows as $0000 in four digits. Only the start has to be filled in.
    std::snprintf(program_line, sizeof program_line, "Load:  $8000-$0000  Start: $%04x", reset);
    EXPECT_TRUE(contains(nes.err, program_line)) << nes.err;
    EXPECT_TRUE(contains(nes.err, "NES ROM (iNES): mapper 0, 32 KiB PRG-ROM, 8 KiB CHR-ROM left out\n")) << nes.err;
    // The three vectors at $fffa are declared as words in the file default.ct that the run leaves
    // behind.
    EXPECT_TRUE(contains(read_file(dir.file("default.ct")), "$fffa,w    ; 6502 vectors: nmi, reset, irq"));
    for (const char* file : {"main.nes", "main.atari", "main.apple2"}) {
        RunResult platform = kavo({"-c", "--platform=auto", file});
        // Chosen by the letters after "main.": n for nes, at for atari, and what remains is
        // apple2.
        const char* expected = file[5] == 'n' ? "Platform: nes (iNES header)\n"
                               : file[5] == 'a' && file[6] == 't' ? "Platform: atari (Atari DOS binary)\n"
                                                                  : "Platform: apple2 (AppleSingle file)\n";
        EXPECT_TRUE(contains(platform.err, expected)) << platform.err;
    }
}

TEST_F(ContainerTools, TapesCartridgesAndDos33BinariesMadeByTheTests)
{
    build_game();
    std::string plain = plain_source();
    std::string prg = read_file(dir.file("game.prg"));
    // The load address is dropped because t64_image takes it separately.
    Bytes body(prg.begin() + 2, prg.end());
    // GAME is second, behind a program of a single RTS, so the name is needed to reach it. Its end
    // address $c3c6 is wrong on purpose; the message must still say 33 bytes.
    dir.write("games.t64", t64_image("MY TAPE", {{"OTHER", 0x0801, {0x60}}, {"GAME", 0x0801, body, 0xC3C6}}));
    expect_rebuilt("games.t64", "Tape image: \"MY TAPE\"; file \"GAME\" (PRG, 33 bytes at $0801)", "game",
                   {"--file=game"});
    EXPECT_EQ(read_file(dir.file("game.a")), plain);

    // An 8 KiB cartridge: the cold start vector at $8000, the warm start at $8002.
    Bytes rom = cartridge_rom(8192, 5);
    // Cold start $8009, warm start $800c, the CBM80 mark, then code: INC $D020 at $8009 and RTI at
    // $800c. The rest of the ROM keeps its generated filling.
    Bytes head = {0x09, 0x80, 0x0C, 0x80, 0xC3, 0xC2, 0xCD, 0x38, 0x30, 0xEE, 0x20, 0xD0, 0x40, 0x4C, 0x09, 0x80};
    std::copy(head.begin(), head.end(), rom.begin());
    dir.write("cart.crt", crt_image("MY CART", 0, 0, 1, {{0, 0x8000, rom}}));
    // The output name comes from the cartridge's own name in lower case, with the blank as an
    // underscore, not from "cart.crt".
    expect_rebuilt("cart.crt", "Cartridge: \"MY CART\", type 0 (normal, 8 KiB) at $8000-$9fff", "my_cart");
    // --check compares the existing source with the program as taken out of the cartridge.
    std::filesystem::copy_file(dir.file("default.ct"), dir.file("my_cart.ct"));
    RunResult check = kavo({"--check", "cart.crt"});
    EXPECT_EQ(check.exit_code, 0) << check.err;
    EXPECT_TRUE(contains(check.err, "Verified: 8192 bytes identical")) << check.err;
    RunResult start = kavo({"-c", "cart.crt"});
    EXPECT_TRUE(contains(start.err, "Start: $8009")) << start.err;
    Bytes changed = rom;
    // One inverted byte at offset 100, which is $64, so the first difference must be reported at
    // $8064. The source written for the unchanged cartridge is still in the folder and is what
    // --check compares with.
    changed[100] ^= 0xFF;
    dir.write("cart.crt", crt_image("MY CART", 0, 0, 1, {{0, 0x8000, changed}}));
    RunResult differs = kavo({"--check", "cart.crt"});
    // A difference has an exit code of its own, 5, apart from 2 for damage and 3 for a failed
    // request.
    EXPECT_EQ(differs.exit_code, 5) << differs.err;
    EXPECT_TRUE(contains(differs.err, "first difference at $8064")) << differs.err;

    // Address $6000, then the length. The 33 bytes fit in the low byte, so the high byte is zero.
    // The code was linked for $0801, but rebuilding it byte for byte doesn't depend on that.
    Bytes dos = {0x00, 0x60, uint8_t(body.size()), 0x00};
    dos.insert(dos.end(), body.begin(), body.end());
    dir.write("hello.bin", dos);
    expect_rebuilt("hello.bin", "DOS 3.3 binary: 33 bytes at $6000", "hello");
}

TEST_F(ContainerTools, DamagedContainersEndWithTheirMessageNeverAHang)
{
    Bytes loop = d64_image({{"GAME", {0x00, 0x10, 0x60}}});
    // The first two bytes of the directory sector are its link; they now lead back to track 18,
    // sector 1 itself.
    loop[d64_offset(18, 1)] = 18;
    loop[d64_offset(18, 1) + 1] = 1;
    dir.write("loop.d64", loop);
    Bytes chain = d64_image({{"GAME", {0x00, 0x10, 0x60}}});
    chain[d64_offset(1, 0)] = 1; // the file's last sector links back to itself
    chain[d64_offset(1, 0) + 1] = 0;
    dir.write("chain.d64", chain);
    Bytes cart = crt_image("X", 0, 0, 1, {{0, 0x8000, Bytes(8192)}});
    cart.resize(cart.size() - 100);
    dir.write("cut.crt", cart);
    // The header claims 8 banks of 16 KiB, 128 KiB in all, and the file is then filled up to just
    // one bank.
    Bytes nes = {'N', 'E', 'S', 0x1A, 8, 0};
    nes.resize(16 + 16384);
    dir.write("claims.nes", nes);
    // The segment runs from $2000 to $20ff, 256 bytes, of which one is there.
    Bytes xex = {0xFF, 0xFF, 0x00, 0x20, 0xFF, 0x20, 0x60};
    dir.write("short.xex", xex);
    // The timeout command ends a run after 60 seconds with an exit code of its own, 124. A reader
    // that follows a loop for ever thus fails the comparison of exit codes and doesn't block the
    // test suite.
    std::string timeout = tool("timeout", "coreutils");
    struct Case {
        const char* file;
        int exit_code;
        const char* message;
    } cases[] = {
        {"loop.d64", 2, "the directory chain loops (track 18, sector 1 comes again)"},
        {"chain.d64", 2, "the file's track/sector chain loops (track 1, sector 0 comes again)"},
        {"cut.crt", 2, "CHIP packet 1 at offset $40 is longer than the file"},
        {"claims.nes", 2, "the header claims 128 KiB of PRG-ROM and 0 KiB of CHR-ROM, the file holds 16384 bytes "
                          "after the header"},
        {"short.xex", 2, "segment 1 ($2000-$20ff) ends past the end of the file"},
    };
    for (const Case& c : cases) {
        // Goes through run and not kavo, since timeout is the program started here. The fixed date
        // isn't needed, as no source is expected.
        RunResult r = run(timeout, {"60", KAVO_BINARY, "-c", c.file});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.file;
        // The whole of standard error is compared, so a second message or a warning would fail
        // too, and standard output must stay empty.
        EXPECT_EQ(r.err, std::string("\n") + c.file + ": " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(ContainerTools, NamesThatTryToLeaveTheFolderStayInIt)
{
    std::string cc1541 = tool("cc1541", "cc1541");
    build_game();
    // Two levels down, so that "../../x" taken literally would end in the test's own top folder,
    // where the checks below can see it.
    std::filesystem::create_directories(dir.path / "a" / "b");
    // In cc1541's names #2f is the character with that hexadecimal code, the slash. The second
    // name is thus an absolute path as stored on the disk.
    RunResult made = run(cc1541, {"-f", "../../x", "-w", "game.prg", "-f", "#2f#65tc#2fpasswd", "-w", "game.prg",
                                  "a/b/evil.d64"});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    std::string inner = (dir.path / "a" / "b").string();
    RunResult r = kavo({"-c", "evil.d64"}, inner);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The message shows the name as the disk has it; only the output name is changed.
    EXPECT_TRUE(contains(r.err, "file \"../../X\"")) << r.err;
    EXPECT_TRUE(contains(r.err, "Output name: x\n")) << r.err;
    EXPECT_TRUE(file_exists(inner + "/x.a"));
    // The folder two levels up must get neither the source nor a file x.lb.
    EXPECT_FALSE(file_exists(dir.file("x.a")));
    EXPECT_FALSE(file_exists(dir.file("x.lb")));
    // The question marks stand for the two slashes. The first slash disappears from the output
    // name and the second becomes an underscore.
    RunResult slash = kavo({"-c", "--file=?ETC?PASSWD", "evil.d64"}, inner);
    EXPECT_EQ(slash.exit_code, 0) << slash.err;
    EXPECT_TRUE(contains(slash.err, "Output name: etc_passwd\n")) << slash.err;

    // A name with nothing safe in it: the container's own name.
    dir.write("odd name.t64", t64_image("T", {{"...", 0x1000, {0x60}}}));
    // The tape's file is called "...", of which nothing remains. The container's name is then used
    // without its extension and keeps its blank.
    RunResult odd = kavo({"-c", "odd name.t64"});
    EXPECT_TRUE(contains(odd.err, "Output name: odd name\n")) << odd.err;
}

} // namespace
