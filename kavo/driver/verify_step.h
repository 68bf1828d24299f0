// The verification step of --verify and --check: the source NAME.a and its
// equates assembled in their syntax and compared with the program file.
#pragma once

// Assembles the source of this run and compares it with the program file;
// writes the outcome to standard error and returns 0 or the exit code 5.
int verify_source();
// Says on standard error that --verify did not run because an output was not
// written; nothing without --verify.
void report_verify_skipped();
