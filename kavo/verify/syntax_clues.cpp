// The syntax of a source told by its ";Rebuild:" line or by its directives.
#include "kavo/verify/syntax_clues.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <strings.h>

#include "kavo/verify/source_file.h"

namespace {

// A dialect is plain when at least these many lines show its own forms ...
constexpr int plain_clue_lines = 3;
// ... and it has this many times the clue lines of any other dialect.
constexpr int plain_clue_ratio = 4;

// A word that only one dialect writes.
struct Clue {
    SourceSyntax syntax;
    std::string_view word; // in lower case
};

// clang-format off
constexpr Clue clue_words[] = {
    {SourceSyntax::kavo, "db"}, {SourceSyntax::kavo, "dw"}, {SourceSyntax::kavo, "include"},
    {SourceSyntax::ca65, ".res"}, {SourceSyntax::ca65, ".org"}, {SourceSyntax::ca65, ".setcpu"},
    {SourceSyntax::ca65, ".charmap"}, {SourceSyntax::ca65, ".segment"}, {SourceSyntax::ca65, ".lobytes"},
    {SourceSyntax::ca65, ".hibytes"}, {SourceSyntax::ca65, ".feature"}, {SourceSyntax::ca65, ".repeat"},
    {SourceSyntax::ca65, ".endrepeat"}, {SourceSyntax::ca65, ".asciiz"}, {SourceSyntax::ca65, ".addr"},
    {SourceSyntax::ca65, ".import"}, {SourceSyntax::ca65, ".export"}, {SourceSyntax::ca65, ".macpack"},
    {SourceSyntax::ca65, ".define"},
    {SourceSyntax::tass64, ".text"}, {SourceSyntax::tass64, ".fill"}, {SourceSyntax::tass64, ".logical"},
    {SourceSyntax::tass64, ".endlogical"}, {SourceSyntax::tass64, ".enc"}, {SourceSyntax::tass64, ".cdef"},
    {SourceSyntax::tass64, ".cpu"}, {SourceSyntax::tass64, "@b"}, {SourceSyntax::tass64, "@w"},
    {SourceSyntax::dasm, "processor"}, {SourceSyntax::dasm, "org"}, {SourceSyntax::dasm, "rorg"},
    {SourceSyntax::dasm, "rend"}, {SourceSyntax::dasm, "dc.b"}, {SourceSyntax::dasm, "dc.w"},
    {SourceSyntax::dasm, "ds.b"}, {SourceSyntax::dasm, "subroutine"}, {SourceSyntax::dasm, "seg"},
    {SourceSyntax::xa, ".asc"}, {SourceSyntax::xa, ".aasc"}, {SourceSyntax::xa, ".dsb"},
    {SourceSyntax::xa, "#include"}, {SourceSyntax::xa, "#define"}, {SourceSyntax::xa, ".("},
    {SourceSyntax::xa, ".)"},
};
// clang-format on

// For each first character, a bit for each length of the clue words that start with it.
struct ClueLengths {
    uint64_t by_first[256];
};

constexpr ClueLengths clue_lengths_table()
{
    ClueLengths table{};
    for (const Clue& clue : clue_words)
        table.by_first[static_cast<unsigned char>(clue.word[0])] |= uint64_t(1) << clue.word.size();
    return table;
}

constexpr ClueLengths clue_lengths = clue_lengths_table();

constexpr int dialect_count = 6;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The dialect that the word of a line is a clue of, or -1: a listed word in
// any letter case, an ACME "!" directive, a ca65 "z:" or "a:" forcing.
int clue_of(const char* word, size_t length, bool column_0)
{
    if (length >= 2 && word[0] == '!' && ((word[1] >= 'a' && word[1] <= 'z') || (word[1] >= 'A' && word[1] <= 'Z')))
        return int(SourceSyntax::acme);
    if (length > 2 && (word[0] == 'z' || word[0] == 'a') && word[1] == ':')
        return int(SourceSyntax::ca65);
    if (column_0 && length > 1 && word[length - 1] == ':' && word[0] != '@' && word[0] != '.')
        return int(SourceSyntax::ca65); // a label with a colon
    if (length == 0 || length >= 64)
        return -1;
    char first = word[0] >= 'A' && word[0] <= 'Z' ? char(word[0] - 'A' + 'a') : word[0];
    if (!(clue_lengths.by_first[static_cast<unsigned char>(first)] >> length & 1))
        return -1; // no clue word of this length starts with this character
    for (const Clue& clue : clue_words)
        if (clue.word.size() == length && clue.word[0] == first &&
            strncasecmp(clue.word.data(), word, length) == 0)
            return int(clue.syntax);
    return -1;
}

// Adds the dialects that the line's words point to, once each, to counts.
void count_line_clues(const char* line, size_t length, int* counts)
{
    bool seen[dialect_count] = {};
    bool quoted = false;
    size_t i = 0;
    while (i < length) {
        if (line[i] == '"')
            quoted = !quoted;
        if (!quoted && line[i] == ';')
            break;
        if (quoted || is_blank(line[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < length && !is_blank(line[i]) && line[i] != ';' && line[i] != '"')
            ++i;
        int dialect = clue_of(line + start, i - start, start == 0);
        if (dialect >= 0)
            seen[dialect] = true;
    }
    for (int d = 0; d < dialect_count; ++d)
        counts[d] += seen[d] ? 1 : 0;
}

// The dialect named by the first word of a rebuild command, as --syntax names it.
bool rebuild_command_syntax(const char* command, size_t length, SourceSyntax* syntax)
{
    while (length > 0 && is_blank(*command)) {
        ++command;
        --length;
    }
    size_t word = 0;
    while (word < length && !is_blank(command[word]))
        ++word;
    return find_syntax(std::string(command, word), syntax);
}

} // namespace

SyntaxClues syntax_clues(const std::string& text)
{
    SyntaxClues clues;
    clues.opened = true;
    int counts[dialect_count] = {};
    size_t mark_length = rebuild_mark.size();
    int line_number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const char* line = text.data() + start;
        size_t length = end - start;
        ++line_number;
        if (!clues.rebuild_named && line_number <= rebuild_line_search_lines && length >= mark_length &&
            std::strncmp(line, rebuild_mark.data(), mark_length) == 0)
            clues.rebuild_named =
                rebuild_command_syntax(line + mark_length, length - mark_length, &clues.rebuild_syntax);
        count_line_clues(line, length, counts);
        start = end + 1;
    }
    int best = 0;
    for (int d = 1; d < dialect_count; ++d)
        if (counts[d] > counts[best])
            best = d;
    bool plain = counts[best] >= plain_clue_lines;
    for (int d = 0; d < dialect_count; ++d)
        if (d != best && counts[d] * plain_clue_ratio > counts[best])
            plain = false;
    clues.plain = plain;
    clues.looks_like = SourceSyntax(best);
    return clues;
}

SyntaxClues read_syntax_clues(const std::string& path)
{
    // Only a regular file within the bounds of a source; the assembly names any other.
    const verify_detail::SourceBound* refusal = nullptr;
    verify_detail::SourceFile identity;
    FILE* in = verify_detail::open_source(path, &refusal, &identity);
    if (!in)
        return {};
    std::string text(syntax_clue_bytes, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fclose(in);
    return syntax_clues(text);
}
