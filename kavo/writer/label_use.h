// The writers' bookkeeping of names: labels placed in the label column and
// names used in operands, so that every name the source uses is defined once.
#pragma once

#include <cstdint>

// The label field text of a (empty unless label_map has a); clears a in label_map.
const char* take_label(uint16_t a);
// The name of x for an operand, remembered as used.
const char* operand_name(uint16_t x);
// Marks in label_map every used name whose label the source did not place, for the equates.
void settle_used_names();
// Forgets every placed label and used name.
void reset_label_use();
