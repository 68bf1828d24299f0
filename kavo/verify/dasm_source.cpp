// dasm's /* */ comments, which it takes out of its lines before it reads them:
// they may span lines, a ; comment hides them, but quotes do not.
#include "kavo/verify/assembler_state.h"

namespace verify_detail {

// The line with the /* */ comments that it opens, closes or lies in made blanks, as dasm reads it;
// the line itself when it holds none. A */ that closes nothing is an error, as in dasm.
std::string_view dasm_comments_blanked(Assembler& as, std::string_view line, const SourcePlace& place)
{
    if (!as.dasm_comment_open && line.find("/*") == std::string_view::npos &&
        line.find("*/") == std::string_view::npos)
        return line;
    as.line_clean = false; // the line changes what the lines after it mean
    std::string& out = as.dasm_line;
    out.assign(line);
    bool in_string = false;
    for (size_t i = 0; i < out.size(); ++i) {
        bool opens = out.compare(i, 2, "/*") == 0, closes = out.compare(i, 2, "*/") == 0;
        if (as.dasm_comment_open) {
            out[i] = ' ';
            if (closes) {
                out[++i] = ' ';
                as.dasm_comment_open = false;
            }
        } else if (opens) {
            out[i] = out[i + 1] = ' ';
            ++i;
            as.dasm_comment_open = true;
            as.dasm_comment_place = place;
        } else if (closes) {
            error(as, place, "*/ closes no comment");
            return out;
        } else if (out[i] == '"') {
            in_string = !in_string;
        } else if (out[i] == '\'' && !in_string && i + 1 < out.size() &&
                   (out[i + 1] == ';' || out[i + 1] == '"')) {
            ++i; // ';: the character stands for itself
        } else if (out[i] == ';' && !in_string) {
            break; // a comment to the end of the line, which hides /* and */
        }
    }
    return out;
}

// The end of a pass: a /* comment left open is an error.
void finish_dasm_comments(Assembler& as)
{
    if (as.dasm_comment_open)
        error(as, as.dasm_comment_place, "a /* comment is not closed");
    as.dasm_comment_open = false;
}

} // namespace verify_detail
