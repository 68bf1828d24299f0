// The assembler source file: header, include line, every range by its keyword, end line.
#pragma once

// Writes name + ".a", or standard output for an empty name; -1 when it cannot be created.
int write_source(const char* name);
// Clears the writers' state kept across ranges.
void reset_writer_state();
