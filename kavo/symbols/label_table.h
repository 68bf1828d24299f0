// The table of user names from symbol files, sorted by address, and the
// reader of symbol files with its line splitter.
#pragma once

#include <cstdint>
#include <string_view>

// Longest label, operator word and value field a symbol-file line may hold.
constexpr size_t label_text_limit = 31;
constexpr size_t operator_text_limit = 11;
constexpr size_t value_text_limit = 13;
// Symbol files are read in pieces of at most this many characters.
constexpr size_t symbol_piece_limit = 129;

// One user name for one 6502 address.
struct LabelEntry {
    uint16_t address;
    char name[label_text_limit + 1];
};

constexpr uint32_t label_table_size = 999;

extern LabelEntry label_table[label_table_size];
extern uint32_t label_count;

// Which parts split_source_line found.
constexpr int has_label = 1;
constexpr int has_operator = 2;
constexpr int has_value = 4;
constexpr int has_comment = 8;

// The four parts of a symbol-file line, as views into the line itself.
struct SourceLine {
    std::string_view label;
    std::string_view operator_word;
    std::string_view value;
    std::string_view comment;
};

// One monitor label line, "al [C:]ADDRESS .name", split into its parts.
struct MonitorLabelLine {
    uint32_t address = 0;     // as written, possibly beyond $ffff
    bool other_space = false; // a memory space other than the computer's ("8:" for a drive)
    std::string_view name;    // without its leading "."
};

// Splits a line into label, operator, value and comment; returns the has_* flags found.
int split_source_line(std::string_view line, SourceLine& parts);
// True when the line is a monitor label line: "al", blanks, the address in
// hexadecimal (at most 8 digits) after an optional memory space and ":",
// blanks, "." and the name, then at most blanks; its parts go to parts.
bool split_monitor_label(std::string_view line, MonitorLabelLine& parts);
// Reads a symbol file into label_table; -1 when it cannot be opened, else 0.
int read_symbol_file(const char* name);
// The place of the address's record, or -(its insertion place) - 1.
int search_label_table(uint16_t address);
// The record of the address in a table that is not empty, or nullptr.
const LabelEntry* search_label(uint16_t address);
// The record of the address, or nullptr; most runs read no symbol file and ask nothing of the table.
inline const LabelEntry* find_label(uint16_t address)
{
    return label_count == 0 ? nullptr : search_label(address);
}
// Inserts a name for an address that has none yet (names are cut to 31
// characters); a full table ends the program with exit code 1.
void add_label(const char* name, uint16_t address);
// Empties label_table.
void reset_label_table();
