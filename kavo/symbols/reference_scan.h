// The reference scan: which addresses want labels, and which immediate loads
// carry halves of an address handed to a subroutine in registers.
#pragma once

#include <cstdint>

#include "kavo/model/range_types.h"

// The latest immediate loads of one register within the current code range.
struct LoadTracker {
    uint8_t value;     // operand of the latest immediate load
    uint16_t last;     // address of that load instruction
    uint16_t previous; // address of the immediate load before it
};

// Tracker indices in the array handed to mark_register_address.
constexpr int tracker_a = 0;
constexpr int tracker_x = 1;
constexpr int tracker_y = 2;

// Walks every code range and address table and marks label_map and the immediate maps.
void scan_references();
// First walk over one code range: marks targets and operands, follows the immediate loads.
void scan_code_range(uint16_t start, uint16_t end);
// Second walk over one code range: marks the operands of BIT instructions not jumped into.
void scan_bit_operands(uint16_t start, uint16_t end);
// Marks every address held in a word or address-table range of the given type
// ("w$" holds values, not addresses, and marks none).
void scan_address_table(uint16_t start, uint16_t end, RangeType type);
// Length of the inline parameter at p behind a JSR to subroutine (0 without an
// entry); kind w also marks the address it holds.
uint32_t inline_data_length(uint16_t p, uint16_t subroutine);
// Builds the address a register-address subroutine receives from the loads in
// trackers (A, X, Y) and marks it and the loads that carry it.
void mark_register_address(const LoadTracker trackers[3], uint16_t subroutine);
// Marks the loads of every address pair as halves and the address they form
// in label_map, except where a load already carries a half; for the syntaxes
// that write the pairs as names.
void mark_address_pairs();
