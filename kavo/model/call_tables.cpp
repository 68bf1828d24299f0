// Storage of the call tables, their reset and their start-up clearing.
#include "kavo/model/call_tables.h"

#include <cstring>

// Two fixed arrays with their fill counts, which the header's lookups search from index 0 up to
// the count, so a zero count alone already hides every entry.
InlineCallEntry inline_call_table[call_table_size];
uint32_t inline_call_count;
RegCallEntry reg_call_table[call_table_size];
uint32_t reg_call_count;

void reset_call_tables()
{
    std::memset(inline_call_table, 0, sizeof inline_call_table);
    std::memset(reg_call_table, 0, sizeof reg_call_table);
    inline_call_count = 0;
    reg_call_count = 0;
}

void init_call_tables()
{
    // Runs over the whole capacity, whatever the counts; addresses and counts stay.
    for (uint32_t i = 0; i < call_table_size; ++i) {
        inline_call_table[i].inline_kind = 0;
        reg_call_table[i].first_register = 0;
        reg_call_table[i].second_register = 0;
    }
}
