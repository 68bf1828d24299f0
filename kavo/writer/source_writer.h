// The assembler source file: header, include line, every range by its keyword, end line.
#pragma once

#include <cstdio>
#include <ctime>

#include "kavo/model/output_file.h"
#include "kavo/writer/source_out.h"

// Opens the source file, base name + ".a", through file (close_output_file puts
// it in place); nullptr after its message when it cannot be opened.
FILE* open_source(OutputFile& file, const char* name);
// Writes the source to out with the date; name is the base name in its header
// ("stdout" for standard output). Every line also goes to reader when one is given.
void write_source(FILE* out, const char* name, const LineReader* reader = nullptr);
// Writes the header and every range to out; name is the base name used in the header.
// Every line also goes to reader when one is given.
void write_source_text(FILE* out, const char* name, const std::tm& when, const LineReader* reader = nullptr);
// The time for the header: SOURCE_DATE_EPOCH (UTC) when set and valid, else the local clock.
std::tm source_date();
// Clears the writers' state kept across ranges.
void reset_writer_state();
