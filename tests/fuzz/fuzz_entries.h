// The bodies of kavo's fuzz targets, shared by the libFuzzer executables and
// by the ordinary test that replays seeds and crash reproducers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Makes a fresh scratch folder under the temporary directory and moves into
// it; every file a target writes lands there. False when it cannot be made.
bool enter_scratch_folder();
// Removes the scratch folder with everything in it and returns to the folder
// that was current before enter_scratch_folder.
void leave_scratch_folder();
// Turns the relative paths among libFuzzer's arguments (corpus folders, files,
// artifact prefix, dictionary) into absolute ones, since the targets change folder.
void make_fuzzer_paths_absolute(int argc, char** argv);
// The path of the scratch folder ("" before enter_scratch_folder).
const std::string& scratch_folder();
// Calls kavo_main with the arguments (the program name first) as its argument vector.
int call_kavo_main(std::vector<std::string> args);
// Readies a libFuzzer executable: its paths made absolute, SOURCE_DATE_EPOCH=0,
// and a scratch folder entered and removed when the fuzzer ends; aborts when
// the folder cannot be made.
void start_fuzz_target(int argc, char** argv);

// Control-file reader on arbitrary text, with the invariants of its tables checked.
int fuzz_control_reader(const uint8_t* data, size_t size);
// Symbol-file reader and line splitter on arbitrary text; -1 for an input
// that would overflow the label table (a fatal condition that ends the process).
int fuzz_symbol_reader(const uint8_t* data, size_t size);
// Program loader on a file name (the first line) and file bytes (the rest).
int fuzz_loader(const uint8_t* data, size_t size);
// A whole kavo run: options from a header, then program bytes, control file
// and symbol file, separated by whole_run_separator.
int fuzz_whole_run(const uint8_t* data, size_t size);

// The verifying assembler on a source and its equates file, separated by
// whole_run_separator, behind a header of verifier_header_size bytes: the
// syntax and the request's flags, then the origin (low, high). Run both ways:
// in one pass where it can, and with the places of the bytes and the general
// reader of lines, which must agree.
int fuzz_verifier(const uint8_t* data, size_t size);

// Bytes of options in front of a verifier input.
constexpr size_t verifier_header_size = 3;
// Flags of the first header byte of a verifier input, above the syntax in its low two bits.
constexpr uint8_t verify_object_form = 0x04; // no load address in the output
constexpr uint8_t verify_petscii = 0x08;     // kavo syntax: text converted from PETSCII
constexpr uint8_t verify_syntax_high = 0x10; // adds 4 to the syntax of the low two bits (dasm, xa)
// The source and equates file names of a verifier input, as kavo names them for t.prg.
constexpr const char* verifier_source_name = "t.a";
constexpr const char* verifier_equates_name = "t.lb";

// Separates program bytes, control text and symbol text in a whole-run input.
constexpr const char* whole_run_separator = "\n=%=\n";
// Bytes of options in front of a whole-run input: flags, start address (low,
// high) and the choice of program file name.
constexpr size_t whole_run_header_size = 4;

// Flags of the first header byte of a whole-run input.
constexpr uint8_t run_mode_mask = 0x03;   // 0 control file, 1 -c, 2 -d, 3 no control file
constexpr uint8_t run_no_petscii = 0x04;  // -a
constexpr uint8_t run_console = 0x08;     // -p
constexpr uint8_t run_symbols = 0x10;     // -y with the symbol text
constexpr uint8_t run_start = 0x20;       // -$ with the header's start address
constexpr uint8_t run_start_first = 0x40; // the start option before the program name
constexpr uint8_t run_old_default = 0x80; // a default.ct there already (kept as default.ctt)

// Number of program file names a whole-run input chooses from.
size_t whole_run_name_count();
// The program file name chosen by the header's fourth byte.
const char* whole_run_name(uint8_t choice);

// Pieces a symbol file would be read in; at least 999 pieces could hold more
// labels than the table takes.
size_t symbol_piece_count(const uint8_t* data, size_t size);
