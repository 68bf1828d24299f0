// Helpers of the verifier tests: a source and its equates file written to a
// fresh directory and assembled, and the real assemblers of the dialects run
// on the same files.
#pragma once

#include <string>
#include <vector>

#include "kavo/verify/assembler.h"
#include "tests/support/test_support.h"

// Writes source (as t.s) and, when not empty, equates (as t.lb) into dir and assembles t.s.
Assembly assemble_text(const TempDir& dir, SourceSyntax syntax, const std::string& source,
                       const std::string& equates = "", bool object_form = false, uint16_t origin = 0);
// True when the real assembler of the dialect can be started.
bool have_real_assembler(SourceSyntax syntax);
// Runs the real assembler of the dialect on dir/t.s as kavo's header comment tells; ca65 links with a
// configuration that starts at origin. The output file's bytes, or *log says why there are none.
bool run_real_assembler(const TempDir& dir, SourceSyntax syntax, bool object_form, uint16_t origin,
                        std::vector<uint8_t>* output, std::string* log);
// The messages of an assembly, one a line.
std::string error_text(const Assembly& assembly);
// Ends the test program as skipped when the real assemblers are missing.
void require_real_assemblers();
// The lines of text, without their line ends.
std::vector<std::string> split_lines(const std::string& text);
// The lines joined again, each with its line end.
std::string join_lines(const std::vector<std::string>& lines);
// The line that sets the origin $1000 where the dialect needs one; empty for the kavo syntax.
std::string prelude(SourceSyntax syntax);
