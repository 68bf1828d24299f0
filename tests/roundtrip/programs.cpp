// cl65 run without a shell, and the file formats of its targets taken apart.
#include "tests/roundtrip/programs.h"

#include <cstdint>

#include "tests/roundtrip/reassembly.h"
#include "tests/support/test_support.h"

namespace programs {

namespace {

// The address goes in low byte first, so load 0x0801 gives the bytes 01 08. Only the low 16 bits
// of load survive.
std::string load_address_file(uint32_t load, const std::string& bytes)
{
    std::string file;
    file += char(load & 0xFF);
    file += char(load >> 8);
    return file + bytes;
}

uint32_t word_at(const std::string& b, size_t i)
{
    // Each char is widened through uint8_t because char may be signed: a byte 0xFF would otherwise
    // become -1 and set all the upper bits. The caller must know that b holds i + 1.
    return uint8_t(b[i]) | uint32_t(uint8_t(b[i + 1])) << 8;
}
// Reads n bytes, most significant first; n may be at most 4, or the first bytes are shifted out of
// v. The bytes 00 05 16 00 give 0x00051600.
uint32_t big_endian_at(const std::string& b, size_t i, int n)
{
    uint32_t v = 0;
    for (int k = 0; k < n; ++k)
        v = v << 8 | uint8_t(b[i + k]);
    return v;
}

} // namespace

// The raw literal passes \n, \t and \" to cc65 as written. The scores are 6, 49, -1 and 500, so
// total is 554; 554 & 7 is 2, which makes the last text "Total two" and the return value 0.
const char* const c_program = R"(#include <stdio.h>
#include <string.h>

struct item { const char* name; unsigned char weight; int (*score)(int); };

static int twice(int v) { return v * 2; }
static int square(int v) { return v * v; }
static int negate(int v) { return -v; }

static const struct item items[] = {
    {"alpha", 3, twice}, {"Beta", 7, square}, {"GAMMA \"quoted\"", 1, negate}, {"delta\tx~{}", 250, twice},
};
static unsigned char grid[8][8];
static char buffer[40];

static const char* kind(int v)
{
    switch (v & 7) {
    case 0: return "zero";
    case 1: return "one";
    case 2: return "two";
    case 3: return "three";
    case 4: return "four";
    case 5: return "five";
    default: return "many";
    }
}

int main(void)
{
    unsigned i, j;
    long total = 0;
    for (i = 0; i < sizeof items / sizeof items[0]; ++i) {
        int s = items[i].score(items[i].weight);
        total += s;
        printf("%s: %d %s\n", items[i].name, s, kind(s));
    }
    for (i = 0; i < 8; ++i)
        for (j = 0; j < 8; ++j)
            grid[i][j] = (unsigned char)(i * j ^ 0x5a);
    strcpy(buffer, "Total ");
    strcat(buffer, kind((int)total));
    puts(buffer);
    printf("%ld %u\n", total, (unsigned)grid[3][5]);
    return (int)(total & 1);
}
)";

// The result depends on grid through total and on buffer through its second letter after "Total ",
// at index 7.
const char* const c_program_without_stdio = R"(#include <string.h>

static unsigned char grid[8][8];
static char buffer[40];
static const char* const words[] = {"zero", "one", "two", "three", "four", "many"};

static const char* kind(int v)
{
    switch (v & 7) {
    case 0: return words[0];
    case 1: return words[1];
    case 2: return words[2];
    case 3: return words[3];
    case 4: return words[4];
    default: return words[5];
    }
}

int main(void)
{
    unsigned i, j;
    long total = 0;
    for (i = 0; i < 8; ++i)
        for (j = 0; j < 8; ++j) {
            grid[i][j] = (unsigned char)(i * j ^ 0x5a);
            total += grid[i][j];
        }
    strcpy(buffer, "Total ");
    strcat(buffer, kind((int)total));
    return (int)(total & 1) + buffer[7];
}
)";

bool have_compiler()
{
    std::string log;
    // The output is dropped; only exit code 0 counts as present.
    return reassembly::run_program({"cl65", "--version"}, ".", &log) == 0;
}

std::string from_apple_single(const std::string& b)
{
    if (b.size() < 26 || big_endian_at(b, 0, 4) != 0x00051600)
        return "";
    uint32_t count = big_endian_at(b, 24, 2);
    std::string data;
    uint32_t load = 0;
    // Entries of 12 bytes follow the 26-byte header: entry 1 lies at 38 to 49. A table cut short
    // ends the loop early instead of being read past its end.
    for (uint32_t i = 0; i < count && 26 + 12 * (i + 1) <= b.size(); ++i) {
        size_t e = 26 + 12 * i;
        uint32_t id = big_endian_at(b, e, 4), offset = big_endian_at(b, e + 4, 4),
                 length = big_endian_at(b, e + 8, 4);
        if (offset + length > b.size())
            return "";
        if (id == 1)
            data = b.substr(offset, length);
        // Entry 11 is the ProDOS file info: two bytes access, two bytes file type, then the
        // four-byte auxiliary type, of which the low 16 bits are the address. Data and address are
        // joined after the loop, so the entries may come in either order.
        if (id == 11 && length >= 8)
            load = big_endian_at(b, offset + 4, 4) & 0xFFFF;
    }
    return data.empty() || load == 0 ? "" : load_address_file(load, data);
}

std::string from_atari_executable(const std::string& b)
{
    std::string best;
    size_t pos = 0;
    uint32_t best_start = 0;
    while (pos + 4 <= b.size()) {
        // The FFFF marker may stand before any segment, not just the first, so it is looked for on
        // each pass.
        if (word_at(b, pos) == 0xFFFF)
            pos += 2;
        uint32_t start = word_at(b, pos), end = word_at(b, pos + 2);
        pos += 4;
        // end is inclusive: 0x2000 to 0x20FF is 256 bytes. An end below start must be refused
        // first, since the unsigned difference would wrap.
        if (end < start || pos + (end - start + 1) > b.size())
            return "";
        // Of segments with equal length the first one stays.
        if (end - start + 1 > best.size()) {
            best = b.substr(pos, end - start + 1);
            best_start = start;
        }
        pos += end - start + 1;
    }
    return best.empty() ? "" : load_address_file(best_start, best);
}

std::string from_ines(const std::string& b)
{
    if (b.size() < 16 || b.compare(0, 4, "NES\x1a") != 0)
        return "";
    // Byte 4 counts banks of 16 KiB. One bank loads at 0xC000, two at 0x8000; more would not fit
    // below the vectors in this layout and are refused.
    size_t length = size_t(uint8_t(b[4])) * 16384;
    if (length == 0 || length > 32768 || b.size() < 16 + length)
        return "";
    return load_address_file(uint32_t(0x10000 - length), b.substr(16, length));
}

std::string from_sim65(const std::string& b)
{
    // "sim65", version, CPU, stack pointer address, load address, reset address.
    if (b.size() < 13 || b.compare(0, 5, "sim65") != 0)
        return "";
    // The header takes 12 bytes, with the load address at offsets 8 and 9. The size check above
    // leaves at least one program byte.
    return load_address_file(word_at(b, 8), b.substr(12));
}

std::string compile(const std::string& dir, const std::string& target, const std::string& source,
                    std::string* log)
{
    if (!write_file(dir + "/prog.c", source)) {
        *log = "cannot write " + dir + "/prog.c";
        return "";
    }
    if (reassembly::run_program({"cl65", "-O", "-t", target, "-o", "prog.out", "prog.c"}, dir, log) != 0)
        return "";
    std::string made = read_file(dir + "/prog.out");
    // Targets not named here pass through unchanged, so their output must already begin with a
    // load address.
    std::string program = target == "apple2"    ? from_apple_single(made)
                          : target == "atari"   ? from_atari_executable(made)
                          : target == "nes"     ? from_ines(made)
                          : target == "sim6502" ? from_sim65(made)
                                                : made;
    // Two address bytes and one program byte are the least that counts. This also gives a log text
    // to the "" that the format readers return on malformed input.
    if (program.size() < 3)
        *log = "no program found in the " + target + " file";
    return program;
}

std::string rom_image()
{
    std::string rom(0x2000, '\xff');
    const unsigned char code[] = {
        0x78, 0xD8, 0xA2, 0xFF, 0x9A, // e000 sei, cld, ldx #$ff, txs
        0x20, 0x0B, 0xE0,             // e005 jsr print
        0x4C, 0x08, 0xE0,             // e008 jmp e008
        0xA0, 0x00,                   // e00b print: ldy #$00
        0xB9, 0x20, 0xE0,             // e00d lda message,y
        0xF0, 0x07,                   // e010 beq done
        0x8D, 0x00, 0xD0,             // e012 sta $d000
        0xC8,                         // e015 iny
        0x4C, 0x0D, 0xE0,             // e016 jmp e00d
        0x60,                         // e019 done: rts
        0x40,                         // e01a nmi: rti
    };
    // The code is 27 bytes, up to e01a, so it ends before the message at e020. Equal counts for
    // removed and inserted bytes keep the image at 0x2000.
    rom.replace(0, sizeof code, reinterpret_cast<const char*>(code), sizeof code);
    // The length 6 includes the zero byte that ends the print loop at its beq. The raw rebuild
    // test changes the letter at 0x21, so the message must stay here.
    rom.replace(0x20, 6, "READY\0", 6);
    // Low byte first: nmi e01a, reset e000, irq e01a. They fill the last six bytes, 0x1FFA to
    // 0x1FFF.
    const unsigned char vectors[] = {0x1A, 0xE0, 0x00, 0xE0, 0x1A, 0xE0};
    rom.replace(0x1FFA, sizeof vectors, reinterpret_cast<const char*>(vectors), sizeof vectors);
    return rom;
}

} // namespace programs
