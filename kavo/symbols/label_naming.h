// Names of addresses for the source, and the equates file.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes "name = $value" for every address still marked in label_map.
void write_equates(FILE* stream);
// Rewinds the name ring.
void reset_label_naming();
