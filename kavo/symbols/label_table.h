// The sorted table of user names from symbol files.
#pragma once

// Reads a symbol file into label_table; -1 when it cannot be opened, else 0.
int read_symbol_file(const char* name);
// Empties label_table.
void reset_label_table();
