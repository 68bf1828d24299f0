// The default control file written from range_table after an analysis.
#pragma once

// Writes name + ".ct", moving an older one to name + ".ctt" just before the new
// one takes its place; -1 after its message when it cannot be written (an old
// file is then kept under its name).
int write_control_file(const char* name);
