// The rebuild commands of ca65, 64tass, ACME, dasm and xa run without a shell, and the
// byte comparison that names the first differing address.
#include "tests/roundtrip/rebuild.h"

#include <cstdio>

#include "tests/roundtrip/reassembly.h"
#include "tests/support/test_support.h"

namespace rebuild {

// Tests append these strings to --syntax= and pass them to the functions below, which compare them
// literally. A new name needs its own branch: have_tools answers false for one it doesn't know,
// while package_of and commands fall through to acme.
const char* const syntax_names[5] = {"ca65", "64tass", "acme", "dasm", "xa"};

namespace {

// The address of the byte at offset i of a program file (i >= 2).
unsigned address_at(const std::string& file, size_t i, bool object)
{
    // An object file starts with a byte count instead of a load address, so its contents count
    // from $0000. Otherwise the first two bytes give the base, low byte first: 01 08 is $0801, and
    // offset 3 is $0801 + 3 - 2 = $0802.
    unsigned base = 0;
    if (!object && file.size() >= 2)
        base = uint8_t(file[0]) | unsigned(uint8_t(file[1])) << 8;
    // The mask keeps a program that runs past $FFFF within 16 bits, continuing at $0000.
    return unsigned(base + i - 2) & 0xFFFF;
}

} // namespace

bool have_tools(const std::string& syntax)
{
    std::string log;
    if (syntax == "ca65")
        return reassembly::have_assembler();
    if (syntax == "64tass")
        return reassembly::run_program({"64tass", "--version"}, ".", &log) == 0;
    if (syntax == "acme")
        return reassembly::run_program({"acme", "--version"}, ".", &log) == 0;
    // The exit code can't prove dasm present, so its name must also appear in the output.
    if (syntax == "dasm") // dasm without arguments prints its usage and fails
        return reassembly::run_program({"dasm"}, ".", &log) != 127 && log.find("DASM") != std::string::npos;
    if (syntax == "xa")
        return reassembly::run_program({"xa", "--version"}, ".", &log) == 0;
    return false;
}

const char* package_of(const std::string& syntax)
{
    if (syntax == "ca65")
        return "cc65";
    if (syntax == "xa")
        return "xa65";
    return syntax == "64tass" ? "64tass" : syntax == "dasm" ? "dasm" : "acme";
}

std::vector<std::vector<std::string>> commands(const std::string& syntax, const std::string& base,
                                               const std::string& out, bool object)
{
    std::string source = base + ".a";
    // ld65 reads the object file that ca65 writes, so the order of the two commands matters.
    if (syntax == "ca65")
        return {{"ca65", "-o", base + ".ca65.o", source},
                {"ld65", "-C", base + ".cfg", "-o", out, base + ".ca65.o"}};
    if (syntax == "64tass") {
        // With -b the output gets no load address in front; without it 64tass writes one. The dasm
        // and acme branches make the same choice with -f3 and plain against -f1 and cbm.
        if (object)
            return {{"64tass", "-q", "-b", "-o", out, source}};
        return {{"64tass", "-q", "-o", out, source}};
    }
    if (syntax == "dasm")
        return {{"dasm", source, object ? "-f3" : "-f1", "-o" + out}};
    if (syntax == "xa")
        return {{"xa", "-M", "-O", "PETSCII", "-o", out, source}};
    return {{"acme", "-f", object ? "plain" : "cbm", "-o", out, source}};
}

std::string command_text(const std::string& syntax, const std::string& base, const std::string& out,
                         bool object)
{
    std::string text;
    for (const std::vector<std::string>& command : commands(syntax, base, out, object)) {
        // A separator goes in before every command but the first, giving for ca65 "ca65 -o
        // demo.ca65.o demo.a && ld65 -C demo.cfg ...". The syntax tests search the source's header
        // for this exact text, so spacing counts.
        if (!text.empty())
            text += " &&";
        for (const std::string& word : command)
            text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

Outcome rebuild(const std::string& dir, const std::string& syntax, const std::string& base,
                const std::string& program, bool object)
{
    Outcome outcome;
    std::string out = base + (object ? ".rebuilt.o" : ".rebuilt.prg");
    // A file left from an earlier rebuild must not be read as the result of this one.
    std::remove((dir + "/" + out).c_str());
    for (const std::vector<std::string>& command : commands(syntax, base, out, object)) {
        std::string log;
        if (reassembly::run_program(command, dir, &log) != 0) {
            // The first failure stops the sequence with ran still false, so an empty difference
            // means equality only when ran is true.
            outcome.error = command[0] + " failed:\n" + log;
            return outcome;
        }
    }
    outcome.ran = true;
    outcome.rebuilt = read_file(dir + "/" + out);
    outcome.difference = first_difference(outcome.rebuilt, program, object);
    return outcome;
}

std::string first_difference(const std::string& rebuilt, const std::string& program, bool object)
{
    char text[160];
    size_t common = rebuilt.size() < program.size() ? rebuilt.size() : program.size();
    for (size_t i = 0; i < common; ++i) {
        if (rebuilt[i] == program[i])
            continue;
        // The first two bytes are one little-endian number, so both are shown, high byte first.
        // The remainder keeps the index inside a one-byte file, where byte 0 is printed twice.
        if (i < 2)
            std::snprintf(text, sizeof text, "the %s differs: rebuilt $%02x%02x, program $%02x%02x",
                          object ? "byte count" : "load address", uint8_t(rebuilt[1 % rebuilt.size()]),
                          uint8_t(rebuilt[0]), uint8_t(program[1 % program.size()]), uint8_t(program[0]));
        else
            std::snprintf(text, sizeof text, "first difference at $%04x: rebuilt $%02x, program $%02x",
                          address_at(program, i, object), uint8_t(rebuilt[i]), uint8_t(program[i]));
        return text;
    }
    // From here on, all common bytes agree and only the lengths can differ.
    if (rebuilt.size() == program.size())
        return "";
    if (common < 2) {
        std::snprintf(text, sizeof text, "the rebuilt file holds %zu bytes, the program file %zu",
                      rebuilt.size(), program.size());
        return text;
    }
    // The address is that of the first byte the shorter file lacks. A program of 5 bytes loaded at
    // $0801 against a rebuilt file of 6 gives $0801 + 5 - 2 = $0804.
    std::snprintf(text, sizeof text,
                  "first difference at $%04x: the %s file ends there (%zu bytes against %zu)",
                  address_at(program, common, object),
                  rebuilt.size() < program.size() ? "rebuilt" : "program", rebuilt.size(), program.size());
    return text;
}

} // namespace rebuild
