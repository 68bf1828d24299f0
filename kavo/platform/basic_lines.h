// The Commodore BASIC lines that open a program: read from the memory image
// at the load address, written out as text, and the SYS that starts the
// machine code found in them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The most lines read before the zero link; a longer chain is no start stub.
constexpr size_t basic_line_limit = 64;

// One BASIC line: its link, number and tokens from address to end - 1 (the
// zero byte included), and its text ("10 SYS 2061").
struct BasicLine {
    uint16_t address;
    uint16_t end;
    uint16_t number;
    std::string text;
};

// The BASIC lines at the start of a program.
struct BasicStart {
    bool found = false;        // linked lines ending with a zero link were read
    std::vector<BasicLine> lines;
    uint16_t end = 0;          // the first address after the zero link
    int32_t sys = -1;          // the address the one readable SYS names, or -1
    std::string sys_text;      // the text of the line with that SYS
    std::string problem;       // why a SYS gives no start ("" when none was met)
};

// Reads the BASIC lines from load on in memory, the program ending before end.
BasicStart read_basic_lines(uint16_t load, uint32_t end);
// The text of the tokens from first to last - 1, keywords spelt out.
std::string basic_text(uint32_t first, uint32_t last);
