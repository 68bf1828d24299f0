// The command line of kavo: options and program files from left to right,
// the usage text, the "Program:" line and the hand-over to the passes.
#include "kavo/model/command_line.h"

#include <cstdio>
#include <cstring>

#include "kavo/model/files.h"
#include "kavo/model/loader.h"
#include "kavo/model/names.h"
#include "kavo/model/pass_driver.h"
#include "kavo/model/reset.h"
#include "kavo/model/settings.h"
#include "kavo/symbols/label_table.h"

namespace {

// Turns the arguments into settings and a loaded program, then starts the passes. kavo_main clears
// the tables before it reads the arguments, because that reading already loads symbol and program
// files. Each argument takes effect at once, in order, through the shared settings, and a nonzero
// code ends the run before the passes.
constexpr const char* usage_lines[] = {
    "\nUsage:    KAVO [-options] <file.ext> [-options]\n",
    "\nPurpose:  Reverse assembler for the 6502 microprocessor. Preliminary v 0.00",
    "\n          See documentation for details on usage.\n",
    "\n          -a          - No ASCII to PETSCII conversion",
    "\nOptions:  -$hexnum    - specify start (sys) address",
    "\n          -p          - output to console",
    "\n          -yname      - Specify symbol filename.",
    "\n          -d          - Analyze: Assume all data and look for code",
    "\n          -c          - Analyze: Assume all code and look for data\n",
};

// Carries out one option; false for a letter outside the option table.
bool take_option(const char* argument)
{
    // For "-$0801" this points at "0801". For "-" alone it lies past the terminator, so that case
    // returns without reading it.
    const char* value = argument + 2;
    size_t pos = 0;
    switch (argument[1]) {
    case '\0':
        return true; // "-" or "/" alone
    case '$':
    case 's':
        settings.start_address = parse_hex_number(value, pos);
        return true;
    case 'a':
        settings.convert_petscii = 0;
        return true;
    case 'c':
    // The letter itself is the mode that the passes compare with, so the later of -c and -d wins.
    case 'd':
        settings.analysis_mode = argument[1];
        return true;
    case 'p':
        settings.console_output = 1;
        return true;
    case 'y':
        read_symbol_file(value);
        return true;
    default:
        return false;
    }
}

} // namespace

void write_usage()
{
    for (const char* line : usage_lines)
        std::fputs(line, stderr);
}

bool is_option_argument(const char* argument)
{
    // A program file whose name starts with "-" has to be given with a path, such as
    // "./-game.prg".
    if (argument[0] == '-')
        return true;
    if (argument[0] != '/')
        return false;
    // "/p" is an option, "/home/me/game.prg" or an existing "/name" a path.
    if (argument[1] == '\0')
        return true;
    // With no file "/game.prg" present, that argument counts as option "g", which take_option
    // refuses, so the usage text appears rather than a loader message.
    return std::strchr(argument + 1, '/') == nullptr && !file_exists(argument);
}

int read_command_line(int argc, char** argv)
{
    if (argc < 2) {
        write_usage();
        return exit_usage;
    }
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (is_option_argument(argument)) {
            if (!take_option(argument)) {
                write_usage();
                return exit_usage;
            }
        } else if (int code = load_program(argument); code != 0) {
            return code;
        }
    }
    // Options alone, as in "kavo -c", pass through the loop without an error but leave nothing to
    // analyse.
    if (!settings.program_loaded) {
        write_usage();
        return exit_usage;
    }
    return 0;
}

void write_program_line()
{
    // Standard error keeps this line apart from the source that -p sends to standard output; an
    // address of 0x801 prints as $0801.
    std::fprintf(stderr, "\nProgram: \"%s\"     Load:  $%04x-$%04x  Start: $%04x\n\n",
                 settings.base_name.c_str(), settings.load_address, settings.end_address,
                 settings.start_address);
}

int kavo_main(int argc, char** argv)
{
    init_tables();
    if (int code = read_command_line(argc, argv); code != 0)
        return code;
    write_program_line();
    return run_passes();
}
