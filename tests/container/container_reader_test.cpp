// The container readers on images made from the formats' documented layouts:
// what each finds and where it places it, the start and entry points, the
// listings, and the damaged containers with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavo/container/container.h"
#include "tests/container/container_writer.h"

namespace {

// The container's kind and what its reader made of it.
ContainerResult read(const Bytes& bytes, const ContainerRequest& request = {}, const char* name = "file")
{
    // Detection runs first and its answer selects the reader, so each test that calls this helper
    // covers both steps. EXPECT_NE doesn't stop the helper: after a failed detection the reader is
    // still called with kind none. The default name "file" has no extension, which leaves the
    // contents alone to decide; formats that need the name as a hint must pass one.
    ContainerKind kind = detect_container(bytes.data(), bytes.size(), name);
    EXPECT_NE(kind, ContainerKind::none) << name;
    return read_container(kind, bytes.data(), bytes.size(), request);
}

// The name may hold wildcards. An empty name acts like no request, which the table-driven tests
// use to get the default choice.
ContainerRequest asking_for_file(const std::string& name)
{
    ContainerRequest request;
    request.file_name = name;
    return request;
}

// Banks count from 0, so the first bank is asked for with 0.
ContainerRequest asking_for_bank(int bank)
{
    ContainerRequest request;
    request.bank = bank;
    return request;
}

ContainerRequest listing()
{
    ContainerRequest request;
    request.list = true;
    return request;
}

// A load-address file: the address, then the bytes.
Bytes prg(uint16_t load, const Bytes& bytes)
{
    // Low byte first, as the 6502 stores addresses: $0801 becomes 01 08. The cast to uint8_t drops
    // the high byte from the first element.
    Bytes out = {uint8_t(load), uint8_t(load >> 8)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Joins the parts in the order given, so a test can put a handmade header in front of generated
// data.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// LDA #$00, JSR $FFD2, RTS. The tests depend on its length of six bytes: it gives "6 bytes" in the
// descriptions and end addresses such as $2005 for a segment at $2000.
const Bytes game = {0xA9, 0x00, 0x20, 0xD2, 0xFF, 0x60};

// A signature outranks the name: the tape is found although it is called "x.bin". The name matters
// where the bytes alone can be read in two ways, or where a disk image has nothing else to show
// for itself.
TEST(ContainerDetect, FormatsByContentsAndTheExtensionOnlyAsATieBreaker)
{
    // Address $0300, length 2, then exactly two bytes. The length field agrees with the size of
    // the file, yet the four header bytes could as well be the start of a C64 program, so only the
    // extension can settle it.
    Bytes dos33 = {0x00, 0x03, 0x02, 0x00, 0xEA, 0x60};
    struct Case {
        Bytes bytes;
        const char* name;
        ContainerKind kind;
    } cases[] = {
        {d64_image({{"GAME", prg(0x1000, game)}}), "game", ContainerKind::cbm_disk},
        {Bytes(1000, 0), "cut.d64", ContainerKind::cbm_disk},
        {t64_image("TAPE", {{"GAME", 0x1000, game}}), "x.bin", ContainerKind::t64},
        {crt_image("CART", 0, 0, 1, {{0, 0x8000, Bytes(8192)}}), "x", ContainerKind::crt},
        {concat({{'N', 'E', 'S', 0x1A, 1, 0}, Bytes(10), Bytes(16384)}), "x", ContainerKind::ines},
        {concat({{'C', '6', '4', 'F', 'i', 'l', 'e', 0}, Bytes(18), prg(0x1000, game)}), "x", ContainerKind::pc64},
        {concat({{0xFF, 0xFF, 0x00, 0x20, 0x05, 0x20}, game}), "x", ContainerKind::atari_binary},
        {concat({{0x00, 0x05, 0x16, 0x00}, Bytes(22)}), "x", ContainerKind::apple_single},
        {dos33, "prog.bin", ContainerKind::dos33_binary},
        // The same bytes as a C64 program: its load address $0300 and the bytes.
        {dos33, "prog.prg", ContainerKind::none},
        {prg(0x1000, game), "game.prg", ContainerKind::none},
        {prg(0x1000, game), "game", ContainerKind::none},
        {Bytes(174848, 0), "zeros", ContainerKind::none},
    };
    // Two cases mark the limits for disks. 1000 zero bytes named .d64 count as a disk, so that the
    // reader can report the wrong size, while 174848 zero bytes without an extension do not,
    // although the size is right.
    for (const Case& c : cases)
        EXPECT_EQ(detect_container(c.bytes.data(), c.bytes.size(), c.name), c.kind) << c.name;
}

// Names become lower case, and characters that don't belong in a file name turn into underscores
// or vanish at the front. Hyphens and underscores inside a name stay, but leading ones go, so
// "--rf" can't be taken for an option. A name with nothing usable gives an empty string, and the
// caller then needs another name.
TEST(ContainerNames, SafeBaseNames)
{
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {
        {"GAME", "game"},           {"HELLO WORLD", "hello_world"}, {"../../x", "x"},
        {"a/b\\c:d", "a_b_c_d"},    {"\x01\x1b[2J", "2j"},         {"--rf", "rf"},
        {"...", ""},                {"", ""},                      {"Part-2_b", "part-2_b"},
        {"?????", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safe_base_name(c.name), c.safe) << c.name;
    // Long names are cut to 64 characters: 100 letters go in and the first 64 come out.
    EXPECT_EQ(safe_base_name(std::string(100, 'a')), std::string(64, 'a'));
}

TEST(ContainerDisk, FilePickedAsThe1541MatchesIt)
{
    Bytes disk = d64_image({{"DATA", prg(0x2000, {1, 2, 3}), 0x81},
                            {"GAME", prg(0x1000, game)},
                            {"GAME TWO", prg(0x3000, {0x60})}});
    struct Case {
        const char* pattern;
        uint16_t load; // 0: no file found
    } cases[] = {
        {"", 0x1000},      {"GAME", 0x1000}, {"game", 0x1000},     {"GAME TWO", 0x3000}, {"g*", 0x1000},
        {"GAME*", 0x1000}, {"GAME ?WO", 0x3000}, {"????", 0x2000}, {"*", 0x2000},        {"GAM", 0},
        {"GAMES", 0},      {"?", 0},
    };
    // Matching ignores case and follows directory order, so "g*" stops at GAME before GAME TWO.
    // Without an asterisk the lengths must agree: "GAM", "GAMES" and "?" find nothing.
    for (const Case& c : cases) {
        ContainerResult r = read(disk, asking_for_file(c.pattern));
        if (c.load == 0) {
            // Exit code 3 stands for a request that a sound container can't meet; damage to the
            // container itself gives 2.
            EXPECT_EQ(r.exit_code, 3) << c.pattern;
            EXPECT_EQ(r.error, "no file on the disk matches \"" + std::string(c.pattern) +
                                   "\" (--list shows the directory)");
            continue;
        }
        EXPECT_EQ(r.exit_code, 0) << c.pattern << ": " << r.error;
        EXPECT_EQ(r.load, c.load) << c.pattern;
    }
    // No request at all must choose the same file as the empty pattern. The two address bytes and
    // six program bytes fit in one sector, hence 1 block. The start of -1 means that the container
    // names none, as a disk directory has no field for it.
    ContainerResult r = read(disk);
    EXPECT_EQ(r.description, "Disk image: 1541, 35 tracks; file \"GAME\" (PRG, 1 blocks)");
    EXPECT_EQ(r.program_name, "GAME");
    EXPECT_EQ(r.image, game);
    EXPECT_EQ(r.start, -1);
    EXPECT_EQ(r.platform, ContainerPlatform::c64);
}

TEST(ContainerDisk, ProgramAcrossSectorsAndTheListing)
{
    // With its load address the file has 602 bytes. A sector carries 254 of them after its two
    // link bytes, so the chain is 254 + 254 + 94 bytes in three sectors, the 3 of the listing.
    Bytes big(600);
    // Multiplying by 13 gives each sector different contents, so sectors joined in the wrong order
    // or link bytes left in the data would show in the comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 13);
    // The top bits of the type byte drive the marks in the listing. $02 lacks the closed bit $80
    // and gets an asterisk, $C2 has $80 and the lock bit $40 and gets "<". The low bits say PRG in
    // both.
    Bytes disk = d64_image({{"BIG", prg(0x0801, big)}, {"OPEN", prg(0x1000, game), 0x02}, {"LOCKED", prg(0x1000, game), 0xC2}});
    ContainerResult r = read(disk);
    ASSERT_EQ(r.exit_code, 0) << r.error;
    EXPECT_EQ(r.load, 0x0801);
    EXPECT_EQ(r.image, big);
    // A listing request leaves the description without a file, since none is chosen.
    ContainerResult l = read(disk, listing());
    EXPECT_EQ(l.listing, "0 \"TEST DISK       \" 01 2A\n"
                         "3    \"BIG\"              PRG\n"
                         "1    \"OPEN\"            *PRG\n"
                         "1    \"LOCKED\"           PRG<\n"
                         "664 blocks free.\n"); // the tests' writer leaves the BAM as on a blank disk
    EXPECT_EQ(l.description, "Disk image: 1541, 35 tracks");
}

TEST(ContainerDisk, DamagedImagesAreRefusedWithTheirReason)
{
    Bytes good = d64_image({{"GAME", prg(0x1000, game)}, {"NEXT", prg(0x1000, game)}});
    // The first directory sector. Bytes 0 and 1 link to the next sector; the entries are 32 bytes
    // apart, with the type at offset 2 and the start track and sector at 3 and 4.
    size_t dir = d64_offset(18, 1);
    // The first file written, GAME, starts at track 1, sector 0, so a patch here changes the link
    // of its only sector.
    size_t file = d64_offset(1, 0);
    struct Case {
        const char* what;
        size_t at;
        Bytes patch;
        const char* error;
        const char* file_name;
    } cases[] = {
        {"directory loops", dir, {18, 1}, "the directory chain loops (track 18, sector 1 comes again)", ""},
        {"directory leaves the disk", dir, {36, 0}, "the directory chain points outside the disk (track 36, sector 0)", ""},
        {"directory sector past the track", d64_offset(18, 0), {18, 19},
         "the directory chain points outside the disk (track 18, sector 19)", ""},
        {"file loops", file, {1, 0}, "the file's track/sector chain loops (track 1, sector 0 comes again)", ""},
        {"file leaves the disk", file, {41, 3}, "the file's track/sector chain points outside the disk (track 41, sector 3)", ""},
        {"file starts on track 0", dir + 3, {0, 5}, "the file's track/sector chain points outside the disk (track 0, sector 5)", "GAME"},
        {"no PRG file", dir + 2, {0x81}, "the disk holds no PRG file (--list shows the directory)", ""},
    };
    // The bounds are tested just past their ends: track 36 on a 35-track disk, and sector 19 on
    // track 18, whose sectors run from 0 to 18. A loop is a link from a sector to itself, the
    // shortest there can be.
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, otherwise the damage would add up and a later case
        // could report an earlier one's error.
        Bytes disk = good;
        // The patch changes the type of GAME only. NEXT, 32 bytes further on, must stop being a
        // PRG as well, or the reader would simply choose it.
        if (std::string(c.what) == "no PRG file")
            disk[dir + 32 + 2] = 0x81;
        std::copy(c.patch.begin(), c.patch.end(), disk.begin() + long(c.at));
        // The .d64 name keeps detection on the disk reader whatever the patch has overwritten.
        ContainerResult r = read(disk, asking_for_file(c.file_name), "damaged.d64");
        EXPECT_EQ(r.error, c.error) << c.what;
        // A disk without a PRG is intact and merely has nothing to offer, so it ends with 3 and
        // the damaged ones with 2.
        EXPECT_EQ(r.exit_code, std::string(c.what) == "no PRG file" ? 3 : 2) << c.what;
    }
    // One byte short is enough to be refused: the size must fit a known layout exactly. The .d64
    // name gets the image past detection so that the reader can say so.
    Bytes cut(good.begin(), good.end() - 1);
    ContainerResult r = read(cut, {}, "game.d64");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.error, "the image is 174847 bytes long, cut short or too long for a disk image (a 35-track 1541 "
                       "image has 174848)");
}

TEST(ContainerTape, FilesWithTheirAddressesAndAWrongEndAddressMended)
{
    // GAME really ends at $c006, but its entry says $c3c6, which would be 966 bytes. The reader
    // has to go by what the file holds, and the description shows the corrected 6 bytes.
    Bytes tape = t64_image("DEMO TAPE", {{"FIRST", 0x0801, {1, 2, 3}}, {"GAME", 0xC000, game, 0xC3C6}});
    ContainerResult r = read(tape, asking_for_file("game"));
    ASSERT_EQ(r.exit_code, 0) << r.error;
    EXPECT_EQ(r.load, 0xC000);
    EXPECT_EQ(r.image, game); // the end address $c3c6 claims more than the file holds
    EXPECT_EQ(r.description, "Tape image: \"DEMO TAPE\"; file \"GAME\" (PRG, 6 bytes at $c000)");
    // Without a name the first file on the tape is taken.
    EXPECT_EQ(read(tape).image, Bytes({1, 2, 3}));
    EXPECT_EQ(read(tape, listing()).listing, "0 \"DEMO TAPE\"\n"
                                             "1    \"FIRST\"            PRG\n"
                                             "1    \"GAME\"             PRG\n");
    ContainerResult none = read(tape, asking_for_file("X*"));
    EXPECT_EQ(none.exit_code, 3);
    EXPECT_EQ(none.error, "no file on the tape matches \"X*\" (--list shows its directory)");

    Bytes past = tape;
    // Entries start after the 64-byte header and take 32 bytes each, so this is the second entry.
    // Offset 8 is the low end of its data position, little-endian; $ffff lies far beyond this
    // small file.
    past[64 + 32 + 8] = 0xFF;
    past[64 + 32 + 9] = 0xFF;
    EXPECT_EQ(read(past).error, "entry 2 of the tape starts past the end of the file");
    Bytes slots = tape;
    // The low byte of the count of directory slots. 200 entries of 32 bytes would need 6400 bytes
    // after the header.
    slots[34] = 200;
    EXPECT_EQ(read(slots).error, "the tape's directory of 200 entries runs past the end of the file");
    // 40 bytes keep the signature, so detection still succeeds, but not the whole 64-byte header.
    Bytes cut(tape.begin(), tape.begin() + 40);
    ContainerResult c = read(cut);
    EXPECT_EQ(c.exit_code, 2);
    EXPECT_EQ(c.error, "the tape's header is cut short");
}

TEST(ContainerPc64, NameAndProgram)
{
    // The header is 26 bytes: 8 of signature, then the name filled up with zeros, here 7 letters
    // and 11 zeros. The load address follows at offset 26.
    Bytes file = concat({{'C', '6', '4', 'F', 'i', 'l', 'e', 0, 'M', 'Y', ' ', 'G', 'A', 'M', 'E'}, Bytes(11),
                         prg(0x4000, game)});
    ContainerResult r = read(file);
    ASSERT_EQ(r.exit_code, 0) << r.error;
    EXPECT_EQ(r.program_name, "MY GAME");
    EXPECT_EQ(r.load, 0x4000);
    EXPECT_EQ(r.image, game);
    // The file holds a single program, but a request is still compared with its name and can fail
    // with 3.
    EXPECT_EQ(read(file, asking_for_file("other")).exit_code, 3);
    // 27 bytes leave one byte after the header, half a load address.
    EXPECT_EQ(read(Bytes(file.begin(), file.begin() + 27)).error, "the PC64 file holds no load address and bytes");
}

// A cartridge ROM at $8000 with the CBM80 mark and its two vectors.
Bytes cbm80_rom(size_t size, uint16_t cold, uint16_t warm)
{
    // The generated filling is overwritten only in its first nine bytes: two vectors, low byte
    // first, and the five mark bytes at offset 4. The first free address is therefore $8009, the
    // cold start that several tests use.
    Bytes rom = cartridge_rom(size, 1);
    Bytes head = {uint8_t(cold), uint8_t(cold >> 8), uint8_t(warm), uint8_t(warm >> 8), 0xC3, 0xC2, 0xCD, 0x38, 0x30};
    std::copy(head.begin(), head.end(), rom.begin());
    return rom;
}

TEST(ContainerCartridge, PlacedWhereTheHardwareMapsIt)
{
    // The cold start vector becomes the start and the warm start vector an additional entry point.
    // The line levels 0 and 1 after the type select 8 KiB at $8000.
    Bytes rom8 = cbm80_rom(8192, 0x8009, 0x8100);
    ContainerResult r8 = read(crt_image("GAME 8K", 0, 0, 1, {{0, 0x8000, rom8}}));
    ASSERT_EQ(r8.exit_code, 0) << r8.error;
    EXPECT_EQ(r8.load, 0x8000);
    EXPECT_EQ(r8.image, rom8);
    EXPECT_EQ(r8.start, 0x8009);
    EXPECT_EQ(r8.entry_points, std::vector<uint16_t>({0x8100}));
    EXPECT_EQ(r8.description, "Cartridge: \"GAME 8K\", type 0 (normal, 8 KiB) at $8000-$9fff");
    EXPECT_EQ(r8.program_name, "GAME 8K");

    // The cold start points to $a000, in the second chip, so the start is inside the image only if
    // both chips are joined. Levels 0 and 0 select this 16 KiB layout.
    Bytes low = cbm80_rom(8192, 0xA000, 0x8009), high = cartridge_rom(8192, 2);
    ContainerResult r16 = read(crt_image("BIG", 0, 0, 0, {{0, 0x8000, low}, {0, 0xA000, high}}));
    ASSERT_EQ(r16.exit_code, 0) << r16.error;
    EXPECT_EQ(r16.image, concat({low, high}));
    EXPECT_EQ(r16.start, 0xA000);
    EXPECT_EQ(r16.description, "Cartridge: \"BIG\", type 0 (normal, 16 KiB) at $8000-$bfff");

    // Levels 1 and 0 select Ultimax, where the ROM covers the processor's own vectors. $fffa is
    // offset $1ffa in a ROM at $e000. The start comes from RESET, and NMI and IRQ become entry
    // points in that order, with no CBM80 mark needed.
    Bytes ultimax = cartridge_rom(8192, 3);
    ultimax[0x1FFA] = 0x00, ultimax[0x1FFB] = 0xE1; // NMI $e100
    ultimax[0x1FFC] = 0x00, ultimax[0x1FFD] = 0xE0; // RESET $e000
    ultimax[0x1FFE] = 0x00, ultimax[0x1FFF] = 0xE2; // IRQ $e200
    ContainerResult ru = read(crt_image("MAX", 0, 1, 0, {{0, 0xE000, ultimax}}));
    ASSERT_EQ(ru.exit_code, 0) << ru.error;
    EXPECT_EQ(ru.load, 0xE000);
    EXPECT_EQ(ru.start, 0xE000);
    EXPECT_EQ(ru.entry_points, std::vector<uint16_t>({0xE100, 0xE200}));
    EXPECT_EQ(ru.description, "Cartridge: \"MAX\", type 0 (normal, Ultimax) at $e000-$ffff");
}

TEST(ContainerCartridge, BankSwitchedTakesTheBankAsked)
{
    // The banks share the address $8000 and differ in their filling, so comparing the image with
    // filling 22 proves that bank 2 was taken. Only bank 0 carries the CBM80 mark.
    Bytes crt = crt_image("BANKS", 19, 0, 1,
                          {{0, 0x8000, cbm80_rom(8192, 0x8009, 0x8009)}, {1, 0x8000, cartridge_rom(8192, 11)},
                           {2, 0x8000, cartridge_rom(8192, 22)}});
    ContainerResult r0 = read(crt);
    ASSERT_EQ(r0.exit_code, 0) << r0.error;
    EXPECT_EQ(r0.description, "Cartridge: \"BANKS\", type 19 (bank-switched); bank 0 of 3 at $8000-$9fff (--bank "
                              "picks another)");
    ContainerResult r2 = read(crt, asking_for_bank(2));
    ASSERT_EQ(r2.exit_code, 0) << r2.error;
    EXPECT_EQ(r2.image, cartridge_rom(8192, 22));
    EXPECT_EQ(r2.load, 0x8000);
    // A bank that isn't there is a failed request, not damage, so the exit code is 3 and the
    // message gives the valid range.
    ContainerResult r5 = read(crt, asking_for_bank(5));
    EXPECT_EQ(r5.exit_code, 3);
    EXPECT_EQ(r5.error, "the cartridge has no ROM in bank 5 (banks 0 to 2; --list shows them)");
    EXPECT_EQ(read(crt, listing()).listing, "bank 0: $8000-$9fff (8192 bytes, ROM)\n"
                                            "bank 1: $8000-$9fff (8192 bytes, ROM)\n"
                                            "bank 2: $8000-$9fff (8192 bytes, ROM)\n");
}

TEST(ContainerCartridge, DamagedPackets)
{
    // The second packet starts at $2050: $40 of file header, $10 of packet header and $2000 of
    // data. Both messages about this packet name that offset.
    Bytes good = crt_image("X", 0, 0, 1, {{0, 0x8000, Bytes(8192)}, {0, 0xA000, Bytes(8192)}});
    Bytes cut(good.begin(), good.end() - 1);
    EXPECT_EQ(read(cut).error, "CHIP packet 2 at offset $2050 is longer than the file");
    Bytes bad = good;
    bad[0x2050] = 'X';
    EXPECT_EQ(read(bad).error, "no CHIP packet at offset $2050");
    // The first chip covers $8000-$9fff and the second $9000-$9fff. Within one bank two ROMs can't
    // answer at the same address.
    Bytes overlap = crt_image("X", 0, 0, 1, {{0, 0x8000, Bytes(8192)}, {0, 0x9000, Bytes(4096)}});
    EXPECT_EQ(read(overlap).error, "CHIP packets 1 and 2 of bank 0 overlap");
    // The packet length is big-endian at $44 to $47, and its low byte is changed here. The true
    // value is $2010, the packet header included.
    Bytes shorter = good;
    shorter[0x47] = 0x0F; // a packet length of $200f, shorter than its 8 KiB of data
    ContainerResult r = read(shorter);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.error, "CHIP packet 1 at offset $40 is shorter than its data");
}

// An iNES file: header, PRG banks (each filled with its number), 8 KiB CHR-ROM,
// the vectors at the end of the last bank.
Bytes ines(unsigned banks, uint16_t reset, uint16_t nmi, uint16_t irq)
{
    // Byte 4 counts the 16 KiB PRG banks, byte 5 the 8 KiB CHR banks, always one here, and bytes 6
    // and 7 are the flags. The header is then filled to 16 bytes.
    Bytes out = {'N', 'E', 'S', 0x1A, uint8_t(banks), 1, 0, 0};
    out.resize(16, 0);
    // The filling is the bank number plus one, so bank 0 reads as 1. Tests recognise a bank by a
    // single byte.
    for (unsigned b = 0; b < banks; ++b)
        out.insert(out.end(), 16384, uint8_t(b + 1));
    // Must be taken before the CHR-ROM is appended, since the vectors belong to the last PRG bank.
    // They are stored as NMI, RESET, IRQ, not in the order of the parameters.
    size_t v = out.size() - 6;
    Bytes vectors = {uint8_t(nmi), uint8_t(nmi >> 8), uint8_t(reset), uint8_t(reset >> 8), uint8_t(irq),
                     uint8_t(irq >> 8)};
    std::copy(vectors.begin(), vectors.end(), out.begin() + long(v));
    out.insert(out.end(), 8192, 0xEE);
    return out;
}

TEST(ContainerNes, PrgRomPlacedStartedAtResetAndChrLeftOut)
{
    // Two banks fill $8000-$ffff, so nothing has to be chosen. Offset $4000 of the image is where
    // the second bank begins, at $c000.
    ContainerResult r32 = read(ines(2, 0x8000, 0x9000, 0xFFF0));
    ASSERT_EQ(r32.exit_code, 0) << r32.error;
    EXPECT_EQ(r32.load, 0x8000);
    EXPECT_EQ(r32.image.size(), 32768u);
    EXPECT_EQ(r32.image[0], 1);
    EXPECT_EQ(r32.image[0x4000], 2);
    EXPECT_EQ(r32.start, 0x8000);
    EXPECT_EQ(r32.entry_points, std::vector<uint16_t>({0x9000, 0xFFF0}));
    EXPECT_EQ(r32.description, "NES ROM (iNES): mapper 0, 32 KiB PRG-ROM, 8 KiB CHR-ROM left out");

    // A single bank appears at both $8000 and $c000, and the RESET vector decides which one is
    // used: $c123 places it at $c000, and $8123 further down at $8000. Equal NMI and IRQ vectors
    // are both kept as entry points.
    ContainerResult r16 = read(ines(1, 0xC123, 0xC000, 0xC000));
    ASSERT_EQ(r16.exit_code, 0) << r16.error;
    EXPECT_EQ(r16.load, 0xC000);
    EXPECT_EQ(r16.image.size(), 16384u);
    EXPECT_EQ(r16.start, 0xC123);
    EXPECT_EQ(r16.entry_points, std::vector<uint16_t>({0xC000, 0xC000}));
    EXPECT_EQ(r16.description,
              "NES ROM (iNES): mapper 0, 16 KiB PRG-ROM, 8 KiB CHR-ROM left out; 16 KiB at $c000 (mirrored at $8000)");
    EXPECT_EQ(read(ines(1, 0x8123, 0, 0)).load, 0x8000); // code built for $8000

    // With more than two banks the last stays at $c000 and the request picks the one at $8000,
    // bank 0 by default. Asking for bank 1 gives fillings 2 and 4, that is banks 1 and 3.
    Bytes four = ines(4, 0xC000, 0, 0);
    ContainerResult r1 = read(four, asking_for_bank(1));
    ASSERT_EQ(r1.exit_code, 0) << r1.error;
    EXPECT_EQ(r1.image[0], 2);
    EXPECT_EQ(r1.image[0x4000], 4);
    EXPECT_EQ(read(four).image[0], 1);
    // Bank 3 exists but is already fixed at $c000, so it can't be asked for at $8000 too.
    ContainerResult r3 = read(four, asking_for_bank(3));
    EXPECT_EQ(r3.exit_code, 3);
    EXPECT_EQ(r3.error, "there is no bank 3 to place at $8000: give --bank=0 to 2 (bank 3 is fixed at $c000)");
    EXPECT_EQ(read(four, listing()).listing,
              "PRG-ROM: 4 banks of 16 KiB; --bank=0 to 2 at $8000, bank 3 fixed at $c000\n"
              "CHR-ROM: 1 bank(s) of 8 KiB, not code\n");

    Bytes claims = ines(2, 0x8000, 0, 0);
    // Three banks and the CHR-ROM would need 57344 bytes; two banks and the CHR-ROM are 40960.
    claims[4] = 3;
    ContainerResult bad = read(claims);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.error, "the header claims 48 KiB of PRG-ROM and 8 KiB of CHR-ROM, the file holds 40960 bytes after "
                         "the header");
    // Bit 2 of flag byte 6 announces a 512-byte trainer between header and PRG-ROM. The reader
    // must skip it: without that the image would begin with $77 and all the rest would be shifted.
    Bytes trainer = ines(2, 0x8000, 0, 0);
    trainer[6] = 0x04;
    trainer.insert(trainer.begin() + 16, 512, 0x77);
    EXPECT_EQ(read(trainer).image, read(ines(2, 0x8000, 0, 0)).image);
}

// An Atari DOS binary segment: first and last address, then the bytes.
Bytes segment(uint16_t first, const Bytes& bytes, bool marker = false)
{
    // The last address is inclusive: two bytes at $2000 end at $2001. The bytes must not be empty,
    // or the end would come before the start.
    uint16_t last = uint16_t(first + bytes.size() - 1);
    Bytes out;
    // The $ffff marker is needed in front of the first segment and optional before later ones, so
    // the tests can mix both.
    if (marker)
        out = {0xFF, 0xFF};
    out.insert(out.end(), {uint8_t(first), uint8_t(first >> 8), uint8_t(last), uint8_t(last >> 8)});
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

TEST(ContainerAtari, SegmentsRunadAndInitad)
{
    // The segments at $02e2 and $02e0 only carry addresses, INITAD $2001 and RUNAD $3000. They
    // supply the entry point and the start but aren't part of the image, which would otherwise
    // begin at $02e0. The third segment has a marker in the middle of the file.
    Bytes xex = concat({segment(0x2000, {0x60, 0x60}, true), segment(0x02E2, {0x01, 0x20}),
                        segment(0x3000, game, true), segment(0x02E0, {0x00, 0x30})});
    ContainerResult r = read(xex);
    ASSERT_EQ(r.exit_code, 0) << r.error;
    EXPECT_EQ(r.load, 0x2000);
    // From $2000 up to and including $3005. The space between the two code segments is filled so
    // that each byte sits at its address minus $2000.
    EXPECT_EQ(r.image.size(), 0x1006u);
    EXPECT_EQ(r.image[0x1000], 0xA9);
    EXPECT_EQ(r.image[0x800], 0); // the gap
    EXPECT_EQ(r.start, 0x3000);
    EXPECT_EQ(r.entry_points, std::vector<uint16_t>({0x2001}));
    EXPECT_EQ(r.description, "Atari DOS binary: 4 segment(s), RUNAD $3000, INITAD $2001; zeros in the gaps "
                             "$2002-$2fff");
    EXPECT_EQ(read(xex, listing()).listing, "segment 1: $2000-$2001 (2 bytes)\n"
                                            "segment 2: $02e2-$02e3 (2 bytes) INITAD\n"
                                            "segment 3: $3000-$3005 (6 bytes)\n"
                                            "segment 4: $02e0-$02e1 (2 bytes) RUNAD\n");
    EXPECT_EQ(r.platform, ContainerPlatform::atari);

    // Both segments claim $2004 and $2005, so one image can't hold them. The file isn't damaged
    // and each segment can be read alone, hence exit code 3 and the hint.
    Bytes overlap = concat({segment(0x2000, game, true), segment(0x2004, game)});
    ContainerResult o = read(overlap);
    EXPECT_EQ(o.exit_code, 3);
    EXPECT_EQ(o.error, "segments 1 ($2000-$2005) and 2 ($2004-$2009) overlap; --segment=N picks one");
    ContainerRequest second;
    // Segments count from 1, as in the listing, unlike banks.
    second.segment = 2;
    ContainerResult s = read(overlap, second);
    ASSERT_EQ(s.exit_code, 0) << s.error;
    EXPECT_EQ(s.load, 0x2004);
    EXPECT_EQ(s.image, game);
    second.segment = 3;
    EXPECT_EQ(read(overlap, second).error, "there is no segment 3: give --segment=1 to 2");

    Bytes past = concat({segment(0x2000, game, true), segment(0x3000, game)});
    past.pop_back();
    ContainerResult p = read(past);
    EXPECT_EQ(p.exit_code, 2);
    EXPECT_EQ(p.error, "segment 2 ($3000-$3005) ends past the end of the file");
    // The second header has first address $3000 and last address $2000, which would give a
    // negative length.
    Bytes backwards = concat({segment(0x2000, game, true), {0x00, 0x30, 0x00, 0x20}});
    EXPECT_EQ(read(backwards).error, "segment 2 ends at $2000, before its start $3000");
    // One byte is left after the first segment, where a header needs four.
    Bytes stub = concat({segment(0x2000, game, true), {0x00}});
    EXPECT_EQ(read(stub).error, "the header of segment 2 is cut short");
}

// An AppleSingle file with a data fork, a real name and ProDOS file information.
Bytes apple_single(const Bytes& fork, uint16_t load, const std::string& name)
{
    // AppleSingle numbers are big-endian, unlike those of the other helpers here, so the highest
    // byte is pushed first.
    auto be32 = [](Bytes& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
    };
    Bytes out = {0x00, 0x05, 0x16, 0x00, 0x00, 0x02, 0x00, 0x00};
    out.resize(24, 0);
    out.insert(out.end(), {0x00, 0x03});
    // The offset just after the table: 26 bytes of header and three descriptors of 12 bytes. For
    // the name HELLO the name is at 62, the file information at 67 and the data fork at 75.
    uint32_t at = 26 + 3 * 12;
    // Each descriptor is an id, an offset and a length: id 3 the real name, 11 the ProDOS
    // information, 1 the data fork. Their offsets must follow the order in which the parts are
    // appended below.
    be32(out, 3), be32(out, at), be32(out, uint32_t(name.size()));
    be32(out, 11), be32(out, at + uint32_t(name.size())), be32(out, 8);
    be32(out, 1), be32(out, at + uint32_t(name.size()) + 8), be32(out, uint32_t(fork.size()));
    out.insert(out.end(), name.begin(), name.end());
    // ProDOS information: access, file type $06 for binary, then the auxiliary type in four bytes,
    // whose low half is the load address, high byte first.
    out.insert(out.end(), {0x00, 0xC3, 0x00, 0x06, 0x00, 0x00, uint8_t(load >> 8), uint8_t(load)});
    out.insert(out.end(), fork.begin(), fork.end());
    return out;
}

TEST(ContainerApple, AppleSingleAndDos33Binaries)
{
    ContainerResult r = read(apple_single(game, 0x0803, "HELLO"));
    ASSERT_EQ(r.exit_code, 0) << r.error;
    EXPECT_EQ(r.load, 0x0803);
    EXPECT_EQ(r.image, game);
    EXPECT_EQ(r.program_name, "HELLO");
    EXPECT_EQ(r.description, "AppleSingle file: \"HELLO\" (6 bytes at $0803)");
    EXPECT_EQ(r.platform, ContainerPlatform::apple2);
    Bytes cut = apple_single(game, 0x0803, "HELLO");
    // The data fork comes last in the file, so losing one byte cuts the third entry.
    cut.pop_back();
    ContainerResult c = read(cut);
    EXPECT_EQ(c.exit_code, 2);
    EXPECT_EQ(c.error, "entry 3 (id 1) runs past the end of the file");

    // Address $6000 and length 6, both low byte first. This format has no signature, so the .bin
    // name is needed for detection.
    Bytes dos = concat({{0x00, 0x60, 0x06, 0x00}, game});
    ContainerResult d = read(dos, {}, "hello.bin");
    ASSERT_EQ(d.exit_code, 0) << d.error;
    EXPECT_EQ(d.load, 0x6000);
    EXPECT_EQ(d.image, game);
    EXPECT_EQ(d.description, "DOS 3.3 binary: 6 bytes at $6000");
}

TEST(ContainerPlace, ProgramsThatWouldRunPastTheAddressSpace)
{
    // Only $fffe and $ffff are left for six bytes. The tape is intact but its program can't be
    // placed, so the exit code is 3.
    ContainerResult r = read(t64_image("T", {{"HIGH", 0xFFFE, game}}));
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.error, "a program of 6 byte(s) at $fffe would run past $ffff");
}

} // namespace
