// Address pairs: two immediate loads a few instructions apart whose operands
// are the low and the high byte of one address, as in "lda #<text / ldx #>text",
// "lda #>table / pha / lda #<table / pha" or "lda #<v / sta vec / lda #>v / sta vec+1".
#include "kavo/analysis/address_pairs.h"

#include "kavo/model/call_tables.h"
#include "kavo/model/cpu.h"
#include "kavo/model/range_types.h"
#include "kavo/model/tables.h"

namespace {

// How many instructions after a load its partner may come.
constexpr int pair_window_instructions = 6;

// One immediate load seen in the window.
struct ImmediateLoad {
    uint16_t pc;
    int instruction;   // its place in the walk of the range
    char reg;          // 'a', 'x' or 'y'
    uint8_t value;
    bool kept = false; // the register's value was pushed, stored or moved since
    int stored_to = -1; // the address a store put the value to, -1 for none
    bool paired = false;
};

// The register an immediate load fills, or 0.
char immediate_load_register(uint8_t op)
{
    return op == 0xA9 ? 'a' : op == 0xA2 ? 'x' : op == 0xA0 ? 'y' : 0;
}

// The register whose value the instruction keeps somewhere else (a push, a
// store, a transfer), or 0; the address a store writes to goes to stored.
char kept_register(uint8_t op, uint16_t pc, int& stored)
{
    stored = -1;
    switch (op) {
    case 0x48: // pha
    case 0xAA: // tax
    case 0xA8: // tay
        return 'a';
    case 0x8A: // txa
        return 'x';
    case 0x98: // tya
        return 'y';
    case 0x85: // sta zp
    case 0x86: // stx zp
    case 0x84: // sty zp
        stored = memory[uint16_t(pc + 1)];
        return op == 0x85 ? 'a' : op == 0x86 ? 'x' : 'y';
    case 0x8D: // sta abs
    case 0x8E: // stx abs
    case 0x8C: // sty abs
        stored = memory[uint16_t(pc + 1)] | memory[uint16_t(pc + 2)] << 8;
        return op == 0x8D ? 'a' : op == 0x8E ? 'x' : 'y';
    case 0x95: // sta zp,x
    case 0x99: // sta abs,y
    case 0x9D: // sta abs,x
    case 0x91: // sta (zp),y
    case 0x81: // sta (zp,x)
        return 'a';
    default:
        return 0;
    }
}

// Whether an address outside the program has a name, as the caller tells.
bool (*is_known_name)(uint16_t address) = nullptr;

// True when the address is one the source names: inside the program or a known name.
bool is_named_address(uint16_t address, uint16_t load, uint32_t end)
{
    return (address >= load && address < end) || (is_known_name && is_known_name(address));
}

// Pairs the load at window[n] with an earlier one of the window, if one fits.
void pair_with_earlier(ImmediateLoad* window, int n, uint16_t load, uint32_t end)
{
    ImmediateLoad& later = window[n];
    for (int i = n - 1; i >= 0; --i) {
        ImmediateLoad& earlier = window[i];
        if (earlier.paired)
            continue;
        // The same register must have kept its first value elsewhere before the second load.
        if (earlier.reg == later.reg && !earlier.kept)
            continue;
        uint16_t low_first = uint16_t(earlier.value | later.value << 8);
        uint16_t high_first = uint16_t(later.value | earlier.value << 8);
        bool low_fits = low_first >= 0x0100 && is_named_address(low_first, load, end);
        bool high_fits = high_first >= 0x0100 && is_named_address(high_first, load, end);
        // Two registers hold an address as calls take it: the low byte in A
        // before X and Y, in X before Y (a 16-bit value in A and X is no address).
        if (earlier.reg != later.reg) {
            bool earlier_low = earlier.reg < later.reg;
            low_fits = low_fits && earlier_low;
            high_fits = high_fits && !earlier_low;
        }
        // Stores to a vector tell the order: its first byte is the low one.
        if (earlier.stored_to >= 0 && later.stored_to >= 0 && low_fits && high_fits) {
            low_fits = later.stored_to == earlier.stored_to + 1;
            high_fits = !low_fits;
        }
        if (!low_fits && !high_fits)
            continue;
        if (low_fits)
            add_address_pair(earlier.pc, later.pc);
        else
            add_address_pair(later.pc, earlier.pc);
        earlier.paired = true;
        later.paired = true;
        return;
    }
}

// Looks for pairs in one code range.
void scan_code_range(uint16_t start, uint16_t end_address, uint16_t load, uint32_t end)
{
    ImmediateLoad window[pair_window_instructions + 1];
    int count = 0;
    int instruction = 0;
    uint32_t pc = start;
    while (pc <= end_address) {
        uint8_t op = memory[uint16_t(pc)];
        const OpcodeEntry& entry = cpu_opcode(op);
        uint32_t length = entry.legal ? uint32_t(entry.operand_bytes) + 1 : 1;
        if (!entry.legal || pc + length - 1 > end_address) {
            count = 0;
            pc += 1;
            continue;
        }
        // Loads too far back fall out of the window.
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (instruction - window[i].instruction < pair_window_instructions)
                window[kept++] = window[i];
        count = kept;
        if (char reg = immediate_load_register(op)) {
            window[count] = ImmediateLoad{uint16_t(pc), instruction, reg, memory[uint16_t(pc + 1)]};
            pair_with_earlier(window, count, load, end);
            ++count;
        } else if (op == 0x20 && find_reg_call(uint16_t(memory[uint16_t(pc + 1)] | memory[uint16_t(pc + 2)] << 8))) {
            // The loads before a call of a register-address subroutine are its option's.
            if (address_pair_count > 0) {
                const AddressPairEntry& last = address_pair_table[address_pair_count - 1];
                for (int i = 0; i < count; ++i)
                    if (window[i].pc == last.low_load || window[i].pc == last.high_load) {
                        --address_pair_count;
                        break;
                    }
            }
            count = 0;
        } else {
            int stored = -1;
            if (char reg = kept_register(op, uint16_t(pc), stored)) {
                for (int i = count - 1; i >= 0; --i) {
                    if (window[i].reg != reg)
                        continue;
                    window[i].kept = true;
                    if (window[i].stored_to < 0)
                        window[i].stored_to = stored;
                    break;
                }
            }
        }
        // A call uses the registers, and the flow may not go on: the window starts again.
        if (entry.flow_end || op == 0x20)
            count = 0;
        ++instruction;
        pc += length;
    }
}

} // namespace

void find_address_pairs(uint16_t load, uint32_t end, bool (*known_name)(uint16_t address))
{
    is_known_name = known_name;
    for (uint32_t i = 0; i < range_count; ++i) {
        const RangeEntry& range = range_table[i];
        if (range_kind(range.type) != RangeKind::code || range.end < range.start)
            continue;
        scan_code_range(range.start, range.end, load, end);
    }
}
