// The reassembly oracle: kavo's source turned into ca65 input, assembled with
// cc65's ca65 and ld65, and compared byte for byte with the program, range by
// range. Shared by the round-trip tests and the fuzzers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reassembly {

// One range of a control file; end is inclusive.
struct Range {
    uint32_t start = 0;
    uint32_t end = 0;
    std::string keyword;
};

// The outcome of one check: ran is false when an outside program failed to run
// or the source did not assemble (error says why); mismatches lists every
// written range whose bytes did not come back.
struct Report {
    bool ran = false;
    std::string error;
    std::vector<std::string> mismatches;
    std::vector<uint8_t> assembled;
};

// True when ca65 and ld65 can be started.
bool have_assembler();
// Runs a program (looked up in PATH) in dir, without a shell; its output, then its errors, go to *log.
int run_program(const std::vector<std::string>& argv, const std::string& dir, std::string* log);
// The entries of a control file: "$hex type" or decimal entries, commas and ";" comments;
// option lines are passed over; each end is the next entry's start - 1, the last one $FFFF.
std::vector<Range> parse_control_text(const std::string& text);
// The ranges the source writes, in table order: up to the first "end", without "skip" or unknown types.
std::vector<Range> written_ranges(const std::vector<Range>& ranges);
// kavo's source as ca65 input, assembled at org; petscii maps text back as kavo's conversion does.
std::string ca65_source(const std::string& kavo_source, uint32_t org, bool petscii);
// Assembles dir/source_name (its equates file beside it) and compares the bytes with image
// over the written ranges; the first written range gives the origin.
Report check(const std::string& dir, const std::string& source_name, const std::vector<uint8_t>& image,
             const std::vector<Range>& ranges, bool petscii);
// A load-address program file as a 64 KiB image; *load and *length tell where it lies.
bool load_program(const std::string& path, std::vector<uint8_t>* image, uint32_t* load, uint32_t* length);

} // namespace reassembly
