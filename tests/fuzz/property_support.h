// Helpers of the property checks: a whole kavo run inside the test process,
// from a clean state, with its messages kept in a log file instead of the terminal.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "kavo/driver/reset.h"
#include "tests/fuzz/fuzz_entries.h"

// Runs kavo_main over the arguments after a full reset; standard error and
// standard output go to log_name. Returns kavo's exit code.
inline int run_kavo_logged(std::vector<std::string> args, const char* log_name)
{
    reset_kavo_state();
    std::fflush(stdout);
    std::fflush(stderr);
    int saved_out = dup(1);
    int saved_err = dup(2);
    FILE* log = std::fopen(log_name, "w");
    if (log) {
        dup2(fileno(log), 1);
        dup2(fileno(log), 2);
    }
    args.insert(args.begin(), "kavo");
    int code = call_kavo_main(args);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    if (log)
        std::fclose(log);
    return code;
}
