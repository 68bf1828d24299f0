// Names from symbol files that an assembler cannot take as labels (its
// mnemonics, register names, or for 64tass a name that differs from another
// only by letter case) get a new name, the same one wherever they stand.
#pragma once

#include "kavo/writer/syntax.h"

// Renames such names in the label table for the syntax and says so once per
// name on standard error; returns the number of names renamed.
int rename_reserved_labels(const SyntaxForms& forms);
