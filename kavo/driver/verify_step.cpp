// The request for the verifying assembler, made from the run's settings and
// ranges, and the check of --check with its label file.
#include "kavo/driver/verify_step.h"

#include <cstdio>

#include "kavo/driver/labels_step.h"
#include "kavo/model/cpu.h"
#include "kavo/model/names.h"
#include "kavo/model/output_file.h"
#include "kavo/model/settings.h"
#include "kavo/verify/range_skips.h"
#include "kavo/verify/rebuild_check.h"
#include "kavo/verify/syntax_clues.h"

namespace {

// The verifier's dialect of the syntax chosen with --syntax.
SourceSyntax source_syntax(Syntax syntax)
{
    switch (syntax) {
    case Syntax::ca65:
        return SourceSyntax::ca65;
    case Syntax::tass64:
        return SourceSyntax::tass64;
    case Syntax::acme:
        return SourceSyntax::acme;
    case Syntax::dasm:
        return SourceSyntax::dasm;
    case Syntax::xa:
        return SourceSyntax::xa;
    case Syntax::kavo:
        break;
    }
    return SourceSyntax::kavo;
}

// The dialect that --check reads the source in: the one given with --syntax,
// else the one its ";Rebuild:" line names, else kavo's. Says on standard
// error where a dialect not given came from, and which dialect a source
// plainly of another one looks like.
SourceSyntax checked_syntax(const std::string& source_path)
{
    SourceSyntax syntax = source_syntax(settings.syntax);
    SyntaxClues clues = read_syntax_clues(source_path);
    if (!clues.opened)
        return syntax;
    if (clues.rebuild_named && !settings.syntax_given) {
        syntax = clues.rebuild_syntax;
        std::fprintf(stderr, "Syntax: %s, from the ;Rebuild: line of %s\n", syntax_rules(syntax).name,
                     source_path.c_str());
        return syntax;
    }
    bool named_other = clues.rebuild_named && clues.rebuild_syntax != syntax;
    if (named_other || (clues.plain && clues.looks_like != syntax)) {
        SourceSyntax other = named_other ? clues.rebuild_syntax : clues.looks_like;
        std::fprintf(stderr, "Looks like %s source, not %s: %s (try --syntax=%s)\n", syntax_rules(other).name,
                     syntax_rules(syntax).name, source_path.c_str(), syntax_rules(other).name);
    }
    return syntax;
}

} // namespace

int verify_source(FILE* out, Assembly* kept)
{
    AssemblyRequest request;
    request.source_path = make_name(settings.base_name.c_str(), ".a");
    request.syntax = settings.check ? checked_syntax(request.source_path) : source_syntax(settings.syntax);
    // The rebuild command of an object file or a raw one writes no load address.
    request.object_form = settings.object_file != 0 || settings.raw_load != 0;
    // The kavo syntax has no origin line: its first byte is that of the first written range.
    request.origin = first_written_address(settings.object_file ? 0 : settings.load_address);
    request.petscii_text = settings.convert_petscii != 0;
    request.opcodes = cpu_selection.opcodes;
    if (settings.raw_load)
        request.raw_program_address = settings.raw_load_address;
    request.keep_symbols = kept != nullptr;
    bool rebuilt = settings.container_program.empty()
                       ? verify_rebuild(request, settings.program_path.c_str(), skipped_addresses(), out, kept)
                       : verify_rebuild_bytes(request, settings.container_program, skipped_addresses(), out, kept);
    return rebuilt ? 0 : exit_not_rebuilt;
}

int check_source(FILE* out, Assembly* kept)
{
    Assembly own;
    Assembly* assembly = kept ? kept : &own;
    int code = verify_source(out, settings.labels || kept ? assembly : nullptr);
    if (!settings.labels)
        return code;
    if (assembly->files.empty() || !assembly->errors.empty()) {
        std::fprintf(stderr, "Labels: not written, the source does not assemble\n");
        return code;
    }
    bool ignore_case = syntax_rules(source_syntax(settings.syntax)).names_ignore_case;
    if (!write_labels_file(assembled_labels(*assembly, ignore_case)))
        return code != 0 ? code : exit_output_failed;
    return code;
}

void report_verify_skipped()
{
    if (settings.verify)
        std::fprintf(stderr, "Verify: skipped, an output was not written\n");
}
