// The long options as --help lists them: one row an option, in the order shown.
#include "kavo/driver/help_text.h"

namespace {

// One line of the list: the option as typed, and what it does.
struct HelpLine {
    // Printed in a column 20 characters wide; a longer text is not cut but pushes its meaning out
    // of line with the other rows.
    const char* option;
    // Printed as a single line without wrapping. Adjacent string literals, as in the --platform
    // row, join into one text, so the blank between the parts must stand inside the quotes.
    const char* meaning;
};

// A feature adds its row here, where it fits for a reader.
constexpr HelpLine help_lines[] = {
    {"--load=ADDRESS", "read the program file as raw bytes at ADDRESS (hexadecimal, $ optional)"},
    {"--platform=NAME", "c64, c128, vic20, pet, plus4 (c16), apple2, atari, nes: start and system names; "
                        "auto finds it, none turns the hint off"},
    {"--file=NAME", "the file to take out of a disk image or tape (1541 patterns: * and ?)"},
    {"--bank=N", "the bank of a cartridge or NES ROM to disassemble"},
    {"--segment=N", "the segment of an Atari DOS binary to disassemble (from 1)"},
    {"--list", "list the directory, banks or segments of the container, nothing else"},
    {"--trace", "analyse by following the flow from the start address and the vectors; writes default.ct"},
    {"--syntax=NAME", "source and equates for kavo (default), ca65, 64tass, acme, dasm or xa"},
    {"--listing", "end each line of the source with its address and bytes"},
    {"--html", "also write NAME.html: the source as a page with links, cross-references and a memory map"},
    {"--xref", "also write NAME.xref: every name with the places that refer to it"},
    {"--cpu=NAME", "instruction set: 6502 (default), 6502x (with undocumented opcodes), 65c02"},
    {"--verify", "assemble the source just written and compare it with the program file"},
    {"--check", "write nothing; assemble the existing source and compare it with the program"},
    {"--watch", "with --check: check again each time the source files change, until Ctrl-C"},
    {"--labels", "also write NAME.vs: every label and equate, for an emulator's monitor"},
    {"--help", "this text, on standard output"},
    {"--version", "the version of kavo, on standard output"},
};

} // namespace

// The caller chooses the stream and keeps it: out must be open for writing, and it is neither
// flushed nor closed here.
void write_long_option_help(FILE* out)
{
    std::fprintf(out, "\nLong options (before or after the program file):\n");
    // The table's order is the printed order. Two blanks, the padded option and one more blank put
    // each meaning after 23 characters: --trace has 7 characters and gets 13 blanks of padding.
    for (const HelpLine& line : help_lines)
        std::fprintf(out, "  %-20s %s\n", line.option, line.meaning);
    // The codes are plain text here, not taken from constants such as exit_usage, so a changed or
    // new code must be edited in this string too.
    std::fprintf(out, "\nExit codes: 0 done, 1 usage or control file, 2 program file cannot be opened,\n"
                      "3 program size, 4 an output file not written, 5 the source does not rebuild the "
                      "program.\n");
}
