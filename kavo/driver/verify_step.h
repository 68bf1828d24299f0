// The verification step of --verify and --check: the source NAME.a and its
// equates assembled in their syntax and compared with the program file.
#pragma once

#include <cstdio>

#include "kavo/verify/assembler.h"

// Assembles the source of this run and compares it with the program file;
// writes the outcome to out and returns 0 or the exit code 5. The assembly,
// with its names, goes to kept when one is given.
int verify_source(FILE* out = stderr, Assembly* kept = nullptr);
// --check: verify_source, then with --labels the names of the source as it
// stands in NAME.vs; returns 0, 5, or 4 when the label file was not written.
// The assembly goes to kept when one is given.
int check_source(FILE* out = stderr, Assembly* kept = nullptr);
// Says on standard error that --verify did not run because an output was not
// written; nothing without --verify.
void report_verify_skipped();
