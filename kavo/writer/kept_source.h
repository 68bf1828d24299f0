// The source kept whole as its line records while it is written, for the
// outputs made from the same lines (the page of --html, the table of --xref),
// and the cross-references read from the names in the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kavo/writer/line_record.h"
#include "kavo/writer/source_out.h"

// One kept line: what the page and the table read of a record, or a line of
// text written without a record. Small, as there is one for every line.
struct KeptLine {
    uint32_t text_begin;  // in KeptSource::text
    uint32_t piece_begin; // in KeptSource::pieces
    uint16_t length;
    uint16_t operation_begin;
    uint16_t comment_begin;
    uint16_t listing_begin;
    uint16_t address;
    uint8_t piece_count;
    bool record; // false: header, frame or blank line
};

// One reference of the source: the line that names an address, and how.
struct CrossReference {
    uint16_t target;
    uint16_t from;     // address of the naming line
    Reference kind;
    uint32_t line;     // index of the naming line
};

// A name the source defines or uses: in a label field, or left to the equates.
struct DefinedName {
    uint16_t address;
    bool placed;              // a label line of the source defines it; else the equates do
    uint32_t name_begin;      // the name, in KeptSource::text
    uint32_t name_length;
    uint32_t line;            // the label's line, when placed
    uint32_t first_reference; // in KeptSource::references, sorted by target
    uint32_t reference_count;
};

struct KeptSource {
    std::string text;
    std::vector<KeptLine> lines;
    std::vector<LinePiece> pieces;
    bool line_open = false; // the last line is text still waiting for its "\n"
    // Made by settle_cross_references once the source is written:
    std::vector<CrossReference> references; // by target, then in source order
    std::vector<DefinedName> names;         // by address
    std::vector<int32_t> name_index;        // of each address in names, or -1
};

// A line reader that keeps every line in kept, with room made for the lines of a program of program_bytes.
LineReader keeping_reader(KeptSource& kept, uint32_t program_bytes);
// Reads the references and the names out of the kept lines, once the names
// used are settled (the equates are the addresses still marked in label_map).
void settle_cross_references(KeptSource& kept);
// The defined name of address, or nullptr.
const DefinedName* find_defined_name(const KeptSource& kept, uint16_t address);
// The text of a name.
std::string_view name_text(const KeptSource& kept, const DefinedName& name);
// The operation and operand of a line, without the blanks around them ("jsr z1020").
std::string instruction_text(const KeptSource& kept, const KeptLine& line);
// The word for a kind of reference: "call", "read-modify-write", ...
std::string_view reference_word(Reference kind);
