// The settings of one kavo run, set while the command line is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The assembler syntax of the source and the equates.
enum class Syntax : uint8_t { kavo, ca65, tass64, acme, dasm, xa };

struct Settings {
    uint16_t start_address = 0; // where tracing starts; 0 means not given
    int start_given = 0;        // -s (or -$) was given
    char analysis_mode = 0;     // 'c', 'd', 't' (--trace) or 0
    int console_output = 0;     // -p: source and equates to standard output
    int convert_petscii = 1;    // cleared by -a
    uint16_t load_address = 0;  // first loaded byte
    uint16_t end_address = 0;   // load_address + length, modulo 65536
    uint32_t program_end = 0;   // load_address + length, up to 65536
    int program_loaded = 0;     // set once a program file has been loaded
    std::string base_name;      // the file name without its extension; output names come from it
    std::string control_name;   // base name + ".ct"
    std::string program_path;   // the program file as named on the command line
    int object_file = 0;        // the program file is an object file (.o, .obj)
    int raw_load = 0;           // --load: program files are raw bytes at raw_load_address
    uint16_t raw_load_address = 0;
    int verify = 0;               // --verify: the written source is assembled and compared
    int check = 0;                // --check: nothing is written, the existing source is compared
    Syntax syntax = Syntax::kavo; // --syntax
    int syntax_given = 0;         // --syntax was on the command line
    int listing = 0;              // --listing: address and bytes at the end of each line
    int labels = 0;               // --labels: every name of the source in NAME.vs for a monitor
    int watch = 0;                // --watch: --check again whenever the source files change
    std::string platform;         // --platform: a platform's name, "auto", "none", or "" when not given
    std::string container_file;   // --file=NAME: the file to take out of a disk image or tape
    int container_bank = -1;      // --bank=N, -1 when not given
    int container_segment = -1;   // --segment=N, -1 when not given
    int container_list = 0;       // --list: the container's directory, banks or segments, nothing else
    // The program as taken out of a container, as a load-address file (what
    // --verify and --check compare with); empty for a plain program file.
    std::vector<uint8_t> container_program;
    std::vector<uint16_t> entry_points; // further addresses the flow analysis follows (vectors, INITAD)
    std::string container_platform;     // the platform the container was made for ("c64"), "" when none
    int html = 0;                 // --html: the source as a page, NAME.html
    int xref = 0;                 // --xref: the cross-reference table, NAME.xref
};

extern Settings settings;

// Returns the settings to their start values.
void reset_settings();
