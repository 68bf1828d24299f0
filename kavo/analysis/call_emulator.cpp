// Emulation of one subroutine call: the documented NMOS instructions on a
// copy-on-write view of memory, until the call comes back or goes astray.
#include "kavo/analysis/call_emulator.h"

#include <vector>

#include "kavo/model/opcode_table.h"
#include "kavo/model/tables.h"

namespace {

// Instructions one call may take; a call that needs more is taken as lost.
constexpr uint32_t step_limit = 20000;
// The stack pointer before the JSR; the return address lies just below it.
constexpr uint8_t entry_stack = 0xF0;
// The most bytes behind a call that an inline parameter may hold.
constexpr uint32_t max_skip = 256;
// Instructions that reads_return_address looks at.
constexpr int head_length = 16;

// The values are the bit positions of the 6502 status register, so p can be pushed, pulled and
// tested as one byte.
enum Flag : uint8_t { flag_c = 1, flag_z = 2, flag_i = 4, flag_d = 8, flag_v = 64, flag_n = 128 };

struct Cpu {
    uint8_t a, x, y, s, p;
    uint16_t pc;
};

// Bytes the emulated program wrote, kept apart from memory.
uint8_t overlay[65536];
// Marks which overlay bytes are valid. This state is shared by the whole file, so one emulated
// call has to finish before the next begins.
AddressBitmap written;
std::vector<uint16_t> written_list;

// A byte written during this call hides the one in memory, so self-modified code and stack
// contents read back correctly while memory stays unchanged.
uint8_t read_byte(uint16_t a)
{
    return test(written, a) ? overlay[a] : memory[a];
}

void write_byte(uint16_t a, uint8_t v)
{
    // Only the first write to an address is listed, which keeps the list free of duplicates and
    // lets forget_writes undo a call without sweeping all 64 KiB.
    if (!test(written, a)) {
        set(written, a);
        written_list.push_back(a);
    }
    overlay[a] = v;
}

// Forgets every write of the last call.
void forget_writes()
{
    for (uint16_t a : written_list)
        clear(written, a);
    written_list.clear();
}

void set_nz(Cpu& cpu, uint8_t v)
{
    // Bit 7 of the value is also the position of flag_n, so it is copied straight across.
    cpu.p = uint8_t((cpu.p & ~(flag_n | flag_z)) | (v & 0x80) | (v == 0 ? flag_z : 0));
}

void set_flag(Cpu& cpu, uint8_t flag, bool on)
{
    cpu.p = on ? uint8_t(cpu.p | flag) : uint8_t(cpu.p & ~flag);
}

void push(Cpu& cpu, uint8_t v)
{
    // The stack lives in page one and goes through the overlay; s points at the next free byte and
    // wraps within the page as an 8-bit value.
    write_byte(uint16_t(0x100 + cpu.s), v);
    --cpu.s;
}

uint8_t pull(Cpu& cpu)
{
    ++cpu.s;
    return read_byte(uint16_t(0x100 + cpu.s));
}

uint16_t word_at(uint16_t a)
{
    return uint16_t(read_byte(a) | read_byte(uint16_t(a + 1)) << 8);
}

// The zero-page word at z, its high byte wrapping within page zero.
uint16_t zp_word(uint8_t z)
{
    // The cast keeps the second read in page zero: for z = $FF the low byte comes from $FF and the
    // high byte from $00.
    return uint16_t(read_byte(z) | read_byte(uint8_t(z + 1)) << 8);
}

// The effective address of the operand of the instruction at cpu.pc.
uint16_t effective_address(const Cpu& cpu, AddressMode mode)
{
    uint16_t at = uint16_t(cpu.pc + 1);
    uint8_t b = read_byte(at);
    switch (mode) {
    case AddressMode::zero_page:
        return b;
    case AddressMode::zero_page_x:
        // Indexing wraps in page zero as well: $F0 with X = $20 gives $10, not $110.
        return uint8_t(b + cpu.x);
    case AddressMode::zero_page_y:
        return uint8_t(b + cpu.y);
    case AddressMode::absolute:
        return word_at(at);
    case AddressMode::absolute_x:
        return uint16_t(word_at(at) + cpu.x);
    case AddressMode::absolute_y:
        return uint16_t(word_at(at) + cpu.y);
    case AddressMode::indirect_x:
        return zp_word(uint8_t(b + cpu.x));
    case AddressMode::indirect_y:
        return uint16_t(zp_word(b) + cpu.y);
    case AddressMode::indirect:
        return word_at(at);
    default:
        return at; // immediate
    }
}

void compare(Cpu& cpu, uint8_t reg, uint8_t v)
{
    // Carry set means no borrow, that is reg >= v unsigned; the register itself is not changed.
    set_flag(cpu, flag_c, reg >= v);
    set_nz(cpu, uint8_t(reg - v));
}

// Also serves subtraction, which passes the complement of its operand: $50 - $30 with carry set is
// $50 + $CF + 1 = $120, leaving $20 and carry set.
void add(Cpu& cpu, uint8_t v)
{
    unsigned sum = cpu.a + v + (cpu.p & flag_c);
    // Overflow means both operands share a sign that the sum lacks, as in $50 + $50 = $A0. It
    // needs the old A, so it is worked out before A is replaced.
    set_flag(cpu, flag_v, (~(cpu.a ^ v) & (cpu.a ^ sum) & 0x80) != 0);
    set_flag(cpu, flag_c, sum > 0xFF);
    cpu.a = uint8_t(sum);
    set_nz(cpu, cpu.a);
}

// The read-modify-write shifts and steps; row is bits 5-7 of the opcode.
uint8_t modify(Cpu& cpu, uint8_t row, uint8_t v)
{
    // Saved first because the rotates overwrite the carry flag before they shift the old carry in:
    // rol of $81 with carry set gives $03 and leaves carry set.
    uint8_t carry = cpu.p & flag_c;
    uint8_t r = v;
    switch (row) {
    case 0: // asl
        set_flag(cpu, flag_c, v & 0x80);
        r = uint8_t(v << 1);
        break;
    case 1: // rol
        set_flag(cpu, flag_c, v & 0x80);
        r = uint8_t(v << 1 | carry);
        break;
    case 2: // lsr
        set_flag(cpu, flag_c, v & 1);
        r = uint8_t(v >> 1);
        break;
    case 3: // ror
        set_flag(cpu, flag_c, v & 1);
        r = uint8_t(v >> 1 | carry << 7);
        break;
    case 6: // dec
        r = uint8_t(v - 1);
        break;
    default: // inc
        r = uint8_t(v + 1);
        break;
    }
    set_nz(cpu, r);
    return r;
}

// Result of one step.
enum class Step { go_on, stopped, failed };

// Runs the instruction at cpu.pc. A return or indirect jump that leaves the
// stack as before the call stops the run with cpu.pc at its destination.
Step step(Cpu& cpu, uint16_t load, uint32_t end)
{
    uint16_t pc = cpu.pc;
    uint8_t op = read_byte(pc);
    const OpcodeEntry& entry = opcode_table[op];
    if (!entry.legal || op == op_brk)
        return Step::failed;
    uint16_t next = uint16_t(pc + 1 + entry.operand_bytes);
    AddressMode mode = entry.mode;
    // Computed for every opcode before the dispatch. It only reads, so instructions without a
    // memory operand can ignore it; for immediate ones it is the address of the operand byte
    // itself.
    uint16_t ea = effective_address(cpu, mode);
    uint8_t row = op >> 5;

    if (mode == AddressMode::relative) {
        constexpr uint8_t flags[4] = {flag_n, flag_v, flag_c, flag_z};
        // Bits 6-7 of the opcode choose the flag and bit 5 the value it must have: $D0 has row 6,
        // so flag_z must be clear, and $F0 has row 7, so it must be set.
        bool taken = ((cpu.p & flags[row >> 1]) != 0) == ((row & 1) != 0);
        cpu.pc = taken ? uint16_t(next + int8_t(read_byte(uint16_t(pc + 1)))) : next;
        return Step::go_on;
    }
    switch (op) {
    case op_jsr:
        // end is exclusive and 32 bits wide, so a program reaching $FFFF can be described. A call
        // outside changes nothing but the carry and pushes no return address.
        if (ea < load || ea >= end) { // outside the program: taken as done at once
            cpu.p = uint8_t(cpu.p & ~flag_c);
            cpu.pc = next;
            return Step::go_on;
        }
        // The pushed address is that of the last byte of the JSR, high byte first; the return adds
        // the missing one.
        push(cpu, uint8_t((next - 1) >> 8));
        push(cpu, uint8_t(next - 1));
        cpu.pc = ea;
        return Step::go_on;
    case op_rts:
    case op_rti: {
        if (op == op_rti)
            cpu.p = pull(cpu);
        // The low byte is pulled in a statement of its own so that it surely comes off the stack
        // before the high byte.
        uint16_t low = pull(cpu);
        uint16_t to = uint16_t(low | pull(cpu) << 8);
        cpu.pc = op == op_rts ? uint16_t(to + 1) : to;
        // The stack is back at its level before the emulated JSR, so this return ends the call. A
        // lower pointer means an inner return or a pushed jump address; a higher one means the
        // caller's stack was consumed.
        if (cpu.s == entry_stack)
            return Step::stopped;
        return cpu.s < entry_stack ? Step::go_on : Step::failed;
    }
    case op_jmp_absolute:
        cpu.pc = ea;
        // A direct jump never ends the call, even with the stack restored; its target must stay in
        // the program.
        return ea >= load && ea < end ? Step::go_on : Step::failed;
    case op_jmp_indirect: {
        // The 6502 takes the high byte from the same page.
        uint16_t v = uint16_t(read_byte(ea) | read_byte(uint16_t((ea & 0xFF00) | ((ea + 1) & 0xFF))) << 8);
        cpu.pc = v;
        // A routine that pulled its return address and jumps through a pointer ends here; with
        // anything still on the stack the run goes on.
        return cpu.s == entry_stack ? Step::stopped : Step::go_on;
    }
    case 0x08:
        // The pushed copy has bits 4 and 5 set, as on the real processor; the flags in cpu.p stay
        // as they are.
        push(cpu, uint8_t(cpu.p | 0x30));
        break; // php
    case 0x28:
        cpu.p = pull(cpu);
        break; // plp
    case 0x48:
        push(cpu, cpu.a);
        break; // pha
    case 0x68:
        cpu.a = pull(cpu);
        set_nz(cpu, cpu.a);
        break; // pla
    case 0x18:
        set_flag(cpu, flag_c, false);
        break;
    case 0x38:
        set_flag(cpu, flag_c, true);
        break;
    case 0x58:
        set_flag(cpu, flag_i, false);
        break;
    case 0x78:
        set_flag(cpu, flag_i, true);
        break;
    case 0xB8:
        set_flag(cpu, flag_v, false);
        break;
    case 0xD8:
        set_flag(cpu, flag_d, false);
        break;
    case 0xF8:
        set_flag(cpu, flag_d, true);
        break;
    case 0x88:
        set_nz(cpu, --cpu.y);
        break; // dey
    case 0xC8:
        set_nz(cpu, ++cpu.y);
        break; // iny
    case 0xCA:
        set_nz(cpu, --cpu.x);
        break; // dex
    case 0xE8:
        set_nz(cpu, ++cpu.x);
        break; // inx
    case 0x98:
        cpu.a = cpu.y;
        set_nz(cpu, cpu.a);
        break; // tya
    case 0xA8:
        cpu.y = cpu.a;
        set_nz(cpu, cpu.y);
        break; // tay
    case 0x8A:
        cpu.a = cpu.x;
        set_nz(cpu, cpu.a);
        break; // txa
    case 0xAA:
        cpu.x = cpu.a;
        set_nz(cpu, cpu.x);
        break; // tax
    case 0x9A:
        cpu.s = cpu.x;
        break; // txs
    case 0xBA:
        cpu.x = cpu.s;
        set_nz(cpu, cpu.x);
        break; // tsx
    case 0xEA:
        break; // nop
    default:
        // The remaining opcodes decode by their low two bits: 1 is the accumulator group, 2 the
        // shifts, steps and X transfers with memory, 0 the bit test and the Y and X operations.
        // Within each, row selects the operation.
        if ((op & 3) == 1) {
            // Row 4 is the store, which needs no operand value.
            uint8_t v = row == 4 ? 0 : read_byte(ea);
            switch (row) {
            case 0:
                cpu.a |= v;
                set_nz(cpu, cpu.a);
                break;
            case 1:
                cpu.a &= v;
                set_nz(cpu, cpu.a);
                break;
            case 2:
                cpu.a ^= v;
                set_nz(cpu, cpu.a);
                break;
            case 3:
                add(cpu, v);
                break;
            case 4:
                write_byte(ea, cpu.a);
                break;
            case 5:
                cpu.a = v;
                set_nz(cpu, cpu.a);
                break;
            case 6:
                compare(cpu, cpu.a, v);
                break;
            default:
                add(cpu, uint8_t(~v));
                break;
            }
        } else if ((op & 3) == 2) {
            if (row == 4) {
                write_byte(ea, cpu.x);
            } else if (row == 5) {
                cpu.x = read_byte(ea);
                set_nz(cpu, cpu.x);
            } else if (mode == AddressMode::accumulator) {
                cpu.a = modify(cpu, row, cpu.a);
            } else {
                write_byte(ea, modify(cpu, row, read_byte(ea)));
            }
        } else {
            uint8_t v = row == 4 ? 0 : read_byte(ea);
            switch (row) {
            case 1: // bit
                set_flag(cpu, flag_z, (cpu.a & v) == 0);
                // Bits 7 and 6 of the operand go directly to the negative and overflow flags,
                // whatever A holds.
                cpu.p = uint8_t((cpu.p & 0x3F) | (v & 0xC0));
                break;
            case 4:
                write_byte(ea, cpu.y);
                break;
            case 5:
                cpu.y = v;
                set_nz(cpu, cpu.y);
                break;
            case 6:
                compare(cpu, cpu.y, v);
                break;
            default:
                compare(cpu, cpu.x, v);
                break;
            }
        }
        break;
    }
    cpu.pc = next;
    return Step::go_on;
}

} // namespace

// Plays the JSR at site by pushing its return address, then steps from target until the call
// returns, fails or uses up step_limit. Registers and flags start at zero, so a routine that
// depends on its caller's values may take another path here.
CallOutcome emulate_call(uint16_t site, uint16_t target, uint16_t load, uint32_t end)
{
    Cpu cpu{0, 0, 0, entry_stack, 0, target};
    uint16_t back = uint16_t(site + 2);
    push(cpu, uint8_t(back >> 8));
    push(cpu, uint8_t(back));
    CallOutcome outcome{false, 0};
    // The first byte after the JSR, kept in 32 bits so that it cannot wrap. With site $1000 the
    // pushed address is $1002; a routine that adds 3 to it returns to $1006, and the skip is $1006
    // - $1003 = 3.
    uint32_t behind = uint32_t(site) + 3;
    for (uint32_t n = 0; n < step_limit; ++n) {
        if (cpu.pc < load || cpu.pc >= end)
            break;
        Step result = step(cpu, load, end);
        if (result == Step::failed)
            break;
        if (result == Step::stopped) {
            // A return before the byte behind the call, or more than max_skip past it, leaves the
            // outcome as not returned.
            if (cpu.pc >= behind && cpu.pc - behind <= max_skip)
                outcome = {true, cpu.pc - behind};
            break;
        }
    }
    // Every way out of the loop passes here, since leftover overlay bytes would be read as memory
    // by the next call.
    forget_writes();
    return outcome;
}

// Scans the first instructions without executing them: branches are taken as not taken, calls are
// stepped over and absolute jumps are followed. It reads memory directly, so it neither needs nor
// disturbs the overlay.
bool reads_return_address(uint16_t target, uint16_t load, uint32_t end)
{
    uint32_t pc = target;
    int depth = 0;
    bool stack_in_x = false;
    for (int n = 0; n < head_length; ++n) {
        if (pc < load || pc >= end)
            return false;
        uint8_t op = memory[pc];
        const OpcodeEntry& entry = opcode_table[op];
        if (!entry.legal || op == op_brk || op == op_rts || op == op_rti || op == op_jmp_indirect)
            return false;
        uint16_t operand = uint16_t(memory[uint16_t(pc + 1)] | memory[uint16_t(pc + 2)] << 8);
        switch (op) {
        case 0x48: // pha
        case 0x08: // php
            ++depth;
            break;
        case 0x68: // pla
        case 0x28: // plp
            // Pulling more than the routine has pushed reaches the return address: pha, pla, pla
            // takes depth through 1, 0 and -1.
            if (--depth < 0)
                return true;
            break;
        case 0xBA: // tsx
            stack_in_x = true;
            break;
        case op_jmp_absolute:
            pc = operand;
            // Skips the advance at the bottom, yet the jump still counts towards head_length, so a
            // jump to itself ends the scan.
            continue;
        default:
            // lda $0101,x and the like read the return address beside the stack pointer.
            if (stack_in_x && entry.operand_bytes == 2 && entry.mode == AddressMode::absolute_x &&
                operand >= 0x0101 && operand <= 0x0104)
                return true;
            break;
        }
        pc += entry.operand_bytes + 1u;
    }
    return false;
}
