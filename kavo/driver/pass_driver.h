// The passes of one kavo run, in their fixed order, after the program is loaded.
#pragma once

// Runs analysis or control file, symbol table, source, equates and default
// control file; returns the exit code.
int run_passes();
