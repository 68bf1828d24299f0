// Commodore file names: the 16 PETSCII characters of a directory entry shown
// in ASCII, matched against a name given on the command line as a 1541 does
// (with "*" and "?"), and the lines of a 1541 directory listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Length of a name in a directory entry; shorter names are padded with $A0.
constexpr size_t cbm_name_length = 16;

// The name of length bytes (at most 16) up to its padding ($A0; also $00 in a
// PC64 or tape header), in ASCII: letters as the C64 shows them in its
// upper-case mode, anything not printable as "?".
std::string cbm_name_text(const uint8_t* name, size_t length);
// True when the name matches pattern as a 1541 matches it: "?" stands for any
// one character, "*" for the rest of the name; letters of either case match
// the PETSCII letter.
bool cbm_name_matches(const uint8_t* name, size_t length, const std::string& pattern);
// True for an entry that a --file pattern picks: one whose name matches it,
// or without a pattern a closed PRG file.
bool cbm_entry_wanted(uint8_t type, const uint8_t* name, const std::string& pattern);
// The three letters of a file type byte of a directory entry ("PRG"), "???" past REL.
const char* cbm_type_name(uint8_t type);
// One line of a 1541 directory listing: blocks, the quoted name, the type
// with "*" for a file not closed and "<" for a locked one.
std::string cbm_listing_line(unsigned blocks, const std::string& name, uint8_t type);
