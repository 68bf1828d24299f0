// Storage of the call tables, their reset and their start-up clearing.
#include "kavo/model/call_tables.h"

#include <cstring>

#include "kavo/model/tables.h"

// Fixed arrays hold the entries, and a count beside each says how many leading rows are live;
// searches stop at the count, so rows past it are never read.
InlineCallEntry inline_call_table[call_table_size];
uint32_t inline_call_count;
RegCallEntry reg_call_table[call_table_size];
uint32_t reg_call_count;
AddressPairEntry address_pair_table[address_pair_table_size];
uint32_t address_pair_count;

void add_address_pair(uint16_t low_load, uint16_t high_load)
{
    if (address_pair_count >= address_pair_table_size || low_load == high_load)
        return;
    for (uint32_t i = 0; i < address_pair_count; ++i) {
        const AddressPairEntry& pair = address_pair_table[i];
        // All four comparisons are needed to keep each load in at most one pair: after ($1000,
        // $1002), both ($1002, $1004) and ($1004, $1000) are dropped, and the earlier pair stays.
        if (pair.low_load == low_load || pair.high_load == low_load || pair.low_load == high_load ||
            pair.high_load == high_load)
            return;
    }
    address_pair_table[address_pair_count++] = {low_load, high_load, false};
}

const AddressPairEntry* find_named_address_pair(uint16_t address)
{
    for (uint32_t i = 0; i < address_pair_count; ++i) {
        const AddressPairEntry& pair = address_pair_table[i];
        if (pair.named && (pair.low_load == address || pair.high_load == address))
            return &pair;
    }
    return nullptr;
}

uint16_t pair_address(const AddressPairEntry& pair)
{
    // The +1 steps over the opcode to the operand, wrapping from $FFFF to $0000; operands $34 and
    // $12 give $1234.
    return uint16_t(memory[uint16_t(pair.low_load + 1)] | memory[uint16_t(pair.high_load + 1)] << 8);
}

void reset_call_tables()
{
    std::memset(inline_call_table, 0, sizeof inline_call_table);
    std::memset(reg_call_table, 0, sizeof reg_call_table);
    inline_call_count = 0;
    reg_call_count = 0;
    // Zeroing the count is enough here, since add_address_pair overwrites the whole row, named
    // included.
    address_pair_count = 0;
}

void init_call_tables()
{
    for (uint32_t i = 0; i < call_table_size; ++i) {
        inline_call_table[i].inline_kind = 0;
        reg_call_table[i].first_register = 0;
        reg_call_table[i].second_register = 0;
    }
}
