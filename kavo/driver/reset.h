// Start-up clearing of every kavo table, and the full reset that tests use.
#pragma once

// Start-up clearing: memory, the label and immediate maps, and the register
// characters and inline kinds of the call tables; skipped on the first run of
// a process, whose static tables start zero.
void init_tables();
// Every table, map, counter and setting of every kavo subsystem back to its
// state at program start.
void reset_kavo_state();
