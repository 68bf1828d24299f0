// The cross-reference table of --xref: every name of the source, its address,
// and each place that refers to it, in plain text for editors and scripts.
#pragma once

#include <cstdio>

#include "kavo/writer/kept_source.h"

// Writes the table of kept's names and references to out; name is the base name.
void write_xref_table(FILE* out, const KeptSource& kept, const char* name);
