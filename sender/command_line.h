// sender's options, from the ZAR variable and from the command line: which
// arguments are options, the letters that choose port, rate and device, the
// long options, and init_comm, which opens the port with what they chose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sender/platform/pc_platform.h"

// What the options chose; 0 and the empty device mean not chosen yet.
struct CommandLine {
    uint16_t port = 0;
    uint16_t irq_mask = 0;
    uint16_t baud = 0;
    std::string device;    // the host device named by -d
    int32_t pause_us = -1; // --pause: microseconds after each byte of a block; -1 not chosen
    std::vector<PeerRule> allow; // --allow: the only peers a listen: line accepts; none: any
};

// Whether a long option is written --name or --name=value.
enum class OptionValue { none, required };

// One long option: a row of a table ended by a row whose name is null.
struct LongOption {
    const char* name;                                    // the text after "--"
    OptionValue value;                                   // how it is written
    void (*apply)(CommandLine& line, const char* value); // value is null for OptionValue::none
};

// sender's long options.
extern const LongOption long_options[];

// The rate in bit/s that stands for 65535 and may be typed as such.
constexpr unsigned long rate_115200_typed = 115200;

// True for "-d" (or "/d") with nothing after it: the next argument is the device.
bool is_device_option_alone(const char* argument);
// The rate in bit/s of the line for a chosen rate value (65535 is 115200).
unsigned long line_bit_rate(uint16_t baud);
// True when a command-line argument is an option rather than a file pattern:
// it begins with '-', or with '/' holding no second '/' and naming no existing path.
bool is_option_argument(const char* argument);
// Returns only if the rate is in baud_table (0 included); else prints
// "Illegal baud rate : %u\n" on standard error and exits with code 1.
void check_baud(uint16_t baud);
// Reads the options in a ZAR value: '-' is looked for first, '/' only when no
// '-' is left; letters it does not know are passed over in silence.
void scan_environment(const char* value, CommandLine& line);
// Reads one command-line option; one it does not know is named on standard
// error ("Unknown option %s ignored\n") and otherwise ignored.
void scan_argument(const char* argument, CommandLine& line, const LongOption* table = long_options);
// The row of a table for a long option's name, or null.
const LongOption* find_long_option(const LongOption* table, const std::string& name);
// The settings from ZAR and then the command line (argv[0] is the program
// name), with port 0x3F8 and 9600 bit/s where nothing was chosen; may exit with 1.
CommandLine choose_settings(int argc, char** argv);
// Chooses the settings, opens the port with them and prints the trace line;
// may exit with 1.
void init_comm(int argc, char** argv);
