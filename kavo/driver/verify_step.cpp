// The request for the verifying assembler, made from the run's settings and ranges.
#include "kavo/driver/verify_step.h"

#include <cstdio>

#include "kavo/model/cpu.h"
#include "kavo/model/names.h"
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

int verify_source()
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
    bool rebuilt = verify_rebuild(request, settings.program_path.c_str(), skipped_addresses(), stderr);
    return rebuilt ? 0 : exit_not_rebuilt;
}

void report_verify_skipped()
{
    if (settings.verify)
        std::fprintf(stderr, "Verify: skipped, an output was not written\n");
}
