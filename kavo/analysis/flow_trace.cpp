// The flow analysis: a work list of flow entries, each decoded as a straight
// line of instructions that is checked before it is kept; jump tables, RTS
// dispatch, address loads and unreached routines found from what was kept;
// inline-parameter and register-address subroutines; and the ranges.
#include "kavo/analysis/flow_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "kavo/analysis/call_emulator.h"
#include "kavo/analysis/trace_map.h"
#include "kavo/model/call_tables.h"
#include "kavo/model/cpu.h"
#include "kavo/model/opcode_table.h"
#include "kavo/model/platform_facts.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"

uint8_t trace_class[65536];
AddressBitmap data_refs;
uint16_t data_ref_from[65536];
AddressBitmap flow_entries;

namespace {

constexpr uint16_t no_opcode = 0xFFFF;
// Rounds of table, address and routine search; each round follows what the last one found.
constexpr int max_rounds = 16;
// The most entries a jump table may have.
constexpr uint32_t max_table_entries = 256;
// Instructions looked back from an RTS or JMP (indirect) for the table loads.
constexpr int dispatch_lookback = 8;
// Instructions looked at around a store into a software vector for the store
// of its other byte, and looked back from each for the immediate load it stores.
constexpr int vector_store_window = 8;
// Bytes of printable text from which unreached bytes are not tried as code.
constexpr uint32_t text_run_terminated = 5;
constexpr uint32_t text_run_open = 12;

// How a flow entry was found; says why in the control file.
enum How : uint8_t {
    how_none,
    how_start,
    how_nmi,
    how_reset,
    how_irq,
    how_call,      // JSR
    how_jump,      // JMP
    how_branch,    // a branch
    how_return,    // behind a JSR
    how_table,     // an entry of a jump table
    how_rts_table, // an entry of an RTS-dispatch table
    how_vector,    // the word a JMP (indirect) goes through
    how_address,   // an address loaded by two immediate loads
    how_jump_run,  // a JMP behind a JMP
    how_unreached, // decodes as a routine behind reached code
    how_pushed,    // an address pushed for an RTS or RTI
    how_entry,     // an entry point the platform names (a cartridge vector)
    how_stored,    // an address stored into one of the platform's software vectors
    how_container, // an entry point the program's container gives (a vector, INITAD)
};

// How sure a flow entry is: a fault truncates a root, rejects the others.
enum Trust : uint8_t { trust_root, trust_strong, trust_weak };

struct Work {
    uint16_t target;
    uint16_t from;
    How how;
    Trust trust;
};

// A JSR behind which an inline parameter lies.
struct InlineSite {
    uint16_t site;
    uint16_t target;
    uint32_t length;
};

struct Overlap {
    uint16_t at;     // instruction start
    uint16_t inside; // the instruction it lies in
};

uint16_t prog_load;
uint32_t prog_end;

uint16_t reach_from[65536];
// Instructions from which a strict straight line is known to fault: a later
// strict decoding that meets one faults at once, since what a line meets only
// ever gets more claimed.
AddressBitmap dead_ends;
// Addresses that reached code reads or writes without an index: the base of an
// indexed access may lie before the data it reaches, even on code.
AddressBitmap exact_refs;
uint8_t reach_how[65536];
// The addresses whose class is tc_opcode, kept with trace_class so that the
// scans of the reached code go from instruction to instruction.
AddressBitmap opcode_starts;

std::vector<Work> strong_work;
std::vector<Work> weak_work;
std::vector<InlineSite> inline_sites;
std::vector<Overlap> overlaps;
std::vector<DataPiece> claimed;

// Subroutines already looked at, and of those the ones that read their return address.
AddressBitmap return_checked;
AddressBitmap return_readers;

// The straight line being decoded.
std::vector<uint16_t> line_insns;
std::vector<Work> line_next;
std::vector<InlineSite> line_inline;
std::vector<Overlap> line_overlaps;

// A tentative tree of flow: every change is logged so that it can be undone.
bool speculating = false;
bool speculation_failed = false;
std::vector<uint16_t> undo_log;
// Instructions kept by the current speculation.
uint32_t speculated_instructions = 0;
// Set when the current speculation kept an RTI, and an instruction that pulls from the stack.
bool speculated_rti = false;
bool speculated_pull = false;
// Fewest instructions that make an unreferenced stretch a routine, unless it runs into reached code.
constexpr uint32_t min_unreached_routine = 2;

std::vector<std::string> range_comments;
std::vector<std::string> option_lines;

// Set while the per-address tables may hold something of a trace; static storage starts clear.
bool tables_used = false;

bool in_program(uint32_t a)
{
    return a >= prog_load && a < prog_end;
}

uint16_t word_at(uint32_t a)
{
    return uint16_t(memory[uint16_t(a)] | memory[uint16_t(a + 1)] << 8);
}

uint32_t length_of(uint8_t op)
{
    return cpu_opcode(op).operand_bytes + 1u;
}

// Gives address a the class c; every change of trace_class goes through here.
void put_class(uint32_t a, TraceClass c)
{
    trace_class[a] = c;
    if (c == tc_opcode)
        set(opcode_starts, uint16_t(a));
    else
        clear(opcode_starts, uint16_t(a));
}

void set_class(uint32_t a, TraceClass c)
{
    if (speculating)
        undo_log.push_back(uint16_t(a));
    put_class(a, c);
}

// The first reached instruction at or after p, or prog_end.
uint32_t next_opcode(uint32_t p)
{
    while (p < prog_end) {
        unsigned bits = opcode_starts.words[p >> 4] >> (p & 15);
        if (bits)
            return std::min(p + uint32_t(__builtin_ctz(bits)), prog_end);
        p = (p | 15) + 1;
    }
    return prog_end;
}

// The start of the reached instruction whose operand holds a, or -1.
int32_t instruction_around(uint32_t a)
{
    for (uint32_t k = 1; k <= 2 && a >= k; ++k) {
        uint32_t p = a - k;
        if (trace_class[p] == tc_opcode && p + length_of(memory[p]) > a)
            return int32_t(p);
    }
    return -1;
}

// The reached instruction that ends right before a, or -1.
int32_t instruction_before(uint32_t a)
{
    for (uint32_t k = 1; k <= 3 && a >= k; ++k) {
        uint32_t p = a - k;
        if (trace_class[p] == tc_opcode && p + length_of(memory[p]) == a)
            return int32_t(p);
    }
    return -1;
}

// True for a branch to pc + offset: the relative branches and the 65C02's bit branches.
bool is_relative_branch(const OpcodeEntry& entry)
{
    return entry.mode == AddressMode::relative || entry.mode == AddressMode::zero_page_relative;
}

bool is_bit(uint8_t op)
{
    return op == op_bit_absolute || op == op_bit_zero_page;
}

// An absolute operand below $0100 where the zero-page form of the same mode
// exists: no assembler writes that. (lda abs,y has none: eight opcodes
// below it lies lda (zp),y.)
bool needless_absolute(uint8_t op, uint32_t pos)
{
    const OpcodeEntry& entry = cpu_opcode(op);
    if (entry.operand_bytes != 2 || op == op_jsr || op == op_jmp_absolute || op < 8)
        return false;
    AddressMode short_mode = entry.mode == AddressMode::absolute     ? AddressMode::zero_page
                             : entry.mode == AddressMode::absolute_x ? AddressMode::zero_page_x
                             : entry.mode == AddressMode::absolute_y ? AddressMode::zero_page_y
                                                                     : entry.mode;
    const OpcodeEntry& zp = cpu_opcode(op - 8);
    return short_mode != entry.mode && word_at(pos + 1) < 0x100 && zp.legal && zp.mode == short_mode &&
           std::strcmp(zp.mnemonic, entry.mnemonic) == 0;
}

// Length of the printable text from a on (letters, digits, signs, CR, LF and
// shifted letters), counted up to text_run_open.
uint32_t text_run(uint32_t a)
{
    uint32_t n = 0;
    while (n < text_run_open && in_program(a + n)) {
        uint8_t v = memory[a + n];
        bool printable = (v >= 0x20 && v < 0x7F) || v == 0x0D || v == 0x0A || (v >= 0xC1 && v <= 0xDA);
        if (!printable)
            break;
        ++n;
    }
    return n;
}

bool looks_like_text(uint32_t a)
{
    uint32_t n = text_run(a);
    if (n >= text_run_open)
        return true;
    return n >= text_run_terminated && in_program(a + n) && memory[a + n] == 0;
}

// True when the eight addresses from a on are all unclaimed and in the
// program: the scans of the reached code step over them at once.
bool eight_unknown(uint32_t a)
{
    if (a + 8 > prog_end)
        return false;
    uint64_t v;
    std::memcpy(&v, trace_class + a, sizeof v);
    return v == 0;
}

// True when the eight addresses from a on are all in the program and claimed.
bool eight_claimed(uint32_t a)
{
    if (a + 8 > prog_end)
        return false;
    uint64_t v;
    std::memcpy(&v, trace_class + a, sizeof v);
    const uint64_t ones = 0x0101010101010101u;
    return ((v - ones) & ~v & (ones << 7)) == 0; // no byte is zero
}

// True when the eight addresses from a on are all in the program and code:
// reached instructions and inline parameters.
bool eight_code(uint32_t a)
{
    if (a + 8 > prog_end)
        return false;
    static_assert(tc_opcode == 1 && tc_operand == 2 && tc_inline == 3);
    uint64_t v;
    std::memcpy(&v, trace_class + a, sizeof v);
    const uint64_t ones = 0x0101010101010101u;
    return (v & (ones * 0xFC)) == 0 && ((v - ones) & ~v & (ones << 7)) == 0; // each byte 1, 2 or 3
}

// Whether the subroutine at target needs its calls emulated.
bool pulls_return_address(uint16_t target)
{
    if (!test(return_checked, target)) {
        set(return_checked, target);
        if (reads_return_address(target, prog_load, prog_end))
            set(return_readers, target);
    }
    return test(return_readers, target) != 0;
}

// Ends the decoding of a line at a fault: a root keeps what came before.
bool line_fault(const Work& w)
{
    return w.trust == trust_root && !speculating && !line_insns.empty();
}

bool decode_line_once(const Work& w);

// Set when the last line faulted on its own bytes (an illegal opcode, a BRK,
// the program's end, a needless absolute operand), not on what was claimed.
bool own_fault = false;

// Notes a fault of the line's own bytes and gives what line_fault gives.
bool own_line_fault(const Work& w)
{
    own_fault = true;
    return line_fault(w);
}

// Decodes the straight line of instructions from w.target; false when it must not be kept.
bool decode_line(const Work& w)
{
    bool strict = speculating || w.trust == trust_weak;
    own_fault = false;
    bool kept = decode_line_once(w);
    if (!kept && strict && own_fault) {
        set(dead_ends, w.target);
        for (uint16_t pos : line_insns)
            set(dead_ends, pos);
    }
    return kept;
}

// Set when the last line ended by running into the start of a reached instruction.
bool line_joined = false;

// decode_line without the note of dead ends.
bool decode_line_once(const Work& w)
{
    line_joined = false;
    line_insns.clear();
    line_next.clear();
    line_inline.clear();
    line_overlaps.clear();
    bool strict = speculating || w.trust == trust_weak;
    uint32_t pos = w.target;
    uint16_t prev = no_opcode;
    for (;;) {
        if (!in_program(pos))
            return own_line_fault(w);
        if (strict && test(dead_ends, uint16_t(pos))) {
            own_fault = true;
            return false;
        }
        uint8_t cls = trace_class[pos];
        if (cls == tc_opcode) {
            line_joined = true;
            return true;
        }
        if (cls == tc_operand) {
            int32_t around = instruction_around(pos);
            bool bit_trick = around == int32_t(pos) - 1 && is_bit(memory[around]);
            if (!bit_trick) {
                if (strict)
                    return false;
                line_overlaps.push_back({uint16_t(pos), uint16_t(around)});
            }
        } else if (cls != tc_unknown) {
            return line_fault(w);
        }
        uint8_t op = memory[pos];
        const OpcodeEntry& entry = cpu_opcode(op);
        if (!entry.legal)
            return own_line_fault(w);
        if (op == op_brk) {
            if (strict)
                return own_line_fault(w);
            line_insns.push_back(uint16_t(pos));
            return true;
        }
        uint32_t n = entry.operand_bytes;
        if (pos + n >= prog_end)
            return own_line_fault(w);
        // A needless absolute operand only makes a guess unlikely: the code behind a
        // JSR is reached by the flow, and hand-written code uses the form on purpose.
        if (strict && (speculating || w.how != how_return) && needless_absolute(op, pos))
            return own_line_fault(w);
        for (uint32_t k = 1; k <= n; ++k) {
            uint8_t c = trace_class[pos + k];
            if (c == tc_opcode) {
                if (!(k == 1 && is_bit(op))) {
                    if (strict)
                        return false;
                    line_overlaps.push_back({uint16_t(pos + k), uint16_t(pos)});
                }
            } else if (c != tc_unknown && c != tc_operand) {
                return line_fault(w);
            }
        }
        line_insns.push_back(uint16_t(pos));
        uint16_t here = uint16_t(pos);
        if (entry.mode == AddressMode::relative || entry.mode == AddressMode::zero_page_relative) {
            uint32_t behind = pos + n + 1;
            uint32_t target = uint32_t(int32_t(behind) + int8_t(memory[pos + n]));
            if (in_program(target))
                line_next.push_back({uint16_t(target), here, how_branch, trust_strong});
        } else if (op == op_jmp_absolute) {
            uint16_t target = word_at(pos + 1);
            if (in_program(target))
                line_next.push_back({target, here, how_jump, trust_strong});
        } else if (op == op_jsr) {
            uint16_t target = word_at(pos + 1);
            if (in_program(target)) {
                line_next.push_back({target, here, how_call, trust_strong});
                uint32_t behind = pos + 3;
                if (pulls_return_address(target)) {
                    CallOutcome outcome = emulate_call(here, target, prog_load, prog_end);
                    if (!outcome.returned)
                        return true; // the flow does not come back here
                    if (outcome.skipped > 0) {
                        for (uint32_t k = 0; k < outcome.skipped; ++k)
                            if (!in_program(behind + k) || trace_class[behind + k] != tc_unknown)
                                return true;
                        line_inline.push_back({here, target, outcome.skipped});
                        behind += outcome.skipped;
                    }
                }
                if (in_program(behind))
                    line_next.push_back({uint16_t(behind), here, how_return, trust_weak});
                return true;
            }
        }
        // Only what always ends the flow and the branches ($10, $30 ... $f0) can end it here.
        if ((entry.flow_end || (op & 0x1F) == 0x10) && ends_flow(op, prev, here))
            return true;
        prev = op;
        pos += n + 1;
    }
}

// Keeps the decoded line and queues what it leads to.
void commit_line(const Work& w)
{
    if (speculating)
        speculated_instructions += uint32_t(line_insns.size());
    for (uint16_t pos : line_insns) {
        speculated_rti |= speculating && memory[pos] == op_rti;
        speculated_pull |= speculating && std::strncmp(cpu_opcode(memory[pos]).mnemonic, "pl", 2) == 0;
    }
    for (uint16_t pos : line_insns) {
        if (trace_class[pos] != tc_opcode)
            set_class(pos, tc_opcode);
        uint32_t n = cpu_opcode(memory[pos]).operand_bytes;
        for (uint32_t k = 1; k <= n; ++k)
            if (trace_class[pos + k] == tc_unknown)
                set_class(pos + k, tc_operand);
    }
    if (!line_insns.empty() && reach_how[w.target] == how_none) {
        reach_how[w.target] = w.how;
        reach_from[w.target] = w.from;
    }
    for (const InlineSite& s : line_inline) {
        for (uint32_t k = 0; k < s.length; ++k)
            set_class(s.site + 3u + k, tc_inline);
        inline_sites.push_back(s);
    }
    overlaps.insert(overlaps.end(), line_overlaps.begin(), line_overlaps.end());
    for (const Work& next : line_next)
        (next.trust == trust_weak ? weak_work : strong_work).push_back(next);
}

// Follows the queued entries until none is left; under speculation a fault ends it.
void run_work()
{
    while (!strong_work.empty() || !weak_work.empty()) {
        std::vector<Work>& list = strong_work.empty() ? weak_work : strong_work;
        Work w = list.back();
        list.pop_back();
        if (trace_class[w.target] == tc_opcode)
            continue;
        if (decode_line(w)) {
            commit_line(w);
        } else if (speculating && w.trust != trust_weak) {
            speculation_failed = true;
            strong_work.clear();
            weak_work.clear();
        }
    }
}

// Follows a guessed entry as a whole tree of flow; undoes all of it when any part faults.
bool speculate(uint16_t target, uint16_t from, How how)
{
    // The operand byte of a reached BIT may be the entry of a BIT skip.
    bool bit_skip = in_program(target) && trace_class[target] == tc_operand && target > prog_load &&
                    instruction_around(target) == int32_t(target) - 1 && is_bit(memory[target - 1]);
    if (!in_program(target) || (trace_class[target] != tc_unknown && !bit_skip))
        return trace_class[target] == tc_opcode;
    speculating = true;
    speculation_failed = false;
    speculated_instructions = 0;
    speculated_rti = false;
    speculated_pull = false;
    undo_log.clear();
    size_t inline_mark = inline_sites.size();
    size_t overlap_mark = overlaps.size();
    strong_work.push_back({target, from, how, trust_strong});
    run_work();
    speculating = false;
    bool lone_end = cpu_opcode(memory[target]).flow_end;
    // A routine that nobody calls and that returns with RTI without pulling
    // the registers it saved is no interrupt handler.
    bool enough = how != how_unreached || ((speculated_instructions >= min_unreached_routine || !lone_end) &&
                                           (!speculated_rti || speculated_pull));
    if (!speculation_failed && enough && trace_class[target] == tc_opcode)
        return true;
    for (uint16_t a : undo_log) {
        put_class(a, tc_unknown);
        if (reach_how[a] != how_none)
            reach_how[a] = how_none;
    }
    inline_sites.resize(inline_mark);
    overlaps.resize(overlap_mark);
    return false;
}

// The operand word of the reached instruction at p.
uint16_t operand_word(uint32_t p)
{
    return word_at(p + 1);
}

bool is_indexed_load(uint8_t op)
{
    return op == 0xBD || op == 0xB9; // lda abs,x / lda abs,y
}

// Claims the bytes a..a+n-1 for a table; false when any is taken already.
bool claim_bytes(uint32_t a, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        if (!in_program(a + k) || trace_class[a + k] != tc_unknown)
            return false;
    for (uint32_t k = 0; k < n; ++k)
        put_class(a + k, tc_data);
    return true;
}

void release_bytes(uint32_t a, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        put_class(a + k, tc_unknown);
}

// True when entry k of a table may follow: its bytes are not a label of their own.
bool separate_label(uint32_t a, uint32_t base)
{
    return a != base && test(data_refs, uint16_t(a));
}

// A table of code addresses at low (and high for a split table; high == low + 1 for
// words); plus is 1 for addresses stored one less. Returns the entries found.
uint32_t take_code_table(uint32_t low, uint32_t high, uint16_t plus, uint16_t from, How how)
{
    bool words = high == low + 1;
    uint32_t step = words ? 2 : 1;
    uint32_t limit = max_table_entries;
    if (!words && high > low)
        limit = std::min(limit, high - low);
    if (!words && low > high)
        limit = std::min(limit, low - high);
    uint32_t k = 0;
    for (; k < limit; ++k) {
        uint32_t lo_at = low + k * step;
        uint32_t hi_at = words ? lo_at + 1 : high + k;
        if (k > 0 && (separate_label(lo_at, low) || (!words && separate_label(hi_at, high))))
            break;
        if (words ? !claim_bytes(lo_at, 2) : !claim_bytes(lo_at, 1))
            break;
        if (!words && !claim_bytes(hi_at, 1)) {
            release_bytes(lo_at, 1);
            break;
        }
        uint16_t value = uint16_t((memory[lo_at] | memory[hi_at] << 8) + plus);
        if (!in_program(value) || !speculate(value, from, how)) {
            release_bytes(lo_at, words ? 2 : 1);
            if (!words)
                release_bytes(hi_at, 1);
            break;
        }
    }
    if (k == 0)
        return 0;
    char text[96];
    const char* kind = plus ? "code addresses - 1" : "code addresses";
    const char* use = plus ? "rts dispatch" : "jmp (indirect)";
    if (words) {
        std::snprintf(text, sizeof text, "table of %u %s, %s at $%04x", k, kind, use, from);
        claimed.push_back({low, low + 2 * k - 1, plus ? "w-" : "w", text});
    } else if ((high > low && high - low == k) || (low > high && low - high == k)) {
        bool low_first = low < high;
        std::snprintf(text, sizeof text, "split table of %u %s, %s at $%04x", k, kind, use, from);
        const char* keyword = low_first ? (plus ? "<>-" : "<>") : (plus ? "><-" : "><");
        uint32_t first = std::min(low, high);
        claimed.push_back({first, first + 2 * k - 1, keyword, text});
    } else {
        std::snprintf(text, sizeof text, "low bytes of %u %s, %s at $%04x", k, kind, use, from);
        claimed.push_back({low, low + k - 1, "b$", text});
        std::snprintf(text, sizeof text, "high bytes of %u %s, %s at $%04x", k, kind, use, from);
        claimed.push_back({high, high + k - 1, "b$", text});
    }
    return k;
}

// The RTS at p ends "lda hi,x / pha / lda lo,x / pha": an RTS-dispatch table.
bool find_rts_table(uint32_t p)
{
    int32_t i4 = instruction_before(p);
    int32_t i3 = i4 < 0 ? -1 : instruction_before(uint32_t(i4));
    int32_t i2 = i3 < 0 ? -1 : instruction_before(uint32_t(i3));
    int32_t i1 = i2 < 0 ? -1 : instruction_before(uint32_t(i2));
    if (i1 < 0 || memory[i4] != 0x48 || memory[i2] != 0x48 || !is_indexed_load(memory[i3]) ||
        !is_indexed_load(memory[i1]))
        return false;
    uint16_t high = operand_word(uint32_t(i1));
    uint16_t low = operand_word(uint32_t(i3));
    if (!in_program(low) || !in_program(high) || low == high)
        return false;
    return take_code_table(low, high, 1, uint16_t(p), how_rts_table) > 0;
}

// The JMP (v) at p: a table loaded into v through "lda t,x / sta v", or the vector itself.
bool find_jump_table(uint32_t p)
{
    uint16_t v = operand_word(p);
    int32_t low = -1;
    int32_t high = -1;
    int32_t at = int32_t(p);
    for (int n = 0; n < dispatch_lookback; ++n) {
        at = instruction_before(uint32_t(at));
        if (at < 0)
            break;
        uint8_t op = memory[at];
        bool store = op == 0x8D || (op == 0x85 && v < 0x100);
        uint16_t to = op == 0x8D ? operand_word(uint32_t(at)) : memory[at + 1];
        if (!store || (to != v && to != uint16_t(v + 1)))
            continue;
        int32_t load = instruction_before(uint32_t(at));
        if (load < 0 || !is_indexed_load(memory[load]))
            continue;
        (to == v ? low : high) = operand_word(uint32_t(load));
        if (low >= 0 && high >= 0)
            break;
    }
    if (low >= 0 && high >= 0 && in_program(uint32_t(low)) && in_program(uint32_t(high)) && low != high)
        return take_code_table(uint32_t(low), uint32_t(high), 0, uint16_t(p), how_table) > 0;
    if (!in_program(v) || !in_program(v + 1u) || trace_class[v] != tc_unknown)
        return false;
    uint16_t value = word_at(v);
    if (!claim_bytes(v, 2))
        return false;
    if (!in_program(value) || !speculate(value, v, how_vector)) {
        release_bytes(v, 2);
        return false;
    }
    char text[64];
    std::snprintf(text, sizeof text, "vector of the jmp ($%04x) at $%04x", v, uint32_t(p));
    claimed.push_back({v, v + 1u, "w", text});
    return true;
}

// Notes the data addresses that the reached instruction at p reads or writes.
void note_data_reference(uint32_t p)
{
    uint8_t op = memory[p];
    const OpcodeEntry& entry = cpu_opcode(op);
    if (entry.operand_bytes != 2 || op == op_jsr || op == op_jmp_absolute || op == op_jmp_indirect)
        return;
    uint16_t a = operand_word(p);
    if (in_program(a) && !test(data_refs, a)) {
        set(data_refs, a);
        data_ref_from[a] = uint16_t(p);
    }
    if (in_program(a) && entry.mode == AddressMode::absolute)
        set(exact_refs, a);
}

// Register of an immediate load: 'a', 'x', 'y' or 0.
char immediate_register(uint8_t op)
{
    return op == op_lda_immediate ? 'a' : op == op_ldx_immediate ? 'x' : op == op_ldy_immediate ? 'y' : 0;
}

// The address made by two immediate loads of different registers from p on
// (a, then x or y, or x then y hold the low byte first), or -1.
int32_t immediate_address(uint32_t p, uint16_t& from)
{
    char first = immediate_register(memory[p]);
    if (!first)
        return -1;
    uint32_t q = p + 2;
    if (!in_program(q) || trace_class[q] != tc_opcode)
        return -1;
    char second = immediate_register(memory[q]);
    if (!second || second == first)
        return -1;
    uint8_t a = first == 'a' ? memory[p + 1] : memory[q + 1];
    uint8_t other = first == 'a' ? memory[q + 1] : memory[p + 1];
    uint8_t low = a;
    uint8_t high = other;
    if (first != 'a' && second != 'a') { // x and y: x holds the low byte
        low = first == 'x' ? memory[p + 1] : memory[q + 1];
        high = first == 'x' ? memory[q + 1] : memory[p + 1];
    }
    from = uint16_t(p);
    return int32_t(low | high << 8);
}

// Where "lda #high / pha / lda #low / pha" from p sends the flow: one past the
// pushed address for an RTS, the address itself when a PHP follows for an RTI; or -1.
int32_t pushed_address(uint32_t p)
{
    const uint8_t pattern[] = {op_lda_immediate, 0x48, op_lda_immediate, 0x48}; // lda # / pha
    const uint32_t offsets[] = {0, 2, 3, 5};
    for (int k = 0; k < 4; ++k) {
        uint32_t at = p + offsets[k];
        if (!in_program(at) || trace_class[at] != tc_opcode || memory[at] != pattern[k])
            return -1;
    }
    uint16_t pushed = uint16_t(memory[p + 4] | memory[p + 1] << 8);
    bool for_rti = in_program(p + 6) && trace_class[p + 6] == tc_opcode && memory[p + 6] == 0x08; // php
    return for_rti ? pushed : uint16_t(pushed + 1);
}

// A table of code addresses at a whose address code loads or uses: words that
// point at reached code or at bytes that follow as code. Returns the entries.
uint32_t take_pointer_table(uint32_t a, uint16_t from)
{
    uint32_t k = 0;
    for (; k < max_table_entries; ++k) {
        uint32_t at = a + 2 * k;
        if (k > 0 && separate_label(at, a))
            break;
        if (!claim_bytes(at, 2))
            break;
        uint16_t value = word_at(at);
        bool good = in_program(value) && (trace_class[value] == tc_opcode ||
                                          (trace_class[value] == tc_unknown && !looks_like_text(value) &&
                                           speculate(value, from, how_table)));
        if (!good) {
            release_bytes(at, 2);
            break;
        }
    }
    if (k == 0)
        return 0;
    char text[80];
    std::snprintf(text, sizeof text, "table of %u code addresses, used at $%04x", k, from);
    claimed.push_back({a, a + 2 * k - 1, "w", text});
    return k;
}

// The branch at p counts as always taken for the immediate operand in front
// of it, but reached code writes or reads that operand: the program changes it,
// so the branch may fall through. Follows what lies behind it; true when that
// became code.
bool follow_patched_branch(uint32_t p)
{
    uint8_t op = memory[p];
    const OpcodeEntry& entry = cpu_opcode(op);
    if (entry.mode != AddressMode::relative || entry.flow_end)
        return false;
    int32_t before = instruction_before(p);
    if (before < 0 || cpu_opcode(memory[before]).mode != AddressMode::immediate ||
        !ends_flow(op, memory[before], uint16_t(p)) || !test(data_refs, uint16_t(p - 1)))
        return false;
    uint32_t behind = p + length_of(op);
    return in_program(behind) && trace_class[behind] == tc_unknown &&
           speculate(uint16_t(behind), uint16_t(p), how_branch);
}

// Lines followed from a stretch that looks like text before it is taken as code.
constexpr int max_joining_lines = 4;

// Whether the bytes from a decode, through calls that come back, as a few
// straight lines that call only reached routines and run into reached code:
// text that happens to decode so far is rare enough to take such bytes as code.
bool joins_reached_code(uint32_t a)
{
    speculating = true;
    bool joins = false;
    uint32_t instructions = 0;
    for (int n = 0; n < max_joining_lines && in_program(a); ++n) {
        if (!decode_line_once({uint16_t(a), uint16_t(a), how_unreached, trust_strong}) ||
            !line_inline.empty())
            break;
        instructions += uint32_t(line_insns.size());
        bool calls_reached = true;
        int32_t back = -1;
        for (const Work& next : line_next) {
            if (next.how == how_return)
                back = next.target;
            else if (in_program(next.target) && trace_class[next.target] != tc_opcode)
                calls_reached = false;
        }
        if (!calls_reached)
            break;
        if (line_joined) {
            joins = instructions >= min_unreached_routine;
            break;
        }
        if (back < 0)
            break;
        a = uint32_t(back);
    }
    speculating = false;
    return joins;
}

// One round of search from the reached code; true when it found anything.
bool search_round()
{
    bool found = false;
    for (uint32_t p = next_opcode(prog_load); p < prog_end; p = next_opcode(p + 1))
        note_data_reference(p);
    for (uint32_t p = next_opcode(prog_load); p < prog_end; p = next_opcode(p + 1)) {
        uint8_t op = memory[p];
        if (op == op_rts)
            found |= find_rts_table(p);
        else if (op == op_jmp_indirect)
            found |= find_jump_table(p);
        else if (cpu_opcode(op).mode == AddressMode::absolute_indirect_x && in_program(word_at(p + 1)))
            found |= take_code_table(word_at(p + 1), word_at(p + 1) + 1u, 0, uint16_t(p), how_table) > 0;
        else if (follow_patched_branch(p))
            found = true;
        else if (op == op_jmp_absolute && in_program(p + 3) && trace_class[p + 3] == tc_unknown &&
                 memory[p + 3] == op_jmp_absolute && in_program(word_at(p + 4)))
            found |= speculate(uint16_t(p + 3), uint16_t(p), how_jump_run);
    }
    for (uint32_t p = next_opcode(prog_load); p < prog_end; p = next_opcode(p + 1)) {
        uint16_t from = 0;
        int32_t a = pushed_address(p);
        if (a >= 0) {
            if (in_program(uint32_t(a)) && trace_class[a] == tc_unknown)
                found |= speculate(uint16_t(a), uint16_t(p), how_pushed);
            continue;
        }
        a = immediate_address(p, from);
        if (a < 0 || !in_program(uint32_t(a)) || trace_class[a] != tc_unknown ||
            test(data_refs, uint16_t(a)) || looks_like_text(uint32_t(a)))
            continue;
        if (speculate(uint16_t(a), from, how_address))
            found = true;
        else if (take_pointer_table(uint32_t(a), from) > 0)
            found = true;
    }
    // Runs of JMP instructions to reached code: an entry table nobody jumps into.
    for (uint32_t p = prog_load; p + 5 < prog_end; ++p) {
        const void* jmp = std::memchr(memory + p, op_jmp_absolute, prog_end - 5 - p);
        if (!jmp)
            break;
        p = uint32_t(static_cast<const uint8_t*>(jmp) - memory);
        if (trace_class[p] != tc_unknown || memory[p] != op_jmp_absolute || memory[p + 3] != op_jmp_absolute)
            continue;
        uint16_t first = word_at(p + 1);
        uint16_t second = word_at(p + 4);
        if (in_program(first) && in_program(second) && trace_class[first] == tc_opcode &&
            trace_class[second] == tc_opcode)
            found |= speculate(uint16_t(p), uint16_t(p), how_jump_run);
    }
    // Unreached bytes right behind reached code that ends its flow, or right
    // behind a table the flow uses: a routine nobody calls directly.
    for (uint32_t p = prog_load + 1; p < prog_end; ++p) {
        // Each address here needs a claimed one before it, and must be unclaimed itself.
        if (eight_unknown(p - 1) || eight_claimed(p)) {
            p += 7;
            continue;
        }
        if (trace_class[p] != tc_unknown || test(exact_refs, uint16_t(p)))
            continue;
        int32_t last = -1;
        if (trace_class[p - 1] == tc_data) {
            last = int32_t(p - 1);
        } else if (trace_class[p - 1] == tc_opcode || trace_class[p - 1] == tc_operand) {
            last = instruction_before(p);
            if (last < 0)
                continue;
            int32_t before = instruction_before(uint32_t(last));
            uint16_t prev = before < 0 ? no_opcode : memory[before];
            if (ends_flow(memory[last], prev, uint16_t(last)) != 1)
                continue;
        } else {
            continue;
        }
        if (looks_like_text(p) && !joins_reached_code(p))
            continue;
        found |= speculate(uint16_t(p), uint16_t(last), how_unreached);
    }
    return found;
}

// The inline kind that gives the parameter length of every call of target, or 0.
char inline_kind_of(uint16_t target)
{
    const char kinds[] = {'b', 'w', '0', '-', '+'};
    for (char kind : kinds) {
        bool fits = true;
        bool any = false;
        for (const InlineSite& s : inline_sites) {
            if (s.target != target)
                continue;
            any = true;
            uint32_t p = s.site + 3u;
            uint32_t n = s.length;
            switch (kind) {
            case 'b':
                fits = n == 1;
                break;
            case 'w':
                fits = n == 2;
                break;
            default:
                for (uint32_t k = 0; k < n && fits; ++k) {
                    uint8_t v = memory[p + k];
                    bool ending = kind == '0' ? v == 0 : kind == '-' ? v >= 0x80 : v < 0x80;
                    fits = ending == (k == n - 1);
                }
                break;
            }
            if (!fits)
                break;
        }
        if (any && fits)
            return kind;
    }
    return 0;
}

// Describes an inline kind for the control file.
const char* inline_kind_text(char kind)
{
    switch (kind) {
    case 'b':
        return "one byte";
    case 'w':
        return "one address";
    case '0':
        return "text, zero-terminated";
    case '-':
        return "text, last byte with bit 7 set";
    default:
        return "text, last byte with bit 7 clear";
    }
}

// Subroutines called with inline parameters: the option and, when no kind
// fits every call, the parameters left as data.
void settle_inline_calls()
{
    std::vector<uint16_t> targets;
    for (const InlineSite& s : inline_sites)
        if (std::find(targets.begin(), targets.end(), s.target) == targets.end())
            targets.push_back(s.target);
    std::sort(targets.begin(), targets.end());
    for (uint16_t target : targets) {
        char kind = inline_kind_of(target);
        if (!kind) {
            for (const InlineSite& s : inline_sites) {
                if (s.target != target)
                    continue;
                char text[64];
                std::snprintf(text, sizeof text, "inline parameter of the jsr at $%04x", s.site);
                uint32_t p = s.site + 3u;
                release_bytes(p, s.length);
                claim_bytes(p, s.length);
                claimed.push_back({p, p + s.length - 1, "b$", text});
            }
            continue;
        }
        if (inline_call_count < call_table_size) {
            inline_call_table[inline_call_count++] = {target, kind};
            set(inline_call_map, target);
        }
        char line[32];
        std::snprintf(line, sizeof line, ".s%c$%04x ; ", kind, target);
        option_lines.push_back(std::string(line) + "pulls its return address, after each call: " +
                               inline_kind_text(kind));
    }
}

bool is_pointer_read(uint8_t op)
{
    switch (op) {
    case 0x11:
    case 0x31:
    case 0x51:
    case 0x71:
    case 0x91:
    case 0xB1:
    case 0xD1:
    case 0xF1:
        return true;
    default:
        return false;
    }
}

// Register stored by a zero-page store opcode, or 0.
char stored_register(uint8_t op)
{
    return op == 0x85 ? 'a' : op == 0x86 ? 'x' : op == 0x84 ? 'y' : 0;
}

// True when the opcode changes the register reg.
bool changes_register(uint8_t op, char reg)
{
    const char* m = cpu_opcode(op).mnemonic;
    const char* const changing_a[] = {"lda", "pla", "txa", "tya", "adc", "sbc", "and", "ora", "eor"};
    const char* const changing_x[] = {"ldx", "tax", "tsx", "inx", "dex"};
    const char* const changing_y[] = {"ldy", "tay", "iny", "dey"};
    auto listed = [m](const auto& names) {
        for (const char* name : names)
            if (std::strcmp(m, name) == 0)
                return true;
        return false;
    };
    switch (reg) {
    case 'a':
        return listed(changing_a) || op == 0x0A || op == 0x2A || op == 0x4A || op == 0x6A;
    case 'x':
        return listed(changing_x);
    default:
        return listed(changing_y);
    }
}

// Per opcode, the registers it changes (1 a, 2 x, 4 y) and 8 once looked up; cleared by each trace.
uint8_t register_changes[256];

// The bit of register reg in register_changes.
uint8_t register_bit(char reg)
{
    return reg == 'a' ? 1 : reg == 'x' ? 2 : 4;
}

// The registers op changes, as register_changes holds them.
uint8_t changed_registers(uint8_t op)
{
    if (register_changes[op] == 0) {
        uint8_t bits = 8;
        for (char r : {'a', 'x', 'y'})
            if (changes_register(op, r))
                bits |= register_bit(r);
        register_changes[op] = bits;
    }
    return register_changes[op];
}

// Subroutines that store an address from two registers into a zero-page
// pointer in their first instructions and read through it.
void find_register_calls()
{
    // The called routines in address order, each once.
    AddressBitmap called;
    fill(called, 0);
    for (uint32_t p = next_opcode(prog_load); p < prog_end; p = next_opcode(p + 1))
        if (memory[p] == op_jsr && in_program(word_at(p + 1)) && trace_class[word_at(p + 1)] == tc_opcode &&
            !test(inline_call_map, word_at(p + 1)))
            set(called, word_at(p + 1));
    std::vector<uint16_t> targets;
    for (uint32_t w = 0; w < 4096; ++w)
        for (unsigned bits = called.words[w]; bits; bits &= bits - 1)
            targets.push_back(uint16_t(w << 4 | uint32_t(__builtin_ctz(bits))));
    for (uint16_t target : targets) {
        char low_reg = 0;
        char high_reg = 0;
        int32_t pointer = -1;
        uint8_t changed = 0;
        uint32_t p = target;
        for (int n = 0; n < 8 && in_program(p) && trace_class[p] == tc_opcode; ++n) {
            uint8_t op = memory[p];
            char reg = stored_register(op);
            if (reg && !(changed & register_bit(reg))) {
                uint8_t z = memory[p + 1];
                if (pointer < 0) {
                    pointer = z;
                    low_reg = reg;
                } else if (z == uint8_t(pointer + 1) && reg != low_reg) {
                    high_reg = reg;
                    break;
                } else if (z == uint8_t(pointer - 1) && reg != low_reg) {
                    high_reg = low_reg;
                    low_reg = reg;
                    pointer = z;
                    break;
                }
            }
            const OpcodeEntry& entry = cpu_opcode(op);
            if (is_relative_branch(entry) || op == op_jsr || (entry.flow_end && op != op_rti))
                break;
            changed |= changed_registers(op);
            p += length_of(op);
        }
        if (!high_reg)
            continue;
        bool reads = false;
        uint32_t q = target;
        for (int n = 0; n < 64 && in_program(q) && !reads; ++n) {
            while (in_program(q) && trace_class[q] != tc_opcode)
                ++q;
            if (!in_program(q))
                break;
            reads = is_pointer_read(memory[q]) && memory[q + 1] == pointer;
            q += length_of(memory[q]);
        }
        if (!reads || reg_call_count >= call_table_size)
            continue;
        reg_call_table[reg_call_count++] = {target, low_reg, high_reg};
        set(reg_call_map, target);
        char line[96];
        std::snprintf(line, sizeof line,
                      ".%c%c$%04x ; takes an address in %c (low) and %c (high), reads through $%02x", low_reg,
                      high_reg, target, low_reg, high_reg, uint32_t(pointer));
        option_lines.push_back(line);
    }
}

// The register that a store to an absolute or zero-page address at p stores, or 0.
char vector_store_register(uint8_t op)
{
    return op == 0x8D ? 'a' : op == 0x8E ? 'x' : op == 0x8C ? 'y' : stored_register(op);
}

// The address the store at p writes.
uint16_t store_address(uint32_t p)
{
    return length_of(memory[p]) == 3 ? word_at(p + 1) : memory[p + 1];
}

// The byte the store at p writes when an immediate load shortly before it in
// the same straight line gave it, else -1.
int32_t stored_immediate(uint32_t p)
{
    char reg = vector_store_register(memory[p]);
    int32_t q = int32_t(p);
    for (int k = 0; k < vector_store_window; ++k) {
        q = instruction_before(uint32_t(q));
        if (q < 0)
            return -1;
        uint8_t op = memory[q];
        if (immediate_register(op) == reg)
            return memory[q + 1];
        if (changes_register(op, reg) || cpu_opcode(op).flow_end || is_relative_branch(cpu_opcode(op)))
            return -1;
    }
    return -1;
}

// The store of the vector's other byte near the store at p (high when p
// stores the low byte), or -1.
int32_t partner_store(uint32_t p, uint16_t other)
{
    int32_t q = int32_t(p);
    for (int k = 0; k < vector_store_window && q >= 0; ++k) {
        q = instruction_before(uint32_t(q));
        if (q >= 0 && vector_store_register(memory[q]) && store_address(uint32_t(q)) == other)
            return q;
    }
    uint32_t r = p;
    for (int k = 0; k < vector_store_window; ++k) {
        r = next_opcode(r + 1);
        if (r >= prog_end)
            break;
        if (vector_store_register(memory[r]) && store_address(r) == other)
            return int32_t(r);
    }
    return -1;
}

// Addresses that the reached code stores into the platform's software vectors
// (lda #<irq / sta $0314 / lda #>irq / sta $0315, in any order and with any
// registers) are code; true when one was followed.
bool follow_vector_stores()
{
    if (code_vectors.empty())
        return false;
    bool found = false;
    for (uint32_t p = next_opcode(prog_load); p < prog_end; p = next_opcode(p + 1)) {
        if (!vector_store_register(memory[p]))
            continue;
        uint16_t v = store_address(p);
        if (std::find(code_vectors.begin(), code_vectors.end(), v) == code_vectors.end())
            continue;
        int32_t high_store = partner_store(p, uint16_t(v + 1));
        if (high_store < 0)
            continue;
        int32_t low = stored_immediate(p);
        int32_t high = stored_immediate(uint32_t(high_store));
        if (low < 0 || high < 0)
            continue;
        uint16_t target = uint16_t(low | high << 8);
        if (!in_program(target) || trace_class[target] != tc_unknown)
            continue;
        strong_work.push_back({target, uint16_t(p), how_stored, trust_strong});
        run_work();
        found |= trace_class[target] == tc_opcode;
    }
    return found;
}

// The comment of a code range that begins at a.
std::string code_comment(uint32_t a)
{
    char text[96];
    uint16_t from = reach_from[a];
    switch (reach_how[a]) {
    case how_start:
        return "start address";
    case how_nmi:
        return "nmi vector";
    case how_reset:
        return "reset vector";
    case how_irq:
        return "irq vector";
    case how_container:
        return "entry point given by the container";
    case how_call:
    case how_jump:
    case how_branch:
    case how_return:
        std::snprintf(text, sizeof text, "reached from $%04x", from);
        return text;
    case how_jump_run:
        if (from == a)
            return "a run of jmp instructions to reached code";
        std::snprintf(text, sizeof text, "jmp behind the jmp at $%04x", from);
        return text;
    case how_table:
    case how_rts_table:
        std::snprintf(text, sizeof text, "entry of the jump table used at $%04x", from);
        return text;
    case how_vector:
        std::snprintf(text, sizeof text, "address in the vector at $%04x", from);
        return text;
    case how_address:
        std::snprintf(text, sizeof text, "address loaded at $%04x", from);
        return text;
    case how_pushed:
        std::snprintf(text, sizeof text, "address pushed at $%04x", from);
        return text;
    case how_unreached:
        std::snprintf(text, sizeof text, "not reached, decodes as a routine after $%04x", from);
        return text;
    case how_entry:
        if (const char* why = known_entry_reason(uint16_t(a)))
            return why;
        return "entry point of the platform";
    case how_stored:
        std::snprintf(text, sizeof text, "address stored into the vector at $%04x, at $%04x",
                      uint32_t(store_address(from)), from);
        return text;
    default:
        return "code";
    }
}

bool is_code_class(uint8_t c)
{
    return c == tc_opcode || c == tc_operand || c == tc_inline;
}

void add_range(uint32_t start, const char* keyword, std::string comment)
{
    RangeEntry& entry = range_table[range_count];
    if (range_count > 0)
        range_table[range_count - 1].end = uint16_t(start - 1);
    entry.start = uint16_t(start);
    entry.end = uint16_t(start);
    entry.line = 0;
    std::memset(entry.keyword, 0, sizeof entry.keyword);
    set_range_keyword(entry, keyword);
    range_comments.push_back(std::move(comment));
    ++range_count;
}

// Notes in flow_entries every reached instruction that something enters.
void find_flow_entries()
{
    fill(flow_entries, 0);
    for (uint32_t p = next_opcode(prog_load); p < prog_end; p = next_opcode(p + 1)) {
        if (reach_how[p] != how_none && reach_how[p] != how_return)
            set(flow_entries, uint16_t(p));
        uint8_t op = memory[p];
        const OpcodeEntry& entry = cpu_opcode(op);
        uint32_t target = prog_end;
        if (op == op_jsr || op == op_jmp_absolute)
            target = word_at(p + 1);
        else if (is_relative_branch(entry))
            target = uint32_t(int32_t(p + 1 + entry.operand_bytes) + int8_t(memory[p + entry.operand_bytes]));
        if (in_program(target) && trace_class[target] == tc_opcode)
            set(flow_entries, uint16_t(target));
    }
}

// Cuts the classified program into range_table records, the "end" record counted.
void build_trace_ranges()
{
    range_count = 0;
    range_comments.clear();
    std::sort(claimed.begin(), claimed.end(),
              [](const DataPiece& x, const DataPiece& y) { return x.start < y.start; });
    size_t next_claim = 0;
    std::vector<DataPiece> pieces;
    prepare_classify();
    uint32_t a = prog_load;
    bool in_code = false;
    while (a < prog_end) {
        if (is_code_class(trace_class[a])) {
            if (!in_code)
                add_range(a, "c", code_comment(a));
            in_code = true;
            ++a;
            while (eight_code(a))
                a += 8;
            continue;
        }
        in_code = false;
        while (next_claim < claimed.size() && claimed[next_claim].end < a)
            ++next_claim;
        if (next_claim < claimed.size() && claimed[next_claim].start == a) {
            const DataPiece& piece = claimed[next_claim++];
            add_range(a, piece.keyword, piece.comment);
            a = piece.end + 1;
            continue;
        }
        uint32_t last = a;
        while (last + 1 < prog_end && trace_class[last + 1] == tc_unknown)
            last += eight_unknown(last + 1) ? 8 : 1;
        pieces.clear();
        classify_gap(a, last, pieces);
        for (DataPiece& piece : pieces)
            add_range(piece.start, piece.keyword, std::move(piece.comment));
        a = last + 1;
    }
    add_range(prog_end, "end", "end of the program");
    range_table[range_count - 1].end = uint16_t(prog_end);
    fill(code_map, 0);
    for (uint32_t x = prog_load; x < prog_end; ++x) {
        if (eight_unknown(x))
            x += 7;
        else if (is_code_class(trace_class[x]))
            set(code_map, uint16_t(x));
    }
}

} // namespace

void reset_flow_trace()
{
    // Clearing untouched tables would only make the system hand out their pages.
    if (tables_used) {
        std::memset(trace_class, 0, sizeof trace_class);
        std::memset(reach_from, 0, sizeof reach_from);
        std::memset(reach_how, 0, sizeof reach_how);
        fill(return_checked, 0);
        fill(return_readers, 0);
        std::memset(data_ref_from, 0, sizeof data_ref_from);
        fill(data_refs, 0);
        fill(dead_ends, 0);
        fill(exact_refs, 0);
        fill(flow_entries, 0);
        fill(opcode_starts, 0);
    }
    tables_used = false;
    std::memset(register_changes, 0, sizeof register_changes);
    strong_work.clear();
    weak_work.clear();
    inline_sites.clear();
    overlaps.clear();
    claimed.clear();
    range_comments.clear();
    option_lines.clear();
    speculating = false;
}

int trace_flow(uint16_t load, uint32_t end, uint16_t start)
{
    reset_flow_trace();
    tables_used = true;
    prog_load = load;
    prog_end = end;
    int result = 0;
    if (start < load || start >= end) {
        std::fprintf(stderr, "         Error, sys address out of range\n");
        result = -1;
    } else {
        strong_work.push_back({start, start, how_start, trust_root});
    }
    if (load <= 0xFFFA && end == 0x10000) {
        const How hows[3] = {how_nmi, how_reset, how_irq};
        for (int k = 0; k < 3; ++k) {
            uint16_t v = word_at(0xFFFAu + 2u * k);
            if (in_program(v) && v < 0xFFFA)
                strong_work.push_back({v, uint16_t(0xFFFA + 2 * k), hows[k], trust_root});
        }
        for (uint32_t a = 0xFFFA; a <= 0xFFFF; ++a)
            put_class(a, tc_data);
        claimed.push_back({0xFFFA, 0xFFFF, "w", "6502 vectors: nmi, reset, irq"});
    }
    // What the platform knows to be data (the BASIC start lines, a cartridge
    // header) is data of its type; the entry points it names are code.
    for (const KnownData& k : known_data) {
        if (k.start < load || k.end >= end)
            continue;
        for (uint32_t a = k.start; a <= k.end; ++a)
            put_class(a, tc_data);
        claimed.push_back({k.start, k.end, k.keyword, k.why});
    }
    for (const KnownEntry& e : known_entries)
        if (in_program(e.address) && e.address != start)
            strong_work.push_back({e.address, e.address, how_entry, trust_root});
    // After the vectors, which name their own targets: the container's entry points.
    for (uint16_t entry : settings.entry_points)
        if (in_program(entry) && entry != start)
            strong_work.push_back({entry, entry, how_container, trust_root});
    // The work list is taken from its back: the start address first.
    std::reverse(strong_work.begin(), strong_work.end());
    run_work();
    for (int round = 0; round < max_rounds; ++round) {
        bool found = search_round();
        found |= follow_vector_stores();
        if (!found)
            break;
    }
    settle_inline_calls();
    find_register_calls();
    find_flow_entries();
    build_trace_ranges();
    for (const Overlap& o : overlaps)
        std::fprintf(stderr, "         Overlap, instruction at $%04x inside the one at $%04x\n", o.at,
                     o.inside);
    return result;
}

const std::vector<std::string>& trace_range_comments()
{
    return range_comments;
}

const std::vector<std::string>& trace_option_lines()
{
    return option_lines;
}
