// What the syntaxes other than kavo's add around the ranges so that the source
// rebuilds the program file: the rebuild command in the header, the origin or
// the object form with its byte count, the include line and the text set-up,
// skipped ranges as fills or new origins, the closing lines, and the linker
// configuration of ca65.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kavo/writer/source_out.h"
#include "kavo/writer/syntax.h"

// Writes the header lines after kavo's own, the origin, the include line of the
// equates and the text set-up; name is the base name used in the header.
void write_source_opening(SourceOut& out, const SyntaxForms& forms, const char* name);
// Writes a range that the source leaves out (skip, unknown type) so that the
// bytes after it stay in place: a fill when all its bytes are one value, else
// a new origin behind it.
void write_skipped_range(SourceOut& out, const SyntaxForms& forms, uint16_t start, uint16_t end);
// Writes the lines that close the source: the end of the object form and the end line.
void write_source_closing(SourceOut& out, const SyntaxForms& forms);
// True when all bytes from start through end hold one value.
bool is_one_value(uint16_t start, uint16_t end);
// Writes the ld65 configuration of the source name + ".a" to out.
void write_linker_config(FILE* out, const char* name);
