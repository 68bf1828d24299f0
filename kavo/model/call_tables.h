// The call tables of the control file's options: subroutines followed by an
// inline parameter, and subroutines that receive an address in two registers.
#pragma once

#include <cstdint>

// A subroutine whose calls are followed by an inline parameter.
struct InlineCallEntry {
    uint16_t address;
    char inline_kind; // one of "+-0bw"
};

// A subroutine that receives an address in two registers.
struct RegCallEntry {
    uint16_t address;
    char first_register;  // one of "axyAXY0"
    char second_register; // one of "axyAXY0", not equal to first_register
};

constexpr uint32_t call_table_size = 512;

// Two immediate loads that carry the halves of one address ("lda #<text /
// ldx #>text"): the control file's ".#" option and the analysis fill the table.
struct AddressPairEntry {
    uint16_t low_load;  // the address of the load of the low byte
    uint16_t high_load; // the address of the load of the high byte
    bool named = false; // the source writes the two loads as halves of a name
};

constexpr uint32_t address_pair_table_size = 4096;

extern AddressPairEntry address_pair_table[address_pair_table_size];
extern uint32_t address_pair_count;

extern InlineCallEntry inline_call_table[call_table_size];
extern uint32_t inline_call_count;
extern RegCallEntry reg_call_table[call_table_size];
extern uint32_t reg_call_count;

// The first of the count entries of a call table whose subroutine is at address, or nullptr.
template <typename Entry> const Entry* find_call(const Entry* table, uint32_t count, uint16_t address)
{
    for (uint32_t i = 0; i < count; ++i)
        if (table[i].address == address)
            return &table[i];
    return nullptr;
}

// The inline-parameter entry of the subroutine at address, or nullptr.
inline const InlineCallEntry* find_inline_call(uint16_t address)
{
    return find_call(inline_call_table, inline_call_count, address);
}

// The register-address entry of the subroutine at address, or nullptr.
inline const RegCallEntry* find_reg_call(uint16_t address)
{
    return find_call(reg_call_table, reg_call_count, address);
}

// Adds a pair while the table has room and neither load is in a pair yet.
void add_address_pair(uint16_t low_load, uint16_t high_load);
// The named pair that holds the load at address, or nullptr.
const AddressPairEntry* find_named_address_pair(uint16_t address);
// The address that the pair's two loads form.
uint16_t pair_address(const AddressPairEntry& pair);
// Empties the call tables, the pair table and their counts.
void reset_call_tables();
// The start-up clearing of the register characters and the inline kinds.
void init_call_tables();
