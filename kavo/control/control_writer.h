// The default control file written from range_table after an analysis.
#pragma once

// Writes name + ".ct", moving an older one to name + ".ctt"; -1 when it cannot be created.
int write_control_file(const char* name);
