// Placeholder until names and parsers are written.
#include "kavo/model/names.h"

const char* make_name(const char* name, const char*) { return name; }
const char* base_name(const char* path) { return path; }
uint16_t parse_hex_number(const char*, size_t&) { return 0; }
uint16_t parse_decimal_number(const char*, size_t&) { return 0; }
