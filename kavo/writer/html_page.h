// The page of --html: the source line for line from its kept records, every
// name an anchor or a link, the cross-references under each label, a map of
// the memory and of where the references go, and an index. One file, styles
// inside, nothing loaded from elsewhere and no scripts.
#pragma once

#include <cstdio>

#include "kavo/writer/kept_source.h"

// Notes the command line of the run, for the page's index.
void note_page_command_line(int argc, char** argv);
// Writes the page of kept (settled) to out, a stream opened for it and not yet
// written to (the page hands it blocks of its own, unbuffered); name is the base name.
void write_html_page(FILE* out, const KeptSource& kept, const char* name);
// Forgets the command line noted.
void reset_page_state();
