// What xa reads apart from the statements of the other dialects: what its
// preprocessor does to the lines (the comments /* */, nested and across lines,
// and //, lines continued by a backslash, the names of #define put in) and the
// blocks .( and .) that keep names local.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/syntax_clues.h"
#include "kavo/verify/text_scan.h"

namespace verify_detail {

std::string_view xa_comments_removed(Assembler& as, std::string_view line, size_t& n, size_t& next,
                                     SourcePlace& place, bool* joined)
{
    *joined = false;
    if (!std::memchr(line.data(), '/', line.size()) && (line.empty() || line.back() != '\\'))
        return line; // most lines
    // The preprocessor sees double quotes alone, in ; comments too, and none in a comment of its own;
    // a // ends the line even there. What stands before a comment and after it makes one line.
    SourceFile& file = as.files[size_t(place.file)];
    SourcePlace opened = place;
    std::string& out = as.xa_line;
    out.clear();
    size_t depth = 0;
    bool quoted = false;
    for (;;) {
        bool continued = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            char after = i + 1 < line.size() ? line[i + 1] : '\0';
            if (depth == 0 && c == '\\' && i + 1 == line.size()) {
                continued = true; // the next line goes on where this one ends, in a string too
            } else if (depth > 0) {
                if (c == '/' && after == '/')
                    break;
                if (c == '/' && after == '*') {
                    ++depth;
                    ++i;
                } else if (c == '*' && after == '/') {
                    --depth;
                    ++i;
                }
            } else if (quoted) {
                out.push_back(c);
                quoted = c != '"';
            } else if (c == '/' && after == '/') {
                break;
            } else if (c == '/' && after == '*') {
                depth = 1;
                ++i;
            } else {
                out.push_back(c);
                quoted = c == '"';
            }
        }
        if (depth == 0 && !continued)
            return out;
        if (!continued)
            quoted = false;
        if (!file.has_line(next)) {
            if (depth > 0)
                error(as, opened, "a /* comment is not closed");
            return out;
        }
        // The comment or the line goes on in the next line, which is read as a part of this one.
        bool blank_so_far = trim(out).empty();
        line = file.line_at(next, &next);
        ++n;
        *joined = true;
        SourcePlace at{place.file, uint32_t(n + 1)};
        if (!count_line(as, line, at))
            return out;
        if (blank_so_far)
            place = at; // the line's statements are told by where they start
    }
}

namespace {

bool is_define_start(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// The text with the names of #define put in: every word of letters, digits and _ that starts with a
// letter or _ (in "$1a" too) outside quotes of either kind, once, without reading the result again.
std::string put_in(const std::unordered_map<std::string, std::string>& defines, std::string_view text)
{
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (quote || c == '"' || c == '\'' || !is_define_start(c)) {
            if (quote == c)
                quote = 0;
            else if (!quote && (c == '"' || c == '\''))
                quote = c;
            out.push_back(c);
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && is_word_char(text[end]))
            ++end;
        std::string word(text.substr(i, end - i));
        auto found = defines.find(word);
        out += found == defines.end() ? word : found->second;
        i = end;
    }
    return out;
}

} // namespace

bool xa_preprocessor_line(Assembler& as, std::string_view line, const SourcePlace& place)
{
    if (line.empty() || line[0] != '#')
        return false;
    size_t end = 1;
    while (end < line.size() && is_word_char(line[end]))
        ++end;
    std::string directive = lower(line.substr(1, end - 1));
    static const char* const conditionals[] = {"if", "ifdef", "ifndef", "iflused", "ifldef", "else", "endif"};
    for (const char* conditional : conditionals) {
        if (directive == conditional) {
            error(as, place, "xa's conditional lines (#" + directive + ") cannot be verified");
            return true;
        }
    }
    if (directive != "define")
        return false;
    as.line_clean = false; // the name is defined anew in every pass
    size_t pos = end;
    skip_blanks(line, pos);
    size_t name_start = pos;
    while (pos < line.size() && is_word_char(line[pos]))
        ++pos;
    std::string name(line.substr(name_start, pos - name_start));
    if (pos == end || name.empty() || !is_define_start(name[0])) {
        error(as, place, "cannot read '" + std::string(line) + "'");
        return true;
    }
    if (pos < line.size() && line[pos] == '(') {
        error(as, place, "xa's macros with arguments cannot be verified");
        return true;
    }
    // The text as it stands, ; and : with it; the names defined before it are put in now.
    as.xa_defines[name] = put_in(as.xa_defines, trim(line.substr(pos)));
    return true;
}

std::string_view xa_defines_put_in(Assembler& as, std::string_view line)
{
    if (as.xa_defines.empty())
        return line;
    as.xa_expanded = put_in(as.xa_defines, line);
    return as.xa_expanded;
}

void assemble_block(Assembler& as, Directive directive, std::string_view operand, const SourcePlace& place)
{
    as.settled = false;
    if (!operand.empty()) {
        error(as, place,
              std::string("nothing may follow ") + (directive == Directive::block_open ? ".(" : ".)"));
        return;
    }
    NameScopes& scopes = as.scopes;
    if (directive == Directive::block_open) {
        if (scopes.open.size() >= max_open_blocks) {
            error(as, place, "xa keeps at most 15 blocks open at once");
            return;
        }
        scopes.used = true;
        scopes.open.push_back(scopes.next_serial++);
        return;
    }
    if (scopes.open.empty()) {
        error(as, place, ".) without .(");
        return;
    }
    close_scope(scopes);
}

void read_xa_rebuild_line(Assembler& as)
{
    constexpr size_t rebuild_line_search_bytes = 4096; // the head of the file at hand, read no further
    const SourceFile& file = as.files[0];
    std::string_view head(file.bytes.get(),
                          file.window_start == 0 ? std::min(file.size, rebuild_line_search_bytes) : 0);
    size_t start = 0;
    for (int n = 0; n < rebuild_line_search_lines && start < head.size(); ++n) {
        size_t end = head.find('\n', start);
        if (end == std::string_view::npos)
            break; // a line that goes on past the head
        std::string_view line = head.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, rebuild_mark.size()) != rebuild_mark)
            continue;
        std::vector<std::string> words;
        for (size_t pos = rebuild_mark.size(); pos < line.size();) {
            skip_blanks(line, pos);
            size_t stop = pos;
            while (stop < line.size() && line[stop] != ' ' && line[stop] != '\t')
                ++stop;
            if (stop > pos)
                words.emplace_back(line.substr(pos, stop - pos));
            pos = stop;
        }
        if (words.empty() || words[0] != "xa")
            return; // another assembler's command: the syntax clues say so
        as.xa_rebuild_place = SourcePlace{0, uint32_t(n + 1)};
        as.xa_without_m = true;
        as.xa_charset = "ASCII";
        for (size_t i = 1; i < words.size(); ++i) {
            if (words[i] == "-M")
                as.xa_without_m = false;
            else if (words[i] == "-O" && i + 1 < words.size())
                as.xa_charset = words[++i];
            else if (words[i].size() > 2 && words[i].rfind("-O", 0) == 0)
                as.xa_charset = words[i].substr(2);
        }
        // xa knows its character sets by their names in capitals and passes over any other name.
        if (as.xa_charset != "PETSCII" && as.xa_charset != "PETSCREEN" && as.xa_charset != "HIGH")
            as.xa_charset = "ASCII";
        return;
    }
}

void check_xa_rebuild_line(Assembler& as)
{
    if (as.xa_rebuild_place.file < 0)
        return;
    if (as.xa_without_m)
        error(as, as.xa_rebuild_place,
              "the ;Rebuild: command has no -M: xa reads what follows the colon of a ; comment as a "
              "statement, this line's too");
    if (as.xa_charset != "PETSCII" && as.xa_charset != "ASCII")
        error(as, as.xa_rebuild_place, "xa's character set " + as.xa_charset + " (-O) cannot be verified");
}

void finish_blocks(Assembler& as)
{
    if (!as.scopes.open.empty() && !as.ended)
        error(as, SourcePlace{0, uint32_t(as.files[0].line_count())}, "a block .( is not closed");
}

} // namespace verify_detail
