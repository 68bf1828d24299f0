// The source kept whole as its line records while it is written, for the
// outputs made from the same lines (the page of --html, the table of --xref),
// and the cross-references read from the names in the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kavo/writer/line_record.h"
#include "kavo/writer/source_out.h"

// One kept line: a record's fields, or a line of text written without a record.
struct KeptLine {
    uint32_t text_begin;  // in KeptSource::text
    uint32_t length;
    uint32_t piece_begin; // in KeptSource::pieces
    uint8_t piece_count;
    bool record;          // false: header, frame or blank line
    uint16_t operation_begin;
    uint16_t operand_begin;
    uint16_t comment_begin;
    uint16_t listing_begin;
    uint16_t address;
    uint32_t byte_count;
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
    std::string name;
    bool placed;      // a label line of the source defines it; else the equates do
    uint32_t line;    // the label's line, when placed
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
};

// A line reader that keeps every line in kept.
LineReader keeping_reader(KeptSource& kept);
// Reads the references and the names out of the kept lines, once the names
// used are settled (the equates are the addresses still marked in label_map).
void settle_cross_references(KeptSource& kept);
// The defined name of address among the first count names, or nullptr.
const DefinedName* find_defined_name(const KeptSource& kept, uint16_t address, size_t count = SIZE_MAX);
// The operation and operand of a line, without the blanks around them ("jsr z1020").
std::string instruction_text(const KeptSource& kept, const KeptLine& line);
// The word for a kind of reference: "call", "read-modify-write", ...
const char* reference_word(Reference kind);
