// The text of --help after the usage text: the long options, one line each,
// and the exit codes.
#pragma once

#include <cstdio>

// Writes the long options and the exit codes to out.
void write_long_option_help(FILE* out);
