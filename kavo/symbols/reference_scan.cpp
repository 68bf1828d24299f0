// The reference scan: two walks over the ranges that mark every referenced
// address in label_map and the immediate loads that build an address.
#include "kavo/symbols/reference_scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kavo/model/call_tables.h"
#include "kavo/model/cpu.h"
#include "kavo/model/hex_text.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"

namespace {

// The last address a walk may visit; walks never wrap to $0000.
constexpr uint32_t last_address = 0xFFFF;

uint8_t byte_at(uint32_t a)
{
    return memory[uint16_t(a)];
}

// The little-endian word at a; the high byte wraps to $0000 behind $FFFF.
uint16_t word_at(uint32_t a)
{
    return uint16_t(byte_at(a) | byte_at(a + 1) << 8);
}

// The tracker of a register letter in either case, or null for anything else.
const LoadTracker* tracker_of(const LoadTracker trackers[3], char reg)
{
    switch (std::tolower(static_cast<unsigned char>(reg))) {
    case 'a':
        return &trackers[tracker_a];
    case 'x':
        return &trackers[tracker_x];
    case 'y':
        return &trackers[tracker_y];
    default:
        return nullptr;
    }
}

// One address half of the two-register form: false when the character names no half.
bool register_half(const LoadTracker trackers[3], char reg, AddressBitmap& half_map, uint8_t& value,
                   uint16_t& single_load)
{
    if (reg == '0') {
        value = 0;
        return true;
    }
    if (reg != 'a' && reg != 'x' && reg != 'y')
        return false;
    const LoadTracker* t = tracker_of(trackers, reg);
    value = t->value;
    set(half_map, t->last);
    single_load = t->last;
    return true;
}

// The progress lines of a walk, one "$%04x-$%04x\r" a range, made by hand and
// gathered here so that standard output gets them in large writes.
constexpr size_t progress_line_length = 12;
char progress_text[progress_line_length * 4096];
size_t progress_length = 0;

// Where the range progress lines go: standard output, but standard error with
// -p, where standard output holds the source and the equates.
FILE* progress_stream()
{
    return settings.console_output ? stderr : stdout;
}

// Writes out the gathered progress lines.
[[gnu::noinline]] void flush_progress()
{
    std::fwrite(progress_text, 1, progress_length, progress_stream());
    progress_length = 0;
}

// Adds the range's progress line.
[[gnu::always_inline]] inline void print_progress(const RangeEntry& range)
{
    if (progress_length + progress_line_length > sizeof progress_text)
        flush_progress();
    // Made in a local array and copied whole: stores into the shared text
    // would make every table read again after each character.
    char text[progress_line_length];
    text[0] = '$';
    put_hex_word(text + 1, range.start);
    text[5] = '-';
    text[6] = '$';
    put_hex_word(text + 7, range.end);
    text[11] = '\r';
    std::memcpy(progress_text + progress_length, text, progress_line_length);
    progress_length += progress_line_length;
}

// What the first walk does with an opcode.
enum class ScanStep : uint8_t {
    none,       // no operand, or an opcode the processor does not decode
    load_a,     // LDA, LDX, LDY immediate: a load the trackers follow
    load_x,     //
    load_y,     //
    immediate,  // any other immediate operand: no address, no register step
    bit,        // BIT: its operand is marked by the second walk
    branch,     // a relative branch
    bit_branch, // a 65C02 bit branch: zero-page address, then the offset
    jsr,        // JSR absolute
    jmp,        // JMP absolute
    address,    // any other operand: an address to mark
};

// The step and the length of every opcode of one processor, worked out once.
struct ScanTable {
    ScanStep steps[256];
    uint8_t lengths[256]; // the bytes the walk passes: 1 for an opcode not decoded
    const OpcodeEntry* opcodes = nullptr;
};

ScanTable scan_table;

// The step of one opcode, as the first walk tells its cases apart.
ScanStep scan_step(uint8_t op, const OpcodeEntry& entry)
{
    if (!entry.legal || entry.operand_bytes == 0)
        return ScanStep::none;
    if (entry.operand_format[0] == '#') {
        if (op == op_lda_immediate)
            return ScanStep::load_a;
        if (op == op_ldx_immediate)
            return ScanStep::load_x;
        if (op == op_ldy_immediate)
            return ScanStep::load_y;
        return ScanStep::immediate;
    }
    if (op == op_bit_zero_page || op == op_bit_absolute)
        return ScanStep::bit;
    if (entry.mode == AddressMode::relative)
        return ScanStep::branch;
    if (entry.mode == AddressMode::zero_page_relative)
        return ScanStep::bit_branch;
    if (op == op_jsr)
        return ScanStep::jsr;
    if (op == op_jmp_absolute)
        return ScanStep::jmp;
    return ScanStep::address;
}

// The table of the processor in force, built again when the processor changed.
const ScanTable& current_scan_table()
{
    if (scan_table.opcodes != cpu_selection.opcodes) {
        for (int op = 0; op < 256; ++op) {
            const OpcodeEntry& entry = cpu_selection.opcodes[op];
            scan_table.steps[op] = scan_step(uint8_t(op), entry);
            scan_table.lengths[op] = uint8_t(1 + (entry.legal ? entry.operand_bytes : 0));
        }
        scan_table.opcodes = cpu_selection.opcodes;
    }
    return scan_table;
}

// The BIT instructions the first walk met, in the order the second walk
// would meet them, so that the second walk need not go over the code again;
// bit_list_complete is false once the list is full or a walk has stepped over
// inline data, which the second walk does not do.
constexpr uint32_t bit_list_size = 16384;
uint16_t bit_list[bit_list_size];
uint32_t bit_list_count;
bool bit_list_complete;

// Notes a BIT instruction at pc for the second walk.
void note_bit_instruction(uint32_t pc)
{
    if (bit_list_count == bit_list_size) {
        bit_list_complete = false;
        return;
    }
    bit_list[bit_list_count++] = uint16_t(pc);
}

// The second walk's work on one BIT instruction at pc: its operand becomes a
// label unless the byte after the opcode is a label itself.
void mark_bit_operand(uint32_t pc)
{
    if (test(label_map, uint16_t(pc + 1)))
        return;
    if (byte_at(pc) == op_bit_zero_page)
        set(label_map, byte_at(pc + 1));
    else
        set(label_map, word_at(pc + 1));
}

// True when the instruction at a is an immediate load (lda, ldx, ldy #).
bool is_immediate_load(uint16_t a)
{
    uint8_t op = memory[a];
    return op == 0xA9 || op == 0xA2 || op == 0xA0;
}

} // namespace

void scan_references()
{
    bit_list_count = 0;
    bit_list_complete = true;
    for (uint32_t i = 0; i < range_count; ++i) {
        const RangeEntry& range = range_table[i];
        print_progress(range);
        RangeKind kind = range_kind(range.type);
        if (kind == RangeKind::code)
            scan_code_range(range.start, range.end);
        else if (kind == RangeKind::words)
            scan_address_table(range.start, range.end, range.type);
    }
    flush_progress();
    std::fputc('\n', progress_stream());

    if (bit_list_complete) {
        // The same BIT instructions in the same order as the walk below would take them.
        for (uint32_t i = 0; i < range_count; ++i)
            print_progress(range_table[i]);
        for (uint32_t i = 0; i < bit_list_count; ++i)
            mark_bit_operand(bit_list[i]);
    } else {
        for (uint32_t i = 0; i < range_count; ++i) {
            const RangeEntry& range = range_table[i];
            print_progress(range);
            if (range_kind(range.type) == RangeKind::code)
                scan_bit_operands(range.start, range.end);
        }
    }
    flush_progress();
    std::fputc('\n', progress_stream());
    std::fflush(progress_stream());
}

void scan_code_range(uint16_t start, uint16_t end)
{
    const ScanTable& table = current_scan_table();
    // Without register-address subroutines no load is followed to a call.
    bool register_calls = reg_call_count != 0;
    LoadTracker trackers[3] = {};
    uint32_t pc = start;
    while (pc <= end) {
        uint8_t op = byte_at(pc);
        ScanStep step = table.steps[op];
        uint32_t next = pc + table.lengths[op];
        if (step == ScanStep::none) {
            pc = next;
            continue;
        }

        uint8_t v = byte_at(pc + 1);
        uint16_t w = word_at(pc + 1);
        uint16_t call_target = uint16_t(next);
        bool call_pending = register_calls && test(reg_call_map, uint16_t(next)) != 0;

        bool register_step = true;
        switch (step) {
        case ScanStep::load_a:
        case ScanStep::load_x:
        case ScanStep::load_y: {
            LoadTracker& t = trackers[step == ScanStep::load_a   ? tracker_a
                                      : step == ScanStep::load_x ? tracker_x
                                                                 : tracker_y];
            t.previous = t.last;
            t.last = uint16_t(pc);
            t.value = v;
            break;
        }
        case ScanStep::immediate:
            register_step = false;
            break;
        case ScanStep::bit:
            note_bit_instruction(pc);
            register_step = false;
            break;
        case ScanStep::branch:
        case ScanStep::bit_branch: {
            // The 65C02's bit branches carry a zero-page address before the offset.
            uint8_t offset = v;
            if (step == ScanStep::bit_branch) {
                set(label_map, v);
                offset = byte_at(pc + 2);
            }
            uint16_t target = uint16_t(next + uint32_t(int32_t(int8_t(offset))));
            if (register_calls && test(reg_call_map, target)) {
                call_target = target;
                call_pending = true;
            }
            set(label_map, target);
            break;
        }
        case ScanStep::jsr:
        case ScanStep::jmp:
            if (register_calls && test(reg_call_map, w)) {
                call_target = w;
                call_pending = true;
            }
            set(label_map, w);
            // An inline parameter behind $FFFF would wrap, so none is read
            // there; the call still takes no register step.
            if (step == ScanStep::jsr && test(inline_call_map, w)) {
                if (next <= last_address) {
                    uint32_t skipped = inline_data_length(uint16_t(next), w);
                    next += skipped;
                    if (skipped != 0)
                        bit_list_complete = false; // the second walk goes over the inline data
                }
                register_step = false;
            }
            break;
        case ScanStep::address:
            set(label_map, table.lengths[op] == 2 ? uint16_t(v) : w);
            break;
        case ScanStep::none:
            break;
        }

        if (register_step && call_pending)
            mark_register_address(trackers, call_target);
        pc = next;
    }
}

void mark_register_address(const LoadTracker trackers[3], uint16_t subroutine)
{
    const RegCallEntry* call = find_reg_call(subroutine);
    if (!call)
        return;

    char first = call->first_register;
    char second = call->second_register;
    const LoadTracker* same = tracker_of(trackers, first);
    if (same && first != second && same == tracker_of(trackers, second)) {
        uint16_t earlier = same->previous;
        uint16_t later = same->last;
        uint16_t value;
        if (std::islower(static_cast<unsigned char>(first))) {
            value = byte_at(uint32_t(earlier) + 1);
            set(imm_low_map, earlier);
        } else {
            value = uint16_t(byte_at(uint32_t(earlier) + 1) << 8);
            set(imm_high_map, earlier);
        }
        if (std::islower(static_cast<unsigned char>(second))) {
            value = uint16_t(value + same->value);
            set(imm_low_map, later);
        } else {
            value = uint16_t(value + (same->value << 8));
            set(imm_high_map, later);
        }
        set(label_map, value);
        return;
    }

    uint8_t low = 0;
    uint8_t high = 0;
    uint16_t single_load = 0;
    if (!register_half(trackers, first, imm_low_map, low, single_load))
        return;
    if (!register_half(trackers, second, imm_high_map, high, single_load))
        return;
    if (first == '0' || second == '0')
        set(imm_single_map, single_load);
    set(label_map, uint16_t(low | high << 8));
}

uint32_t inline_data_length(uint16_t p, uint16_t subroutine)
{
    const InlineCallEntry* call = find_inline_call(subroutine);
    if (!call)
        return 0;

    // Counts the run from p on plus the byte that ends it; a run without an
    // end stops at $FFFF.
    auto run_length = [p](auto in_run) {
        uint32_t a = p;
        while (a <= last_address && in_run(memory[a]))
            ++a;
        if (a <= last_address)
            ++a;
        return a - p;
    };

    switch (call->inline_kind) {
    case '+':
        return run_length([](uint8_t b) { return (b & 0x80) != 0; });
    case '-':
        return run_length([](uint8_t b) { return (b & 0x80) == 0; });
    case '0':
        return run_length([](uint8_t b) { return b != 0; });
    case 'b':
        return 1;
    case 'w':
        set(label_map, word_at(p));
        return 2;
    default:
        return 0;
    }
}

void scan_address_table(uint16_t start, uint16_t end, RangeType type)
{
    // A range that ends before its start (behind a "skip") holds nothing.
    if (end < start)
        return;

    switch (type) {
    case type_w:
    case type_w_minus: {
        uint16_t plus = type == type_w_minus ? 1 : 0;
        for (uint32_t a = start; a <= end; a += 2)
            set(label_map, uint16_t(word_at(a) + plus));
        break;
    }
    case type_lo_hi:
    case type_hi_lo:
    case type_lo_hi_minus:
    case type_hi_lo_minus: {
        // 32-bit count, so a table over the whole image has its halves too.
        uint32_t half = (uint32_t(end) - start + 1) / 2;
        uint32_t mid = start + half;
        bool low_first = type == type_lo_hi || type == type_lo_hi_minus;
        uint16_t plus = type == type_lo_hi_minus || type == type_hi_lo_minus ? 1 : 0;
        for (uint32_t k = 0; start + k < mid; ++k) {
            uint8_t first = byte_at(start + k);
            uint8_t second = byte_at(mid + k);
            uint16_t value = low_first ? uint16_t(first | second << 8) : uint16_t(first << 8 | second);
            set(label_map, uint16_t(value + plus));
        }
        break;
    }
    case type_bw:
    case type_wb:
    case type_bw_minus:
    case type_w_minus_b: {
        uint32_t offset = type == type_bw || type == type_bw_minus ? 1 : 0;
        uint16_t plus = type == type_bw_minus || type == type_w_minus_b ? 1 : 0;
        for (uint32_t a = start; a <= end; a += 3)
            set(label_map, uint16_t(word_at(a + offset) + plus));
        break;
    }
    default:
        break;
    }
}

void scan_bit_operands(uint16_t start, uint16_t end)
{
    const ScanTable& table = current_scan_table();
    uint32_t pc = start;
    while (pc <= end) {
        if (table.steps[byte_at(pc)] == ScanStep::bit)
            mark_bit_operand(pc);
        pc += table.lengths[byte_at(pc)];
    }
}

void mark_address_pairs()
{
    for (uint32_t i = 0; i < address_pair_count; ++i) {
        AddressPairEntry& pair = address_pair_table[i];
        bool taken = false;
        for (uint16_t load : {pair.low_load, pair.high_load})
            taken = taken || test(imm_low_map, load) || test(imm_high_map, load) || test(imm_single_map, load);
        if (taken || !is_immediate_load(pair.low_load) || !is_immediate_load(pair.high_load))
            continue;
        set(imm_low_map, pair.low_load);
        set(imm_high_map, pair.high_load);
        set(label_map, pair_address(pair));
        pair.named = true;
    }
}
