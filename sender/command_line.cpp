// sender's options from ZAR and the command line, the long-option table, and
// init_comm, which opens the port with the settings they chose.
#include "sender/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "sender/platform/pc_platform.h"

namespace {

// --pause=MICROSECONDS: decimal digits only, at most max_byte_pause_us; a
// value that is not one is named and ignored.
void apply_pause(CommandLine& line, const char* value)
{
    char* end = nullptr;
    // strtoul by itself would skip blanks and accept a sign, so the first character must be a
    // digit. Without one, end stays null and the test of digits below keeps it from being read.
    bool digits = *value >= '0' && *value <= '9';
    unsigned long typed = digits ? strtoul(value, &end, 10) : 0;
    // A number too large for unsigned long comes back from strtoul as its maximum, so the range
    // test refuses it as well.
    if (!digits || *end != '\0' || typed > static_cast<unsigned long>(max_byte_pause_us)) {
        fprintf(stderr, "Option --pause=%s needs microseconds from 0 to %ld, ignored\n", value,
                long(max_byte_pause_us));
        return;
    }
    line.pause_us = int32_t(typed);
}

// --allow=ADDRESS[/PREFIX], as often as needed: one more peer that a
// listen: line accepts; a value that is not an address is named and ignored.
void apply_allow(CommandLine& line, const char* value)
{
    PeerRule rule;
    if (!parse_peer_rule(value, rule)) {
        fprintf(stderr, "Option --allow=%s needs an address or ADDRESS/PREFIX, ignored\n", value);
        return;
    }
    line.allow.push_back(rule);
}

} // namespace

// A new long option is one row before the end row, with a function that
// records its value in CommandLine.
const LongOption long_options[] = {
    {"pause", OptionValue::required, apply_pause},
    {"allow", OptionValue::required, apply_allow},
    {nullptr, OptionValue::none, nullptr},
};

namespace {

// Digits of a rate that the ZAR scan keeps.
constexpr int zar_digit_limit = 9;

void choose_port(char selector, CommandLine& line)
{
    // Every selector but '2' means the first port, even the terminator of a bare "-P". Port and
    // mask are set together so that they always match.
    line.port = selector == '2' ? second_port : first_port;
    line.irq_mask = line.port == first_port ? first_port_irq_mask : second_port_irq_mask;
}

// Takes a rate as typed: 115200 is another way to write 65535 (divisor 1); a
// number beyond 16 bits is refused as typed.
void choose_rate(unsigned long typed, CommandLine& line)
{
    // This comes before the range check because 115200 does not fit in 16 bits and would be
    // refused there.
    if (typed == rate_115200_typed)
        typed = baud_115200;
    // Without this check the cast would wrap: 75136 would become 9600 and pass as a legal rate.
    if (typed > 0xFFFF) {
        fprintf(stderr, "Illegal baud rate : %lu\n", typed);
        exit(exit_bad_port);
    }
    // Exits on a rate outside the table, so line.baud only receives accepted values. 0 passes too
    // and leaves the rate unchosen, which choose_settings later turns into default_baud.
    check_baud(uint16_t(typed));
    line.baud = uint16_t(typed);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

void warn_unknown(const char* argument)
{
    fprintf(stderr, "Unknown option %s ignored\n", argument);
}

// Reads "--name" or "--name=value" by the table.
void scan_long_option(const char* argument, CommandLine& line, const LongOption* table)
{
    const char* name = argument + 2;
    const char* equals = strchr(name, '=');
    // Only the first '=' splits, so a value may contain more of them. "--pause=" yields an empty
    // value, not a missing one, and is left to apply_pause to refuse.
    std::string key = equals == nullptr ? std::string(name) : std::string(name, size_t(equals - name));
    const LongOption* option = find_long_option(table, key);
    if (option == nullptr) {
        warn_unknown(argument);
    } else if (option->value == OptionValue::required && equals == nullptr) {
        fprintf(stderr, "Option %s needs a value, ignored\n", argument);
    } else if (option->value == OptionValue::none && equals != nullptr) {
        fprintf(stderr, "Option %s takes no value, ignored\n", argument);
    } else {
        option->apply(line, equals == nullptr ? nullptr : equals + 1);
    }
}

} // namespace

bool is_device_option_alone(const char* argument)
{
    return (argument[0] == '-' || argument[0] == '/') && (argument[1] == 'd' || argument[1] == 'D') &&
           argument[2] == '\0';
}

unsigned long line_bit_rate(uint16_t baud)
{
    return baud == baud_115200 ? rate_115200_typed : baud;
}

bool is_option_argument(const char* argument)
{
    if (argument[0] == '-')
        return true;
    if (argument[0] != '/')
        return false;
    // "/P2" is an option unless a path of that name exists, while "/tmp/a" is a file pattern
    // because of its second '/'.
    return strchr(argument + 1, '/') == nullptr && !path_exists(argument);
}

void check_baud(uint16_t baud)
{
    // The comparison comes before the end test, so 0 matches the end row and returns instead of
    // exiting.
    for (const uint16_t* entry = baud_table;; entry++) {
        if (baud == *entry)
            return;
        if (*entry == 0) {
            fprintf(stderr, "Illegal baud rate : %u\n", unsigned(baud));
            exit(exit_bad_port);
        }
    }
}

void scan_environment(const char* value, CommandLine& line)
{
    const char* rest = value;
    for (;;) {
        const char* mark = strchr(rest, '-');
        if (mark == nullptr)
            mark = strchr(rest, '/');
        if (mark == nullptr)
            return;
        char option = mark[1];
        // The search resumes just behind the mark. If the mark was the last character, rest is now
        // the terminator and the next round returns.
        rest = mark + 1;
        if (option == 'P' || option == 'p') {
            choose_port(mark[2], line);
        } else if (option == 'B' || option == 'b') {
            char digits[zar_digit_limit + 1];
            int length = 0;
            // The limit leaves room for the terminator in digits; further digits of a longer
            // number are dropped.
            for (const char* d = mark + 2; *d >= '0' && *d <= '9' && length < zar_digit_limit; d++) {
                digits[length++] = *d;
            }
            digits[length] = '\0';
            choose_rate(strtoul(digits, nullptr, 10), line);
        } else if (option == 'D' || option == 'd') {
            // "-d DEVICE": the device is the next word.
            const char* begin = mark + 2;
            if (is_blank(*begin)) {
                while (is_blank(*begin))
                    begin++;
            }
            const char* end = begin;
            while (*end != '\0' && !is_blank(*end))
                end++;
            line.device.assign(begin, size_t(end - begin));
            // Skips the whole device word, or the '/' characters in "/dev/ttyS1" would be taken
            // for option marks.
            rest = end;
        }
    }
}

void scan_argument(const char* argument, CommandLine& line, const LongOption* table)
{
    char option = argument[1];
    if (argument[0] == '-' && option == '-') {
        scan_long_option(argument, line, table);
    } else if (option == 'B' || option == 'b') {
        long typed = strtol(argument + 2, nullptr, 10);
        // A negative number is reduced to its low 16 bits, so "-B-1" gives 65535, the value for
        // 115200 bit/s. A missing number reads as 0.
        choose_rate(typed < 0 ? (unsigned long)uint16_t(typed) : (unsigned long)typed, line);
    } else if (option == 'P' || option == 'p') {
        choose_port(argument[2], line);
    } else if (option == 'D' || option == 'd') {
        line.device = argument + 2;
    } else {
        warn_unknown(argument);
    }
}

const LongOption* find_long_option(const LongOption* table, const std::string& name)
{
    for (const LongOption* row = table; row->name != nullptr; row++) {
        if (name == row->name)
            return row;
    }
    return nullptr;
}

CommandLine choose_settings(int argc, char** argv)
{
    CommandLine line;
    // ZAR is read first so that a port, rate or device on the command line overwrites its choice.
    if (const char* value = get_environment("ZAR"))
        scan_environment(value, line);
    for (int i = 1; i < argc; i++) {
        if (!is_option_argument(argv[i]))
            continue;
        // Must be tested before scan_argument, which would set an empty device. The next argument
        // is consumed whatever it looks like; a final "-d" changes nothing.
        if (is_device_option_alone(argv[i])) {
            if (i + 1 < argc)
                line.device = argv[++i];
            continue;
        }
        scan_argument(argv[i], line);
    }
    if (line.port == 0)
        choose_port('1', line);
    if (line.baud == 0)
        line.baud = default_baud;
    return line;
}

void init_comm(int argc, char** argv)
{
    CommandLine line = choose_settings(argc, argv);
    // 0 is a real choice, no pause at all; only -1 keeps the present pacing.
    if (line.pause_us >= 0)
        byte_pause_us = line.pause_us;
    set_allowed_peers(line.allow);
    if (!line.allow.empty() && strncasecmp(line.device.c_str(), "listen:", 7) != 0)
        fprintf(stderr, "Option --allow applies to listen: lines only, ignored\n");
    setup_comm(line.port, line.irq_mask, line.baud, line.device);
    // The rate is printed as a signed 16-bit number, so 65535 appears as -1 here and as 115200 in
    // the line below.
    printf("init_comm -> port = %04x, baud = %d, IRQ = %04x\n", line.port, int(int16_t(line.baud)),
           line.irq_mask);
    fprintf(stderr, "Line: %s at %lu bit/s\n", device_for_port(line.port, line.device).c_str(),
            line_bit_rate(line.baud));
}
