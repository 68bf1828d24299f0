// sender's main sequence: list, port, receiver start, batch, count line.
#include "sender/sender_main.h"

#include <cstdio>
#include <cstring>

#include "sender/comm/serial_driver.h"
#include "sender/command_line.h"
#include "sender/console.h"
#include "sender/file_list.h"
#include "sender/platform/pc_platform.h"
#include "sender/protocol.h"

namespace {

// The options, one line each, after the three lines of the usage text.
constexpr const char* option_lines[] = {
    "\n",
    "Options:  -bRATE      rate in bit/s: 300, 1200, 2400, 4800, 9600 (default), 19200,\n",
    "                      38400, 57600, 115200 (also written 65535)\n",
    "          -p1, -p2    first (default) or second serial port\n",
    "          -dDEVICE    host device of the port (also -d DEVICE); default /dev/ttyS0 or /dev/ttyS1\n",
    "          --pause=US  pause after each byte of a block in microseconds (default 100, 0: none)\n",
    "          --allow=IP  on a listen: line, accept only this peer (IP or IP/PREFIX; repeatable)\n",
    "          --help      this text\n",
    "          --version   the version of sender\n",
    "\n",
    "Options may also be given in the environment variable ZAR, e.g. ZAR=\"-p2 -b19200\";\n",
    "those on the command line take precedence.\n",
};

// True when an argument is the long option --name, alone.
bool is_long_option(const char* argument, const char* name)
{
    // The tests run left to right, so a lone "-" fails at its terminating zero and argument + 2 is
    // formed only after two dashes. The match is exact: "--help=1" is not "help".
    return argument[0] == '-' && argument[1] == '-' && strcmp(argument + 2, name) == 0;
}

} // namespace

void print_usage(const char* program_name)
{
    printf("Usage:    %s pattern pattern ...\n\n", program_name);
    printf("Purpose:  Sends named file(s) to HALVIX in REMOTE mode at 9600,N,8,1\n");
    printf("          Assumes HALVIX has \"ULK\" in its RAM disk.\n");
    for (const char* line : option_lines)
        fputs(line, stdout);
}

// Walks the arguments by the same rules as build_file_list, and the two must stay in step. For "-d
// /dev/ttyS1 a.txt" the device is stepped over and the result is 1; a "-d" at the very end just
// runs i past argc and ends the loop.
uint32_t count_patterns(int argc, char** argv)
{
    uint32_t patterns = 0;
    for (int i = 1; i < argc; ++i) {
        if (!is_option_argument(argv[i]))
            ++patterns;
        else if (is_device_option_alone(argv[i]))
            ++i;
    }
    return patterns;
}

uint32_t build_file_list(int argc, char** argv)
{
    uint32_t unmatched = 0;
    for (int i = 1; i < argc; ++i) {
        const char* pattern = argv[i];
        if (is_option_argument(pattern)) {
            if (is_device_option_alone(pattern))
                ++i; // the device named after "-d"
            continue;
        }
        FindData found;
        if (find_first(pattern, &found) != 0) {
            printf("No file matches %s\n", pattern);
            ++unmatched;
            continue;
        }
        // find_first has already filled found with the first match, so the body must run once
        // before find_next is asked for another.
        do {
            add_file(pattern, found.name.c_str(), found.size);
        } while (find_next(&found) == 0);
    }
    return unmatched;
}

int sender_main(int argc, char** argv)
{
    const char* program_name = argc > 0 && argv[0] != nullptr ? argv[0] : "sender";
    for (int i = 1; i < argc; ++i) {
        if (is_long_option(argv[i], "help")) {
            print_usage(program_name);
            return exit_finished;
        }
        if (is_long_option(argv[i], "version")) {
            printf("sender %s\n", KIT_VERSION);
            return exit_finished;
        }
    }
    // Options alone do not make a run: without a pattern the port is never touched.
    if (count_patterns(argc, argv) == 0) {
        print_usage(program_name);
        return exit_usage_shown;
    }

    free_list();
    uint32_t sent = 0;
    // Patterns without a match start the skipped count, so one of them gives exit code 4 even if
    // every listed file is sent.
    uint32_t skipped = build_file_list(argc, argv);
    if (file_count != 0) {
        init_comm(argc, argv);
        // Sorting has to come before the loop, because send_file picks entries by their index in
        // the list.
        sort_list();
        send_string(start_receiver_command);
        for (uint32_t i = 0; i < file_count; ++i) {
            // A failed transfer does not return from send_file, so -1 here means a skipped entry
            // and the batch goes on.
            if (send_file(static_cast<int32_t>(i)) == 0)
                ++sent;
            else
                ++skipped;
        }
        // This call returns -1 by design, so its result stays out of the counts. It is made even
        // when every entry was skipped.
        send_file(end_of_batch_index);
        restore_comm();
    }

    printf("\n%u File(s) sent.\n", static_cast<unsigned>(sent));
    if (skipped != 0)
        printf("%u file(s) skipped.\n", static_cast<unsigned>(skipped));
    fflush(stdout);
    free_list();
    return skipped != 0 ? exit_files_skipped : exit_finished;
}
