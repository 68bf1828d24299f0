// The command line of kavo: options (letters and the long-option table) and
// program files from left to right, the usage text, the "Program:" line and
// the hand-over to the passes.
#include "kavo/driver/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kavo/driver/container_step.h"
#include "kavo/driver/help_text.h"
#include "kavo/driver/pass_driver.h"
#include "kavo/driver/platform_step.h"
#include "kavo/driver/reset.h"
#include "kavo/model/cpu.h"
#include "kavo/model/files.h"
#include "kavo/model/loader.h"
#include "kavo/model/names.h"
#include "kavo/model/settings.h"
#include "kavo/platform/platform_table.h"
#include "kavo/symbols/label_table.h"
#include "kavo/writer/html_page.h"
#include "kavo/writer/syntax.h"

namespace {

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
    const char* value = argument + 2;
    size_t pos = 0;
    switch (argument[1]) {
    case '\0':
        return true; // "-" or "/" alone
    case '$':
    case 's':
        settings.start_address = parse_hex_number(value, pos);
        settings.start_given = 1;
        return true;
    case 'a':
        settings.convert_petscii = 0;
        return true;
    case 'c':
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

// --cpu=NAME: the processor whose instruction set the run follows.
int take_cpu(const char* argument, const char* value)
{
    const CpuEntry* cpu = value ? find_cpu(value) : nullptr;
    if (!cpu)
        return refuse_argument("Unknown CPU in %s: give 6502, 6502x or 65c02\n", argument);
    select_cpu(*cpu);
    return option_taken;
}

// --platform=NAME|auto|none: checks the value and keeps it in the settings.
int take_platform(const char* argument, const char* value)
{
    if (!value || (std::strcmp(value, "auto") != 0 && !find_platform(value))) {
        std::string format = std::string("Unknown platform in %s: give ") + platform_option_list() + "\n";
        return refuse_argument(format.c_str(), argument);
    }
    settings.platform = value;
    return option_taken;
}

// One long option, "--name" or "--name=value". Its handler gets the whole
// argument (for messages) and the text after "=", or nullptr when there is
// none, and returns option_taken, command_line_finished or an exit code.
struct LongOption {
    const char* name; // without the leading "--"
    int (*take)(const char* argument, const char* value);
};

// --verify: the written source is assembled and compared with the program.
int take_verify(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    settings.verify = 1;
    return option_taken;
}

// --check: nothing is written; the existing source is assembled and compared with the program.
int take_check(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    settings.check = 1;
    return option_taken;
}

// --watch: with --check, check again whenever the source files change.
int take_watch(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    settings.watch = 1;
    return option_taken;
}

// --labels: every name of the source also in NAME.vs, for an emulator's monitor.
int take_labels(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    settings.labels = 1;
    return option_taken;
}

// --html: the source also as a page to read in a browser, NAME.html.
int take_html(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    settings.html = 1;
    return option_taken;
}

// --xref: the cross-references of the source as a text table, NAME.xref.
int take_xref(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    settings.xref = 1;
    return option_taken;
}

// --trace: the flow analysis instead of a control file.
int take_trace(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    settings.analysis_mode = 't';
    return option_taken;
}

// --syntax=NAME: the assembler that the source and the equates are written for.
int take_syntax(const char* argument, const char* value)
{
    if (!value || !lookup_syntax(value, settings.syntax))
        return refuse_argument("Unknown option %s (the syntax is kavo, ca65, 64tass, acme, dasm or xa)\n",
                               argument);
    settings.syntax_given = 1;
    return option_taken;
}

// --listing: the address and the bytes of every line in a comment at its end.
int take_listing(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    settings.listing = 1;
    return option_taken;
}

// --load=ADDRESS: the program files are raw bytes at ADDRESS. Taken before
// the program files are read (take_load_address); here its value is checked.
int take_load(const char* argument, const char* value)
{
    uint16_t address;
    if (!parse_load_address(value, address))
        return refuse_argument("Bad load address in %s: give a hexadecimal address such as --load=e000\n",
                               argument);
    return option_taken;
}

// --file=NAME: the file to take out of a disk image or tape. Taken before the
// program files are read (take_container_options); here its value is checked.
int take_file(const char* argument, const char* value)
{
    if (!value || !*value)
        return refuse_argument("Option %s needs a file name, such as --file=GAME or --file=G*\n", argument);
    return option_taken;
}

// --bank=N: the bank of a cartridge or ROM to disassemble; checked here, taken before the files.
int take_bank(const char* argument, const char* value)
{
    int number;
    if (!parse_container_number(value, number))
        return refuse_argument("Bad bank in %s: give a decimal number such as --bank=2\n", argument);
    return option_taken;
}

// --segment=N: the segment of an Atari DOS binary to disassemble; checked here, taken before the files.
int take_segment(const char* argument, const char* value)
{
    int number;
    if (!parse_container_number(value, number) || number == 0)
        return refuse_argument("Bad segment in %s: give a decimal number from 1, such as --segment=2\n", argument);
    return option_taken;
}

// --list: the container's directory, banks or segments on standard output; taken before the files.
int take_list(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    return option_taken;
}

// --help: the usage text and the long options on standard output.
int take_help(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    write_usage(stdout);
    write_long_option_help(stdout);
    return command_line_finished;
}

// --version: "kavo VERSION" on standard output.
int take_version(const char* argument, const char* value)
{
    if (value)
        return refuse_argument("Option %s takes no value\n", argument);
    std::printf("kavo %s\n", KIT_VERSION);
    return command_line_finished;
}

// The long options, in any order: a feature adds its row here and its handler
// above (and its line to the help text). The last row, with an empty name, only
// keeps the table from being empty.
// clang-format off
constexpr LongOption long_options[] = {
    {"cpu", take_cpu},
    {"verify", take_verify},
    {"check", take_check},
    {"watch", take_watch},
    {"labels", take_labels},
    {"trace", take_trace},
    {"syntax", take_syntax},
    {"listing", take_listing},
    {"html", take_html},
    {"xref", take_xref},
    {"load", take_load},
    {"platform", take_platform},
    {"file", take_file},
    {"bank", take_bank},
    {"segment", take_segment},
    {"list", take_list},
    {"help", take_help},
    {"version", take_version},
    {"", nullptr},
};
// clang-format on

// The row whose name is the argument's text between "--" and "=" or its end, or nullptr.
const LongOption* find_long_option(const char* argument)
{
    const char* name = argument + 2;
    size_t length = std::strcspn(name, "=");
    for (const LongOption& option : long_options)
        if (option.name[0] != '\0' && std::strlen(option.name) == length &&
            std::strncmp(option.name, name, length) == 0)
            return &option;
    return nullptr;
}

// Carries out one "--" argument; returns option_taken or what the handler or the refusal returns.
int take_long_option(const char* argument)
{
    const LongOption* option = find_long_option(argument);
    if (!option)
        return refuse_argument("Unknown option %s\n", argument);
    const char* equals = std::strchr(argument, '=');
    return option->take(argument, equals ? equals + 1 : nullptr);
}

} // namespace

void write_usage(FILE* out)
{
    for (const char* line : usage_lines)
        std::fputs(line, out);
}

bool parse_load_address(const char* value, uint16_t& address)
{
    if (!value)
        return false;
    if (*value == '$')
        ++value;
    size_t pos = 0;
    address = parse_hex_number(value, pos);
    return pos > 0 && pos <= 4 && value[pos] == '\0';
}

void take_load_address(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        uint16_t address;
        if (std::strncmp(argv[i], "--load=", 7) == 0 && parse_load_address(argv[i] + 7, address)) {
            settings.raw_load = 1;
            settings.raw_load_address = address;
        }
    }
}

int refuse_argument(const char* format, const char* argument)
{
    std::fprintf(stderr, format, argument);
    write_usage();
    return exit_usage;
}

bool is_option_argument(const char* argument)
{
    if (argument[0] == '-')
        return true;
    if (argument[0] != '/')
        return false;
    // "/p" is an option, "/home/me/game.prg" or an existing "/name" a path.
    if (argument[1] == '\0')
        return true;
    return std::strchr(argument + 1, '/') == nullptr && !file_exists(argument);
}

int read_command_line(int argc, char** argv)
{
    if (argc < 2) {
        write_usage();
        return exit_usage;
    }
    take_load_address(argc, argv);
    take_container_options(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] == '-') {
            if (int code = take_long_option(argument); code != option_taken)
                return code;
        } else if (is_option_argument(argument)) {
            if (!take_option(argument))
                return refuse_argument("Unknown option %s\n", argument);
        } else if (int code = load_program_file(argument); code != 0) {
            return code;
        }
    }
    if (!settings.program_loaded) {
        write_usage();
        return exit_usage;
    }
    if (settings.check && (settings.html || settings.xref))
        return refuse_argument("Option %s writes a file and --check writes nothing: give one of them\n",
                               settings.html ? "--html" : "--xref");
    if (settings.verify && !settings.check && settings.console_output)
        return refuse_argument("Option %s needs the source in files, not -p\n", "--verify");
    if (settings.watch && !settings.check)
        return refuse_argument("Option %s needs --check\n", "--watch");
    return 0;
}

void write_program_line()
{
    std::fprintf(stderr, "\nProgram: \"%s\"     Load:  $%04x-$%04x  Start: $%04x\n\n",
                 settings.base_name.c_str(), settings.load_address, settings.end_address,
                 settings.start_address);
}

int kavo_main(int argc, char** argv)
{
    init_tables();
    note_page_command_line(argc, argv);
    if (int code = read_command_line(argc, argv); code != 0)
        return code == command_line_finished ? 0 : code;
    apply_platform();
    write_program_line();
    return run_passes();
}
