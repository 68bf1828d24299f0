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
    case Syntax::kavo:
        break;
    }
    return SourceSyntax::kavo;
}

} // namespace

int verify_source(FILE* out, Assembly* kept)
{
    AssemblyRequest request;
    request.syntax = source_syntax(settings.syntax);
    request.source_path = make_name(settings.base_name.c_str(), ".a");
    request.object_form = settings.object_file != 0;
    // The kavo syntax has no origin line: its first byte is that of the first written range.
    request.origin = first_written_address(settings.object_file ? 0 : settings.load_address);
    request.petscii_text = settings.convert_petscii != 0;
    request.opcodes = cpu_selection.opcodes;
    if (settings.raw_load)
        request.raw_program_address = settings.raw_load_address;
    request.keep_symbols = kept != nullptr;
    bool rebuilt = verify_rebuild(request, settings.program_path.c_str(), skipped_addresses(), out, kept);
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
