// Storage and the small operations of kavo's shared tables.
#include "kavo/model/tables.h"

#include <cstring>

#include "kavo/model/settings.h"

// Defines the run's shared state as plain globals, with the operations that change it or look back
// into it. The range setters keep an entry's keyword and type in step, while push and opcode_back
// rely on one write index. Settings are reset apart from the tables, so a full return to start
// values takes both reset_settings and reset_model_tables.
uint8_t memory[65536];

AddressBitmap label_map;
AddressBitmap imm_low_map;
AddressBitmap imm_high_map;
AddressBitmap imm_single_map;
AddressBitmap inline_call_map;
AddressBitmap reg_call_map;
AddressBitmap code_map;

RangeEntry range_table[range_table_size];
uint32_t range_count;

RecentRing recent_ring;
uint16_t pass_number;

Settings settings;

void fill(AddressBitmap& map, int v)
{
    std::memset(map.words, v ? 0xFF : 0x00, sizeof map.words);
}

namespace {

// Copies at most type_word_length characters of keyword and ends them with a zero.
void copy_keyword(RangeEntry& range, const char* keyword)
{
    // By hand: keywords are a few characters long, and a range builder stores thousands.
    size_t length = 0;
    for (; length < type_word_length && keyword[length] != '\0'; ++length)
        range.keyword[length] = keyword[length];
    // length is at most 8 here, the last index of the nine-character field.
    range.keyword[length] = '\0';
}

} // namespace

void set_range_keyword(RangeEntry& range, const char* keyword)
{
    copy_keyword(range, keyword);
    range.type = lookup_range_type(range.keyword);
}

void set_range_type(RangeEntry& range, RangeType type)
{
    // type must index a keyword: type_unknown is -1 and would read before the table.
    copy_keyword(range, range_keyword_table[type]);
    range.type = type;
}

int set_if_clear(AddressBitmap& map, uint16_t a)
{
    if (test(map, a))
        return 0;
    set(map, a);
    return 1;
}

int clear_if_set(AddressBitmap& map, uint16_t a)
{
    if (!test(map, a))
        return 0;
    clear(map, a);
    return 1;
}

void reset(RecentRing& ring)
{
    for (int i = 0; i < recent_ring_size; ++i) {
        // No one-byte opcode equals $FFFF, so it marks an empty slot; old operands stay.
        ring.opcode[i] = 0xFFFF;
        ring.address[i] = 0xFFFF;
    }
    ring.write_index = 0;
}

void push(RecentRing& ring, uint16_t opcode, uint16_t address, uint16_t operand)
{
    // Wrapping waits for the next push, so the index may rest at 1001, one past the last slot.
    if (ring.write_index > recent_ring_size - 1)
        ring.write_index = 0;
    ring.opcode[ring.write_index] = opcode;
    ring.address[ring.write_index] = address;
    ring.operand[ring.write_index] = operand;
    ++ring.write_index;
}

uint16_t opcode_back(const RecentRing& ring, int n)
{
    int slot = ring.write_index - n;
    // With write_index 3 and n 5, slot -2 becomes 999.
    if (slot < 0)
        slot += recent_ring_size;
    return ring.opcode[slot];
}

void reset_settings()
{
    settings = Settings{};
}

void reset_model_tables()
{
    std::memset(memory, 0, sizeof memory);
    for (AddressBitmap* map : {&label_map, &imm_low_map, &imm_high_map, &imm_single_map, &inline_call_map,
                               &reg_call_map, &code_map})
        fill(*map, 0);
    // Zeroed entries read as type_s, so range_count must tell which are in use.
    std::memset(range_table, 0, sizeof range_table);
    range_count = 0;
    recent_ring = RecentRing{};
    pass_number = 0;
}
