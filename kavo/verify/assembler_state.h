// The state of the verifying assembler while it reads a source, and the steps
// that its readers of lines, statements, instructions and directives share.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavo/verify/assembler.h"
#include "kavo/verify/expression.h"
#include "kavo/verify/instruction_set.h"
#include "kavo/verify/name_scopes.h"
#include "kavo/verify/source_file.h"

namespace verify_detail {

// What a line did in the last pass that read it, so that a later pass can
// place the same bytes without reading it again.
struct LineRecord {
    uint32_t label = 0;        // the entry of the label it defines plus one, 0 for none
    uint32_t first_byte = 0;   // its bytes in Assembler::line_bytes
    uint32_t pc_and_count = 0; // where it started (bits 0-16) and its byte count (bits 17-30)
    // Bit 31 of pc_and_count: replayable, that is one statement, every value known, no
    // error, no change of state, no output position apart from the address.
};

constexpr uint32_t record_pc_bits = 17;
constexpr uint32_t record_max_count = (1u << 14) - 1;
constexpr uint32_t record_replayable = 1u << 31;

// The directives of the six dialects, as find_directive tells them.
enum class Directive {
    none,
    bytes,          // values and strings, one byte each
    words,          // 16-bit values, low byte first
    fill,           // count and value
    origin,         // ca65 .org: the address only
    include,        // another source file
    end,            // the end of the source
    end_of_file,    // acme !eof: the end of this file
    charmap,        // ca65 .charmap
    feature,        // ca65 .feature
    cpu,            // .setcpu, .cpu, !cpu
    segment,        // ca65 .segment
    logical,        // 64tass .logical
    here,           // 64tass .here / .endlogical
    encoding,       // 64tass .enc
    char_def,       // 64tass .cdef
    pseudo_pc,      // acme !pseudopc
    text_current,   // acme !text: the current conversion table
    text_pet,       // acme !pet
    text_raw,       // acme !raw
    convtab,        // acme !convtab
    relocation,     // dasm rorg: a new address for the bytes that follow, where they are
    relocation_end, // dasm rend: the addresses follow the bytes again
    block_open,     // xa .(: a scope of names within the scope around it
    block_close,    // xa .): the end of the innermost block
    segment_text,   // xa .text: the segment that holds every byte of a plain output file
    relocating,     // xa .data, .bss, .zero, .align: taken only by xa's relocating mode
    subroutine,     // dasm SUBROUTINE: a new scope of the ".name" names
    longs,          // dasm dc.l: 32-bit values, low byte first
    fill_words,     // dasm ds.w: a count of 16-bit values
    fill_longs,     // dasm ds.l: a count of 32-bit values
    hex,            // dasm hex: bytes written as pairs of hex digits
    dasm_seg,       // dasm seg: the segment of that name, new or as it was left
    dasm_seg_u,     // dasm seg.u: the same, a segment whose bytes are not written
    align,          // dasm align: bytes of a value up to the next multiple of a number
    no_bytes,       // dasm list, echo: what they write goes to the listing or the screen
};

// True for the directives that place a list of values: bytes, words and the three kinds of text.
inline bool is_data_directive(Directive directive)
{
    return directive == Directive::bytes || directive == Directive::words ||
           directive == Directive::text_current || directive == Directive::text_pet ||
           directive == Directive::text_raw;
}

// An instruction of the first pass whose operand names what is defined only
// later; once the pass has defined every name, its bytes are made again as
// the next pass would make them.
struct Fixup {
    uint32_t entry;      // the name's entry in the symbol table
    uint32_t first_byte; // the instruction's bytes in Assembler::line_bytes
    uint32_t sequence;   // the line's Assembler::line_sequence
    uint16_t pc;         // where the instruction starts
    int16_t offset;      // the +n or -n after the name
    int8_t slot;         // the mnemonic in Assembler::mnemonics; -1 for a word of data
    AddressMode mode;    // immediate, the indirect mode, or zero_page for any direct operand
    char index;          // a direct operand's index: 0, 'x' or 'y'
    char half;           // an immediate's half: 0, '<' or '>'
    int8_t force;        // the forcing written: 0 none, 1 zero page, 2 absolute
    uint8_t count;       // the bytes of the instruction
};

// A dasm segment as it was left: each has its own address and rorg.
struct DasmSegment {
    std::string name;
    bool uninitialised = false; // seg.u: its bytes are not written, only their addresses counted
    int64_t pc = 0;
    bool pc_known = false;
    int64_t position_offset = 0;
    std::vector<int64_t> pseudo_pc_stack;
};

struct Assembler {
    const AssemblyRequest* request = nullptr;
    const SyntaxRules* rules = nullptr;
    Assembly* out = nullptr;
    const OpcodeEntry* opcodes = nullptr; // the instruction table of the processor chosen
    MnemonicLookup mnemonics{};           // its three-letter mnemonics
    bool short_routes = true;             // AssemblyRequest::short_routes
    bool record_places = true;            // AssemblyRequest::record_places
    std::deque<SourceFile> files;         // stays in place while an include adds one
    SymbolTable symbols;
    bool final_pass = false;
    bool labels_changed = false;
    bool stopped = false; // a bound was passed: the assembly ended at once

    // What the assembly has read and kept, over every pass, against the bounds of source_limits.h.
    uint64_t line_limit = 0;        // the bound of lines_read, line_count_bound unless the request lowers it
    uint64_t text_limit = 0;        // the bound of text_read, text_bound unless the request lowers it
    uint64_t memory_limit = 0;      // the bound of assembly_memory, memory_bound unless the request lowers it
    uint64_t lines_read = 0;        // lines and statements, each as often as it was read
    uint64_t text_read = 0;         // the characters of those lines with their line ends
    uint64_t next_text_check = 0;   // text_read at which the bounds are looked at next
    size_t next_bytes_check = 0;    // the same for the bytes in line_bytes and the output
    size_t file_bytes = 0;          // of the texts and windows of files
    uint64_t repeat_factor = 1;     // the times the repeats under way read each line of their bodies
    std::vector<int> include_chain; // the files being assembled, each including the next, the source first

    // The state of one pass.
    int64_t pc = 0;
    bool pc_known = false;
    int64_t position_offset = 0; // output position less address (64tass .logical, acme !pseudopc)
    std::vector<int64_t> pseudo_pc_stack;
    bool ended = false;
    bool file_ended = false;
    int include_depth = 0;
    uint64_t line_sequence = 0; // lines read in this pass; with the statement index it keys decisions
    uint64_t statement_index = 0;
    bool labels_without_colons = false;
    std::string segment;
    int64_t statement_pc =
        -1; // what * names while a data list is read where it is the list's start; -1: the address
    std::vector<DasmSegment> dasm_segments; // dasm's segments, the initial one first
    size_t dasm_segment = 0;                // the segment under way
    uint8_t fill_byte = 0xFF;               // dasm: what fills a gap that an org leaves in the file
    int64_t image_next = -1;                // dasm: the output position after the last byte written, -1: none
    uint32_t subroutine = 0;         // dasm: the scope of the ".name" names, the SUBROUTINEs read in this pass
    uint32_t dollar_scope = 0;       // dasm: the scope of the "name$" names, the labels read in this pass
    CharMap chars;                   // the encoding of strings and characters
    CharMap pet_chars;               // acme's !pet
    CharMap raw_chars;               // acme's !raw
    std::unordered_map<std::string, CharMap> encodings; // 64tass encodings defined by name
    std::string encoding_name;
    std::vector<std::string> errors;
    std::vector<std::string_view> items; // the list of the data line under way
    std::vector<uint8_t> string_buffer;  // the bytes of the string under way
    std::vector<LineRecord> records;     // by line_sequence
    std::vector<uint8_t> line_bytes;     // the bytes of every recorded line
    bool line_clean = false;             // the line under way can be replayed
    bool settled = true;       // the first pass so far knew every value but those of its fixups, and moved
                               // the address only by placing bytes once the first was placed
    std::vector<Fixup> fixups; // of the first pass
    bool one_pass_possible = false; // the first pass may be the last: no places are asked for
    bool in_pieces = false;         // the files are read in pieces, for a first pass that is the last
    uint32_t line_label = 0;        // the label the line under way defined, as LineRecord::label

    // Kept from the pass that decides sizes: by line for the first statement of a line, then by map.
    std::vector<uint8_t> first_decisions;
    std::unordered_map<uint64_t, uint8_t> decisions;
    std::vector<uint8_t> position_bytes;
    std::vector<uint8_t> position_written;
    std::vector<SourcePlace> position_places;

    // xa's preprocessor comments and blocks. A line holding "/*" or "//" is read through
    // xa_comments_removed before any other reader, the short route too, and may take in the lines
    // after it. While scopes.used (the source opens a block .( in some pass), every name is looked
    // up through the open blocks with find_scoped, every use is noted, and a label is defined
    // through define_symbol: the short route takes no line then. (In xa, "a" is a
    // name, not the accumulator, and there is no plus sign: the short route leaves both to the
    // general reader.)
    std::string xa_line;            // the line under way with its comments taken out
    std::string dasm_line;          // the same for dasm's /* */ comments
    bool dasm_comment_open = false; // a dasm /* comment goes on into the lines after it
    SourcePlace dasm_comment_place; // where it opened
    NameScopes scopes;
    // The xa command of the source's ;Rebuild: line, which the source is read as: without -M a colon
    // ends a ; comment, and -O names the character set of its strings (none: ASCII).
    SourcePlace xa_rebuild_place;                            // the ;Rebuild: line, file -1 when there is none
    bool xa_without_m = false;                               // its command lacks -M
    std::string xa_charset = "PETSCII";                      // its -O
    std::unordered_map<std::string, std::string> xa_defines; // #define: the text of each name, in this pass
    std::string xa_expanded;                                 // the line under way with those texts put in
};

// assembler_state.cpp: the steps every reader shares.

// Chooses the instruction table of the processor.
void set_opcodes(Assembler& as, const OpcodeEntry* table);
// The text in lower case.
std::string lower(std::string_view view);
// True when text equals the lower-case word, ignoring the case of text.
bool same_word(std::string_view text, std::string_view word);
// Notes a message with the place of the line it is about.
void error(Assembler& as, const SourcePlace& place, const std::string& message);
// error for a fixed message, made into text only while there is room for messages.
void error(Assembler& as, const SourcePlace& place, const char* message);
// A value of the line under way was not known or did not fit: the line is read
// again in the next pass, and the first pass cannot be the last.
void unsettle(Assembler& as);
// The encoding of kavo's text converted from PETSCII, and of acme's !pet.
void petscii_char_map(CharMap* map);
// What the expression reader needs to know of the assembly at the current line.
ExpressionContext expression_context(Assembler& as);
// Reads a whole expression that must fill the text.
bool whole_expression(Assembler& as, std::string_view text, const SourcePlace& place, ExprValue* value,
                      const CharMap* chars = nullptr);
// Splits a list at the commas that stand outside quotes and parentheses; in a
// string, escape (0: none) takes the character after it, a quote too; with
// lone_quote, a ' takes the one character after it and closes nothing (dasm's 'c).
bool split_items(std::string_view text, char escape, std::vector<std::string_view>* items,
                 bool lone_quote = false);
// emit_byte for every case: no origin yet, the end of memory, the output position.
void emit_byte_checked(Assembler& as, int64_t value, const SourcePlace& place);
// Places one byte at the current address and moves it on.
inline void emit_byte(Assembler& as, int64_t value, const SourcePlace& place)
{
    if (as.pc_known && as.pc >= 0 && as.pc <= 0xFFFF) {
        uint8_t byte = uint8_t(value & 0xFF);
        if (!as.final_pass) {
            as.line_bytes.push_back(byte);
            ++as.pc;
            return;
        }
        if (as.rules->output_form == OutputForm::stream) {
            as.line_bytes.push_back(byte);
            as.out->output.push_back(byte);
            if (as.record_places)
                as.out->output_places.push_back(place);
            ++as.pc;
            return;
        }
    }
    emit_byte_checked(as, value, place);
}

// Writes a byte of an address image at its output position, as the dialect's assembler writes its file.
void place_image_byte(Assembler& as, int64_t position, uint8_t byte, const SourcePlace& place);
// Appends count bytes to a vector: one by one for the few of an instruction, else in one copy.
void append_bytes(std::vector<uint8_t>& to, const uint8_t* bytes, size_t count);
// Places count bytes one after the other, as emit_byte places each.
void emit_bytes(Assembler& as, const uint8_t* bytes, size_t count, const SourcePlace& place);
// Moves the address on without writing (64tass .fill without a value).
void skip_bytes(Assembler& as, int64_t count);
// True when a known value lies from low to high; else the line is unsettled, and in the last pass an error.
bool in_range(Assembler& as, const ExprValue& value, int64_t low, int64_t high, const SourcePlace& place,
              const char* what);
// The lowest value a byte of data or an immediate may have: dasm takes down to -255 for the low
// byte of the two's complement, the others nothing below 0.
inline int64_t lowest_byte(const Assembler& as)
{
    return as.rules->syntax == SourceSyntax::dasm ? -0xFF : 0;
}
// Defines a name that the line gives a value, after checking that it may be one; scope is xa's
// + (outside every block) or & (in the block around this one) written before the name, or 0; a
// redefinable name (dasm's set) may be given another value later in the pass.
void define_symbol(Assembler& as, std::string_view name, const ExprValue& value, const SourcePlace& place,
                   char scope = 0, bool redefinable = false);
// Gives the table entry of a name its value, or says that the name is defined twice.
void define_entry(Assembler& as, uint32_t index, std::string_view name, const ExprValue& value,
                  const SourcePlace& place);
// Defines a label at the current address; scope as for define_symbol.
void define_label(Assembler& as, std::string_view name, const SourcePlace& place, char scope = 0);

// source_file.cpp

// Adds the file at path to the files of the assembly, or finds it there (*fresh tells which), the
// file named name at the place of the line that reads it; its index, -1 when it cannot be read,
// with the assembly stopped when the file is refused.
int load_file(Assembler& as, const std::string& path, const std::string& name, const SourcePlace& place,
              bool* fresh);

// source_bounds.cpp

// Ends the assembly at once with the message at the place (no place: the source file itself).
void stop(Assembler& as, const SourcePlace& place, const std::string& message);
// Looks at every bound of what the assembly read and keeps; false, with the assembly stopped, when
// the line at the place passed one.
bool within_bounds(Assembler& as, std::string_view line, const SourcePlace& place);
// Counts a line read, the bounds looked at now and then; false, with the assembly stopped, when it passes one.
inline bool count_line(Assembler& as, std::string_view line, const SourcePlace& place)
{
    ++as.lines_read;
    as.text_read += line.size() + 1;
    if (as.text_read < as.next_text_check &&
        as.line_bytes.size() + as.out->output.size() < as.next_bytes_check)
        return true;
    return within_bounds(as, line, place);
}
// The memory that the assembly keeps, as counted against its bound, and with it the largest
// block that it may ask for next: the growth of its largest table.
size_t assembly_memory(const Assembler& as, size_t* next_growth);

// directives.cpp

// Places the values and strings of a data directive.
void assemble_data(Assembler& as, Directive directive, std::string_view operand, const SourcePlace& place);
// The directive behind a word, Directive::none when the dialect has no such directive.
Directive find_directive(const SyntaxRules& rules, std::string_view word);
// Carries out a directive with its operand.
void assemble_directive(Assembler& as, Directive directive, std::string_view operand,
                        const SourcePlace& place);

// instructions.cpp

// Places an instruction of the mode with its operand value.
void emit_instruction(Assembler& as, int opcode, AddressMode mode, const ExprValue& value,
                      const SourcePlace& place);
// An indirect mode chosen from how the operand was written: places the instruction or says why not.
void place_indirect(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                    AddressMode mode, const ExprValue& value, const SourcePlace& place);
// An operand without parentheses, indexed by index ('x', 'y' or 0): a branch, zero page or absolute.
void place_direct(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                  const ExprValue& value, char index, const SourcePlace& place);
// Reads the operand of an instruction and places the instruction in the mode it chooses.
void assemble_instruction(Assembler& as, const MnemonicModes& modes, std::string_view name, int force,
                          std::string_view operand, const SourcePlace& place);
// True when the word is a mnemonic or a directive of the dialect.
bool is_operation(const Assembler& as, std::string_view word);
// The word at pos: a name, a directive, or a mnemonic with acme's +1/+2.
std::string_view read_word(const Assembler& as, std::string_view text, size_t& pos, bool label_field);
// Places the instruction or carries out the directive that the word names.
void assemble_operation(Assembler& as, std::string_view word, std::string_view operand,
                        const SourcePlace& place);

// short_route.cpp

// Reads and places a line of the forms kavo writes in one scan; false, with nothing done, for any other line.
bool assemble_short_line(Assembler& as, std::string_view line, const SourcePlace& place);

// xa_source.cpp

// The line at place without xa's /* */ and // comments, with the lines that a /* comment spans or a
// backslash at the end continues taken in
// (n, next and place moved on to the last of them, which the caller then knows by *joined); the line
// itself when it has no comment. An error when a comment is left open at the end of the file.
std::string_view xa_comments_removed(Assembler& as, std::string_view line, size_t& n, size_t& next,
                                     SourcePlace& place, bool* joined);
// xa's #define, read whole with its ; and :, and its conditional lines, refused: true when the line is
// one of them, which is then read.
bool xa_preprocessor_line(Assembler& as, std::string_view line, const SourcePlace& place);
// The line with the texts of the names of xa's #define put in; the line itself while there are none.
std::string_view xa_defines_put_in(Assembler& as, std::string_view line);
// xa's .( and .): opens or closes a block of local names.
void assemble_block(Assembler& as, Directive directive, std::string_view operand, const SourcePlace& place);
// Reads the xa command of the source's ;Rebuild: line, among its first lines, before the first pass.
void read_xa_rebuild_line(Assembler& as);
// The start of a pass: what of that command the verifier does not read, or that xa refuses, is an error.
void check_xa_rebuild_line(Assembler& as);
// The end of a pass: a block left open is an error.
void finish_blocks(Assembler& as);

// dasm_source.cpp

// The line with the /* */ comments that it opens, closes or lies in made blanks, as dasm reads it;
// the line itself when it holds none. A */ that closes nothing is an error, as in dasm.
std::string_view dasm_comments_blanked(Assembler& as, std::string_view line, const SourcePlace& place);
// The end of a pass: a /* comment left open is an error.
void finish_dasm_comments(Assembler& as);

// assembler.cpp

// Assembles the lines of a file of the assembly, from its first.
void assemble_file(Assembler& as, int file_index);

} // namespace verify_detail
