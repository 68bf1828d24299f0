// What tells the syntax of a source on disk: the assembler that its
// ";Rebuild:" line names, and the directives that only one dialect uses.
#pragma once

#include <string>
#include <string_view>

#include "kavo/verify/source_syntax.h"

// The line that names the command rebuilding a source, and how many of its first lines are looked at for it.
constexpr std::string_view rebuild_mark = ";Rebuild:";
constexpr int rebuild_line_search_lines = 12;

// The syntax clues of one source.
struct SyntaxClues {
    bool opened = false;          // the source could be read
    bool rebuild_named = false;   // a ";Rebuild:" line names an assembler of a known dialect
    SourceSyntax rebuild_syntax = SourceSyntax::kavo;
    bool plain = false;           // the directives leave no doubt which dialect the source is
    SourceSyntax looks_like = SourceSyntax::kavo;
};

// The clues of the source text: the ";Rebuild:" line among its first lines,
// and the dialect whose own directives and forms clearly outnumber the others'.
SyntaxClues syntax_clues(const std::string& text);
// The clues of the source file at path, read up to syntax_clue_bytes.
SyntaxClues read_syntax_clues(const std::string& path);

// How much of a source the clues are read from.
constexpr size_t syntax_clue_bytes = 1 << 20;
