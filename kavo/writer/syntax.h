// The notations of the assemblers that the source writer writes for: one row
// per syntax with its directives, its forcing marks and its rules, so that the
// writers stay the same for every syntax and differ only by what they read here.
#pragma once

#include <cstdint>

#include "kavo/model/cpu.h"
#include "kavo/model/settings.h"

struct LineRecord;

// An instruction that an assembler knows by another name than kavo's.
struct MnemonicName {
    CpuType cpu;
    uint8_t opcode;
    const char* mnemonic; // nullptr ends a list
};

// How much of kavo's PETSCII text the assembler's own conversion can take back.
enum class PetsciiText : uint8_t {
    full,       // every printable character
    lower_case, // its capitals are not the PETSCII capitals: those stay bytes
    none        // no conversion: only the bytes that read the same in ASCII stand in quotes
};

// How one assembler wants the source written.
struct SyntaxForms {
    const char* name;                     // as given to --syntax
    const char* label_suffix;             // after a label in the label field ("" or ":")
    const char* byte_directive;           // data bytes
    const char* word_directive;           // 16-bit words, low byte first
    const char* petscii_text_directive;   // text with the PETSCII conversion on
    const char* plain_text_directive;     // text with -a
    const char* illegal_byte_format;      // one byte among instructions, "%02x" filled
    const char* include_format;           // the include line, "%s" is the equates file
    const char* end_line;                 // the last operation of the source
    const char* zero_page_suffix;         // after a mnemonic forced to zero page
    const char* zero_page_prefix;         // before an operand forced to zero page
    const char* absolute_suffix;          // after a mnemonic forced to absolute
    const char* absolute_prefix;          // before an operand forced to absolute
    const char* fill_format;              // a run of one value: count, then value
    const char* load_origin_format;       // the origin of a load-address file, "%1$04x" the address
    const char* object_start_format;      // the start of an object file, "%1$04x" the byte count
    const char* object_end_line;          // closes the object form ("" for none)
    const char* origin_change_format;     // a new origin, "%1$04x" the address
    const char* object_origin_format;     // a new origin inside the object form
    const char* const* petscii_setup;     // lines after the include line when converting
    const char* rebuild_load_format;      // the rebuild command of a load-address file
    const char* rebuild_object_format;    // the rebuild command of an object file
    bool accumulator_operand;             // "asl a" (true) or "asl" (false)
    bool implied_blank;                   // implied instructions end with a blank ("rts ")
    bool strict_strings;                  // quotes, backslashes, control bytes as numbers
    bool bracket_halves;                  // "<(name+1)" for an expression after < or >
    bool short_zero_page_equates;         // "$fb" instead of "$00fb" in the equates file
    bool renames_reserved;                // names that the assembler reserves get renamed
    bool case_blind_names;                // names that differ only by letter case collide
    bool forces_modes;                    // zero-page and absolute forcing instead of db lines
    bool writes_origin;                   // origin lines, fills for skips, the object form
    bool bit_number_operand;              // "rmb 3,zp" instead of "rmb3 zp"
    const MnemonicName* mnemonic_names;   // instructions the assembler names otherwise
    const char* cpu_line_6502x;           // the processor line for the undocumented opcodes, nullptr: bytes
    const char* cpu_line_65c02;           // the processor line for the 65C02, nullptr: its opcodes as bytes
    const char* bit_number_prefix;        // before the bit number of "rmb 3,zp" ("#" for "rmb #3,zp")
    PetsciiText petscii_text;             // what of the converted text stands in quotes
    const char* const* missing_mnemonics; // instructions of the processor the assembler lacks: bytes
    const char* raw_origin_format;        // the origin of a raw file (--load), "%1$04x" the address
    const char* rebuild_raw_format;       // the rebuild command of a raw file, which it writes whole
    bool preprocessed_comments;           // its preprocessor reads ; comments too: "/*" opens a comment
                                          // there and a backslash at the end joins the next line (xa)
    bool comments_in_strings;             // "/*" and "*/" open and close comments inside quotes too (dasm)
};

// The processor line of the syntax for the chosen processor ("" for none).
const char* cpu_line(const SyntaxForms& forms);
// True when the assembler of the syntax cannot write the opcode on the chosen
// processor, so that the writer gives it as bytes.
bool syntax_lacks_opcode(const SyntaxForms& forms, uint8_t opcode);
// The forms of the given syntax.
const SyntaxForms& syntax_forms(Syntax syntax);
// The forms of the syntax chosen on the command line.
const SyntaxForms& current_syntax();
// The syntax of a --syntax name, in any letter case; false when there is none of that name.
bool lookup_syntax(const char* name, Syntax& syntax);
// True when the name is, ignoring letter case, a mnemonic of the 6502
// family or a register name, which the assemblers of the other syntaxes take
// as their own.
bool is_reserved_name(const char* name, unsigned length);
// Appends an address half "<name" or ">name", the name a piece naming address; an expression gets
// brackets where the syntax needs them.
void append_address_half(LineRecord& line, char kind, const char* name, uint16_t address);
