// The documented NMOS 6502 instruction set on a 64 KiB RAM, with the operating
// system reduced to an immediate return; decimal mode included.
#include "bench/run6502.h"

#include <cstdio>
#include <cstring>

namespace {

// Executes a 6502 program step by step and records which of its bytes were fetched as instructions
// and which were touched as data. The run sets up the opcode table once, resets one shared
// machine, copies the program in, then loops: look up the opcode, work out its length and
// effective address, carry it out, move the program counter. Calls to addresses outside the
// program are answered by the loop itself. The machine and table outlive a call, so runs must
// follow one another, not overlap. The result's end text tells why the run stopped.
enum Mode : uint8_t { imp, acc, imm, zp, zpx, zpy, ab, abx, aby, ind, izx, izy, rel };

// none has value 0 and marks an opcode without a table entry. and_ carries an underscore because
// "and" is an operator word in C++.
enum Op : uint8_t {
    none,
    adc,
    and_,
    asl,
    bcc,
    bcs,
    beq,
    bit,
    bmi,
    bne,
    bpl,
    brk,
    bvc,
    bvs,
    clc,
    cld,
    cli,
    clv,
    cmp,
    cpx,
    cpy,
    dec,
    dex,
    dey,
    eor,
    inc,
    inx,
    iny,
    jmp,
    jsr,
    lda,
    ldx,
    ldy,
    lsr,
    nop,
    ora,
    pha,
    php,
    pla,
    plp,
    rol,
    ror,
    rti,
    rts,
    sbc,
    sec,
    sed,
    sei,
    sta,
    stx,
    sty,
    tax,
    tay,
    tsx,
    txa,
    txs,
    tya
};

// The defaults matter: an opcode that fill_table leaves alone keeps the operation none, and
// run_program stops on it.
struct Entry {
    Op op = none;
    Mode mode = imp;
};

// Indexed by the opcode byte. It holds none everywhere until the first run fills it.
Entry table[256];

// The operation and addressing mode of every documented opcode.
void fill_table()
{
    // An instruction whose opcode is written out instead of being computed from its bits.
    struct Row {
        Op op;
        Mode mode;
        uint8_t code;
    };
    // The eight instructions of the regular group: izx zp imm ab izy zpx aby abx.
    const Op group[] = {ora, and_, eor, adc, sta, lda, cmp, sbc};
    // The order is the encoding: the position in group gives the top three opcode bits, the
    // position here the next three, and the low two bits are 01. For lda (5) with imm (2) that is
    // $A0 | $08 | $01 = $A9. Reordering either array assigns wrong opcodes. A store to an
    // immediate operand does not exist, so $89 stays none.
    const Mode group_modes[] = {izx, zp, imm, ab, izy, zpx, aby, abx};
    for (int g = 0; g < 8; ++g)
        for (int m = 0; m < 8; ++m)
            if (!(group[g] == sta && group_modes[m] == imm))
                table[g << 5 | m << 2 | 1] = {group[g], group_modes[m]};
    // These do not follow one pattern across all modes, so each code is spelled out. stx and ldx
    // index with Y where others use X, as X is the register being moved.
    const Row rows[] = {
        {asl, acc, 0x0A}, {asl, zp, 0x06},  {asl, zpx, 0x16}, {asl, ab, 0x0E},  {asl, abx, 0x1E},
        {rol, acc, 0x2A}, {rol, zp, 0x26},  {rol, zpx, 0x36}, {rol, ab, 0x2E},  {rol, abx, 0x3E},
        {lsr, acc, 0x4A}, {lsr, zp, 0x46},  {lsr, zpx, 0x56}, {lsr, ab, 0x4E},  {lsr, abx, 0x5E},
        {ror, acc, 0x6A}, {ror, zp, 0x66},  {ror, zpx, 0x76}, {ror, ab, 0x6E},  {ror, abx, 0x7E},
        {stx, zp, 0x86},  {stx, zpy, 0x96}, {stx, ab, 0x8E},  {sty, zp, 0x84},  {sty, zpx, 0x94},
        {sty, ab, 0x8C},  {ldx, imm, 0xA2}, {ldx, zp, 0xA6},  {ldx, zpy, 0xB6}, {ldx, ab, 0xAE},
        {ldx, aby, 0xBE}, {ldy, imm, 0xA0}, {ldy, zp, 0xA4},  {ldy, zpx, 0xB4}, {ldy, ab, 0xAC},
        {ldy, abx, 0xBC}, {dec, zp, 0xC6},  {dec, zpx, 0xD6}, {dec, ab, 0xCE},  {dec, abx, 0xDE},
        {inc, zp, 0xE6},  {inc, zpx, 0xF6}, {inc, ab, 0xEE},  {inc, abx, 0xFE}, {cpx, imm, 0xE0},
        {cpx, zp, 0xE4},  {cpx, ab, 0xEC},  {cpy, imm, 0xC0}, {cpy, zp, 0xC4},  {cpy, ab, 0xCC},
        {bit, zp, 0x24},  {bit, ab, 0x2C},  {jmp, ab, 0x4C},  {jmp, ind, 0x6C}, {jsr, ab, 0x20},
        {bpl, rel, 0x10}, {bmi, rel, 0x30}, {bvc, rel, 0x50}, {bvs, rel, 0x70}, {bcc, rel, 0x90},
        {bcs, rel, 0xB0}, {bne, rel, 0xD0}, {beq, rel, 0xF0}, {brk, imp, 0x00}, {rti, imp, 0x40},
        {rts, imp, 0x60}, {php, imp, 0x08}, {plp, imp, 0x28}, {pha, imp, 0x48}, {pla, imp, 0x68},
        {clc, imp, 0x18}, {sec, imp, 0x38}, {cli, imp, 0x58}, {sei, imp, 0x78}, {clv, imp, 0xB8},
        {cld, imp, 0xD8}, {sed, imp, 0xF8}, {dey, imp, 0x88}, {tya, imp, 0x98}, {tay, imp, 0xA8},
        {iny, imp, 0xC8}, {inx, imp, 0xE8}, {txa, imp, 0x8A}, {txs, imp, 0x9A}, {tax, imp, 0xAA},
        {tsx, imp, 0xBA}, {dex, imp, 0xCA}, {nop, imp, 0xEA},
    };
    for (const Row& r : rows)
        table[r.code] = {r.op, r.mode};
}

// Bytes after the opcode; run_program adds one for the full length. The default covers immediate,
// relative and every zero page mode, including the two indirect ones.
uint32_t operand_bytes(Mode m)
{
    switch (m) {
    case imp:
    case acc:
        return 0;
    case ab:
    case abx:
    case aby:
    case ind:
        return 2;
    default:
        return 1;
    }
}

// Bit masks at the positions of the processor's status register, so php and plp can move p to and
// from the stack unchanged in layout.
enum Flag : uint8_t { fc = 1, fz = 2, fi = 4, fd = 8, fb = 16, fu = 32, fv = 64, fn = 128 };

// RAM and registers. The registers have their real widths, so increments, index sums and stack
// moves wrap as on the processor without extra masking.
struct Machine {
    uint8_t mem[65536];
    uint8_t a = 0, x = 0, y = 0, s = 0xFF, p = fu | fi;
    uint16_t pc = 0;

    // Little-endian, wrapping at the top of memory: the word at $FFFF takes its high byte from
    // $0000.
    uint16_t word(uint16_t at) const { return uint16_t(mem[at] | mem[uint16_t(at + 1)] << 8); }
    // A word whose high byte comes from the same page, as JMP (indirect) and (zp),y read it.
    uint16_t word_in_page(uint16_t at) const
    {
        // Only the low address byte is incremented: a pointer at $10FF takes its high byte from
        // $1000, and one at $FF in the zero page from $00.
        return uint16_t(mem[at] | mem[uint16_t((at & 0xFF00) | ((at + 1) & 0xFF))] << 8);
    }
    // s names the next free byte, so push stores before decrementing and pull increments before
    // reading. As s has 8 bits, the stack stays within $0100 to $01FF.
    void push(uint8_t v) { mem[0x100 + s--] = v; }
    uint8_t pull() { return mem[0x100 + ++s]; }
    void flag(uint8_t f, bool on) { p = on ? uint8_t(p | f) : uint8_t(p & ~f); }
    void nz(uint8_t v)
    {
        flag(fz, v == 0);
        flag(fn, v & 0x80);
    }
    // Carry means no borrow, so it is set when reg is at least v. Comparing $10 with $20 clears
    // carry and sets N from the difference $F0. V and decimal mode play no part.
    void compare(uint8_t reg, uint8_t v)
    {
        flag(fc, reg >= v);
        nz(uint8_t(reg - v));
    }
    void add(uint8_t v)
    {
        // Read before any flag call, since those overwrite carry.
        unsigned carry = p & fc;
        if (p & fd) {
            // Digits are added separately and corrected by 6 when above 9. For $58 + $46 with
            // carry set, low is 15, corrected to $15; its carry makes sum $A5, and the high
            // correction gives $105: A becomes $05 with carry set.
            unsigned low = (a & 0x0F) + (v & 0x0F) + carry;
            if (low > 9)
                low += 6;
            unsigned sum = (a & 0xF0) + (v & 0xF0) + (low > 0x0F ? 0x10 : 0) + (low & 0x0F);
            // In decimal mode Z follows the plain binary sum, while N and V follow the sum before
            // its high digit is corrected. These lines must therefore stay above the $60
            // correction and the write to a.
            flag(fz, uint8_t(a + v + carry) == 0);
            flag(fn, sum & 0x80);
            flag(fv, ~(a ^ v) & (a ^ sum) & 0x80);
            if ((sum & 0x1F0) > 0x90)
                sum += 0x60;
            flag(fc, sum > 0xFF);
            a = uint8_t(sum);
            return;
        }
        unsigned sum = a + v + carry;
        // V is set when both operands have the same sign and the result has the other: $50 + $50 =
        // $A0 sets it. It needs the old a, so it comes before the assignment.
        flag(fv, ~(a ^ v) & (a ^ sum) & 0x80);
        flag(fc, sum > 0xFF);
        a = uint8_t(sum);
        nz(a);
    }
    void subtract(uint8_t v)
    {
        unsigned borrow = (p & fc) ? 0 : 1;
        // Unsigned on purpose: a result below zero wraps to a huge value, so diff < $100 holds
        // exactly when no borrow occurred, which is what carry reports in both modes.
        unsigned diff = unsigned(a) - v - borrow;
        flag(fv, (a ^ v) & (a ^ diff) & 0x80);
        if (p & fd) {
            // A digit below zero is corrected by 6 and borrows from the next. For $42 - $15 with
            // carry set, low is -3, then -9, whose low four bits are 7; high is 4 - 1 - 1 = 2,
            // giving $27. The flags come from the binary difference, not from this result.
            int low = int(a & 0x0F) - int(v & 0x0F) - int(borrow);
            int high = int(a >> 4) - int(v >> 4);
            if (low < 0) {
                low -= 6;
                --high;
            }
            if (high < 0)
                high -= 6;
            flag(fc, diff < 0x100);
            nz(uint8_t(diff));
            a = uint8_t((high << 4) | (low & 0x0F));
            return;
        }
        flag(fc, diff < 0x100);
        a = uint8_t(diff);
        nz(a);
    }
};

// The effective address of the instruction at pc in mode m.
uint16_t address_of(const Machine& c, Mode m)
{
    uint16_t at = uint16_t(c.pc + 1);
    switch (m) {
    case zp:
        return c.mem[at];
    case zpx:
        // The cast keeps the sum in the zero page: $F0 indexed by $20 is $10, not $110.
        return uint8_t(c.mem[at] + c.x);
    case zpy:
        return uint8_t(c.mem[at] + c.y);
    case ab:
        return c.word(at);
    case abx:
        return uint16_t(c.word(at) + c.x);
    case aby:
        return uint16_t(c.word(at) + c.y);
    case ind:
        return c.word_in_page(c.word(at));
    case izx:
        // X is added to the pointer's address before the pointer is read; in the izy case below, Y
        // is added to the pointer's value afterwards and may cross a page.
        return c.word_in_page(uint8_t(c.mem[at] + c.x));
    case izy:
        return uint16_t(c.word_in_page(c.mem[at]) + c.y);
    case rel:
        // The signed offset counts from the following instruction: at $0209 an operand of $F7 (-9)
        // gives $020B - 9 = $0202.
        return uint16_t(c.pc + 2 + int8_t(c.mem[at]));
    default:
        return at; // immediate: the operand byte itself
    }
}

} // namespace

// The caller must keep load plus the size of bytes within 65536, as the program is copied into RAM
// at load unchecked. executed and accessed run parallel to bytes, indexed by address minus load.
// Both record addresses, so code that modifies itself is still marked at its own place.
RunResult run_program(const std::vector<uint8_t>& bytes, uint32_t load, uint16_t start, uint64_t step_limit)
{
    // $60 is rts, which fill_table always sets, so none there means the table is still empty.
    if (table[0x60].op == none)
        fill_table();
    RunResult result;
    result.executed.assign(bytes.size(), 0);
    result.accessed.assign(bytes.size(), 0);
    static Machine c;
    c = Machine{};
    std::memset(c.mem, 0, sizeof c.mem);
    std::memcpy(c.mem + load, bytes.data(), bytes.size());
    uint32_t end = load + uint32_t(bytes.size());
    // Works in 32 bits so that end can be 65536 for a program reaching the top of memory.
    auto inside = [&](uint32_t a) { return a >= load && a < end; };
    // The start routine returns to $0000, outside every program of the benchmark.
    constexpr uint16_t returned = 0x0000;
    // A return address of $FFFF: rts adds one, and the 16-bit result wraps to $0000.
    c.push(0xFF);
    c.push(0xFF);
    c.pc = start;
    // Calls answered outside the program count as steps too. The return is noticed on the pass
    // after the final rts, so a program that returns on its last permitted step is reported as
    // reaching the limit.
    for (; result.steps < step_limit; ++result.steps) {
        if (c.pc == returned) {
            result.end = "returned";
            return result;
        }
        if (!inside(c.pc)) {
            // The operating system: return at once to the caller.
            if (c.pc == 0xFFB7)
                c.a = 0;
            if (c.pc == 0xFFD2)
                result.output += char(c.a);
            if (c.pc == 0xFFED) { // the screen size
                c.x = 40;
                c.y = 25;
            }
            // Carry is the only flag changed here, so a bcs after the call is not taken.
            c.flag(fc, false);
            // Undoes what jsr pushed, low byte first. A routine entered by jmp pulls the address
            // of the enclosing jsr instead, and so returns to that caller.
            uint16_t back = uint16_t(c.pull());
            back = uint16_t(back | c.pull() << 8);
            c.pc = uint16_t(back + 1);
            continue;
        }
        uint8_t code = c.mem[c.pc];
        Entry e = table[code];
        // Both end the run before the instruction is marked as executed or counted as a step.
        if (e.op == none || e.op == brk) {
            char text[48];
            std::snprintf(text, sizeof text, "%s at $%04x", e.op == brk ? "brk" : "undocumented opcode",
                          c.pc);
            result.end = text;
            return result;
        }
        uint32_t length = operand_bytes(e.mode) + 1;
        // Operand bytes are marked along with the opcode. Each is checked because an instruction
        // at the end of the program may extend past it.
        for (uint32_t k = 0; k < length; ++k)
            if (inside(c.pc + k))
                result.executed[c.pc + k - load] = 1;
        uint16_t ea = address_of(c, e.mode);
        // Only operands that are read or written in memory count as data. Jump targets and
        // branches are left out, and for the indirect modes the final address is marked, not the
        // pointer's bytes.
        bool data_operand =
            e.mode != imp && e.mode != acc && e.mode != imm && e.mode != rel && e.op != jmp && e.op != jsr;
        if (data_operand && inside(ea))
            result.accessed[ea - load] = 1;
        // The default successor. Branches, jumps and returns replace it, and pc itself stays on
        // the current instruction until the end of the step, which jsr relies on.
        uint16_t next = uint16_t(c.pc + length);
        // Lets shifts and rotates share one body for the accumulator and memory forms.
        auto value = [&]() -> uint8_t { return e.mode == acc ? c.a : c.mem[ea]; };
        auto store = [&](uint8_t v) {
            if (e.mode == acc)
                c.a = v;
            else
                c.mem[ea] = v;
        };
        auto branch = [&](bool taken) {
            if (taken)
                next = ea;
        };
        uint8_t v = 0;
        switch (e.op) {
        case adc:
            c.add(c.mem[ea]);
            break;
        case sbc:
            c.subtract(c.mem[ea]);
            break;
        case and_:
            c.nz(c.a &= c.mem[ea]);
            break;
        case ora:
            c.nz(c.a |= c.mem[ea]);
            break;
        case eor:
            c.nz(c.a ^= c.mem[ea]);
            break;
        case cmp:
            c.compare(c.a, c.mem[ea]);
            break;
        case cpx:
            c.compare(c.x, c.mem[ea]);
            break;
        case cpy:
            c.compare(c.y, c.mem[ea]);
            break;
        case bit:
            v = c.mem[ea];
            // Z comes from the masked value, but N and V are bits 7 and 6 of the memory byte
            // itself, whatever A holds.
            c.flag(fz, (c.a & v) == 0);
            c.flag(fn, v & 0x80);
            c.flag(fv, v & 0x40);
            break;
        case asl:
            v = value();
            c.flag(fc, v & 0x80);
            v = uint8_t(v << 1);
            store(v);
            c.nz(v);
            break;
        case lsr:
            v = value();
            c.flag(fc, v & 1);
            v = uint8_t(v >> 1);
            store(v);
            c.nz(v);
            break;
        case rol: {
            v = value();
            // The old carry is saved because the next line replaces it with the bit shifted out,
            // while the old one moves in at the other end.
            bool carry = c.p & fc;
            c.flag(fc, v & 0x80);
            v = uint8_t(v << 1 | (carry ? 1 : 0));
            store(v);
            c.nz(v);
            break;
        }
        case ror: {
            v = value();
            bool carry = c.p & fc;
            c.flag(fc, v & 1);
            v = uint8_t(v >> 1 | (carry ? 0x80 : 0));
            store(v);
            c.nz(v);
            break;
        }
        case inc:
            c.nz(++c.mem[ea]);
            break;
        case dec:
            c.nz(--c.mem[ea]);
            break;
        case inx:
            c.nz(++c.x);
            break;
        case iny:
            c.nz(++c.y);
            break;
        case dex:
            c.nz(--c.x);
            break;
        case dey:
            c.nz(--c.y);
            break;
        case lda:
            c.nz(c.a = c.mem[ea]);
            break;
        case ldx:
            c.nz(c.x = c.mem[ea]);
            break;
        case ldy:
            c.nz(c.y = c.mem[ea]);
            break;
        case sta:
            c.mem[ea] = c.a;
            break;
        case stx:
            c.mem[ea] = c.x;
            break;
        case sty:
            c.mem[ea] = c.y;
            break;
        case tax:
            c.nz(c.x = c.a);
            break;
        case tay:
            c.nz(c.y = c.a);
            break;
        case txa:
            c.nz(c.a = c.x);
            break;
        case tya:
            c.nz(c.a = c.y);
            break;
        case tsx:
            c.nz(c.x = c.s);
            break;
        case txs:
            // Unlike the other transfers, this one leaves the flags alone.
            c.s = c.x;
            break;
        case pha:
            c.push(c.a);
            break;
        case php:
            // The pushed copy has bits 4 and 5 set; p itself does not change.
            c.push(c.p | fb | fu);
            break;
        case pla:
            c.nz(c.a = c.pull());
            break;
        case plp:
            c.p = uint8_t(c.pull() | fu);
            break;
        case bcc:
            branch(!(c.p & fc));
            break;
        case bcs:
            branch(c.p & fc);
            break;
        case bne:
            branch(!(c.p & fz));
            break;
        case beq:
            branch(c.p & fz);
            break;
        case bpl:
            branch(!(c.p & fn));
            break;
        case bmi:
            branch(c.p & fn);
            break;
        case bvc:
            branch(!(c.p & fv));
            break;
        case bvs:
            branch(c.p & fv);
            break;
        case clc:
            c.flag(fc, false);
            break;
        case sec:
            c.flag(fc, true);
            break;
        case cli:
            c.flag(fi, false);
            break;
        case sei:
            c.flag(fi, true);
            break;
        case cld:
            c.flag(fd, false);
            break;
        case sed:
            c.flag(fd, true);
            break;
        case clv:
            c.flag(fv, false);
            break;
        case jmp:
            next = ea;
            break;
        case jsr:
            // Pushes the address of the last byte of the jsr, high byte first. A jsr at $0300
            // pushes $0302, and rts adds one to continue at $0303.
            c.push(uint8_t((c.pc + 2) >> 8));
            c.push(uint8_t(c.pc + 2));
            next = ea;
            break;
        case rts:
            next = c.pull();
            next = uint16_t((next | c.pull() << 8) + 1);
            break;
        case rti:
            // Status comes off the stack first, then the address, which is used as it stands,
            // without the one that rts adds.
            c.p = uint8_t(c.pull() | fu);
            next = c.pull();
            next = uint16_t(next | c.pull() << 8);
            break;
        // Reached by nop alone, as none and brk have ended the run above.
        default:
            break;
        }
        c.pc = next;
    }
    result.end = "step limit";
    return result;
}
