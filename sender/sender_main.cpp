// sender's main sequence: list, port, receiver start, batch, count line.
#include "sender/sender_main.h"

#include <cstdio>

#include "sender/comm/serial_driver.h"
#include "sender/command_line.h"
#include "sender/console.h"
#include "sender/file_list.h"
#include "sender/platform/pc_platform.h"
#include "sender/protocol.h"

void print_usage(const char* program_name)
{
    printf("Usage:    %s pattern pattern ...\n\n", program_name);
    printf("Purpose:  Sends named file(s) to HALVIX in REMOTE mode at 9600,N,8,1\n");
    printf("          Assumes HALVIX has \"ULK\" in its RAM disk.\n");
}

void build_file_list(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* pattern = argv[i];
        if (is_option_argument(pattern))
            continue;
        FindData found;
        if (find_first(pattern, &found) != 0)
            continue;
        do {
            add_file(pattern, found.name.c_str(), found.size);
        } while (find_next(&found) == 0);
    }
}

int sender_main(int argc, char** argv)
{
    if (argc < 2) {
        print_usage(argc > 0 && argv[0] != nullptr ? argv[0] : "sender");
        return exit_usage_shown;
    }

    free_list();
    build_file_list(argc, argv);

    uint32_t sent = 0;
    uint32_t skipped = 0;
    if (file_count != 0) {
        init_comm(argc, argv);
        sort_list();
        send_string(start_receiver_command);
        for (uint32_t i = 0; i < file_count; ++i) {
            if (send_file(static_cast<int32_t>(i)) == 0)
                ++sent;
            else
                ++skipped;
        }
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
