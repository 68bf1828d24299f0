// File names made from the program's name, and the number parsers shared by
// the command line, the control file and the symbol file.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest base name under the old rule, which cut names to 8 characters.
constexpr size_t short_base_name_limit = 8;

// True for the characters that separate directories in a path: \ : and /.
bool is_path_separator(char c);
// The part of a path after its last directory separator.
const char* file_part(const char* path);
// A base name with the extension added; the text stays valid until the next call.
const char* make_name(const char* name, const char* extension);
// The file name after the last directory separator without its extension, the
// text from its last "." on; a name whose only "." is its first character has
// no extension (".prg" stays ".prg"). The text stays valid until the next call.
const char* base_name(const char* path);
// The base name under the old rule: the file name up to its first ".", at most
// 8 characters, as control files were once named. Valid until the next call.
const char* short_base_name(const char* path);
// The value of a hexadecimal digit, either case, or -1.
int hex_digit(char c);
// Hexadecimal digits from pos on, modulo 65536; pos is left at the first other character.
uint16_t parse_hex_number(const char* text, size_t& pos);
// Decimal digits from pos on, modulo 65536; pos is left at the first other character.
uint16_t parse_decimal_number(const char* text, size_t& pos);
