// The text table of --xref, made from the kept lines of the source.
#include "kavo/writer/xref_file.h"

#include <string>

#include "kavo/model/names.h"

// Prints two heading lines and then, for each kept name in the order of kept.names, a line with
// its address and whether it is a label or an equate, followed by one line per reference. It only
// reads kept, which must already be filled.
void write_xref_table(FILE* out, const KeptSource& kept, const char* name)
{
    std::string table_name = make_name(name, ".xref");
    std::fprintf(out, ";%s: the names of %s, each with the places that refer to it\n", table_name.c_str(),
                 make_name(name, ".a"));
    std::fprintf(out, ";name        address  where\n");
    for (const DefinedName& defined : kept.names) {
        const char* where = defined.placed ? "label" : "equate";
        std::string name_of = std::string(name_text(kept, defined));
        std::fprintf(out, "%-11s $%04x  %s%s\n", name_of.c_str(), defined.address, where,
                     defined.reference_count == 0 ? ", no references" : "");
        for (uint32_t r = 0; r < defined.reference_count; ++r) {
            // The references of one name lie side by side: first_reference 5 with a count of 3
            // means entries 5, 6 and 7. Each one holds an index into kept.lines, from which its
            // instruction is taken.
            const CrossReference& reference = kept.references[defined.first_reference + r];
            std::string instruction = instruction_text(kept, kept.lines[reference.line]);
            std::fprintf(out, "%-11s $%04x  %-18s  %s\n", "", reference.from, std::string(reference_word(reference.kind)).c_str(),
                         instruction.c_str());
        }
    }
}
