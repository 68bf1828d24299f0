// Names of addresses for the source and the equates file: the user's name from
// the symbol files, or one made from the address.
#pragma once

#include <cstdint>
#include <cstdio>

// Width of the label column of the source and of the name column of the
// equates file, before the blank that follows it; longer names widen it.
constexpr int label_field_width = 11;

// The name of an address; the text stays intact for at least six more calls.
const char* label_name(uint16_t address);
// The label column text: the name when label_map has the address, else "".
const char* label_field(uint16_t address);
// Writes "name = $value" for every address still marked in label_map.
void write_equates(FILE* stream);
// Rewinds the name ring.
void reset_label_naming();
// Gives the start address a label: the symbol files' name for it, else
// start_label_name when no other address has that name; marks it in label_map.
void name_start_address(uint16_t start);

// The name the start address gets when no symbol file names it.
constexpr const char* start_label_name = "start";
