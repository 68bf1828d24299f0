// The verifying assembler: reads a source and the files it includes from disk,
// assembles it as the assembler of its dialect would, and tells for every byte
// where it lies and which line made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavo/model/opcode_table.h"
#include "kavo/verify/source_syntax.h"
#include "kavo/verify/symbol_table.h"

struct AssemblyRequest {
    SourceSyntax syntax = SourceSyntax::kavo;
    std::string source_path;              // the source file; included files are looked up beside it
    bool object_form = false;             // the output has no load address (64tass -b, acme -f plain), for
                                          // an object file or a raw one (--load)
    uint16_t origin = 0;                  // where a kavo-syntax source starts (it has no origin line)
    bool petscii_text = false;            // kavo syntax: its text was converted from PETSCII and maps back
    const OpcodeEntry* opcodes = nullptr; // the processor's instruction table; nullptr: the documented 6502
    int raw_program_address = -1;         // the program file is raw bytes at this address (--load); -1: not
    bool record_places = true;            // fill Assembly::output_places; without, it stays empty
    bool short_routes = true;             // false: every line through the general statement reader (tests)
    uint64_t bound_divisor = 1;           // the bounds of lines, text and memory divided by it (fuzzing)
    bool keep_symbols = false;            // fill Assembly::symbols
};

struct Assembly {
    std::vector<std::string> files; // every file read, as named in messages
    std::vector<uint8_t> output;    // the output file as the dialect's assembler writes it
    std::vector<SourcePlace>
        output_places;               // the line of each output byte (file -1: the load address), if asked for
    std::vector<std::string> errors; // "file:line: message", in line order
    int passes = 0;                  // the passes over the source
    bool read_in_pieces = false;     // the files were read in pieces: the first pass was the last
    SymbolTable symbols;             // the names as the last pass left them, if asked for
};

// Assembles the request into *assembly; false when there were errors.
bool assemble_source(const AssemblyRequest& request, Assembly* assembly);
// "file:line" of a place in the assembly.
std::string place_text(const Assembly& assembly, const SourcePlace& place);
