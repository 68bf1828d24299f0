// What xa reads apart from the statements of the other dialects: the comments
// that its preprocessor takes out, /* */ (nested, across lines) and //, and the
// blocks .( and .) that keep names local.
#include <cstring>

#include "kavo/verify/assembler_state.h"
#include "kavo/verify/text_scan.h"

namespace verify_detail {

std::string_view xa_comments_removed(Assembler& as, std::string_view line, size_t& n, size_t& next,
                                     SourcePlace& place, bool* joined)
{
    *joined = false;
    if (!std::memchr(line.data(), '/', line.size()))
        return line; // most lines
    // The preprocessor sees double quotes alone, in ; comments too, and none in a comment of its own;
    // a // ends the line even there. What stands before a comment and after it makes one line.
    SourceFile& file = as.files[size_t(place.file)];
    SourcePlace opened = place;
    std::string& out = as.xa_line;
    out.clear();
    size_t depth = 0;
    for (;;) {
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            char after = i + 1 < line.size() ? line[i + 1] : '\0';
            if (depth > 0) {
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
        if (depth == 0)
            return out;
        if (!file.has_line(next)) {
            error(as, opened, "a /* comment is not closed");
            return out;
        }
        // The comment goes on in the next line, which is read as a part of this one.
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

void finish_blocks(Assembler& as)
{
    if (!as.scopes.open.empty() && !as.ended)
        error(as, SourcePlace{0, uint32_t(as.files[0].line_count())}, "a block .( is not closed");
}

} // namespace verify_detail
