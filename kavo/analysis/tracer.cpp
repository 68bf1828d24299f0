// The two code tracers behind "-c" and "-d".
#include "kavo/analysis/tracer.h"

#include <algorithm>
#include <cstdio>

#include "kavo/model/cpu.h"
#include "kavo/model/tables.h"

namespace {

// One past the last address; walks stop before it and never wrap to $0000.
constexpr uint32_t address_space_end = 0x10000;

// First address after the most recent flow-ending instruction traced by "-c";
// 32 bits wide, since it may lie past $FFFF when a program ends at the top.
uint32_t run_start;

// After each run, "-c" turns everything from run_start up to where the run
// stopped into data. That span only grows while run_start stays, so each
// address is cleared once: cleared_end is where the clearing has got to
// since run_start last moved, and rearmed lists the addresses in
// run_start..cleared_end-1 that instructions traced since the last clearing
// have marked as code again (branch, JMP and JSR targets, wrapped operands).
uint32_t cleared_end;
constexpr int rearmed_size = 4004;
uint16_t rearmed[rearmed_size];
int rearmed_count;

// Starts a new span at run_start: nothing of it is cleared yet.
void restart_span()
{
    cleared_end = run_start;
    rearmed_count = 0;
}

// Notes that an instruction has marked a as code, in case a lies in the cleared span.
void note_marked(uint16_t a)
{
    if (a < run_start || a >= cleared_end)
        return;
    if (rearmed_count == rearmed_size) {
        // Too many to keep: clear the whole span again next time.
        restart_span();
        return;
    }
    rearmed[rearmed_count++] = a;
}

// Clears run_start..last (and below limit) as the end of a run: what was
// cleared before only where it has been marked again, the rest once.
void clear_span(uint32_t last, uint32_t limit)
{
    uint32_t end = std::min(last + 1, limit);
    for (int i = 0; i < rearmed_count; ++i)
        if (rearmed[i] < end)
            clear_if_set(code_map, rearmed[i]);
    rearmed_count = 0;
    clear_range(code_map, std::max(run_start, cleared_end), end);
    cleared_end = std::max(cleared_end, end);
}

// Reports a start address that lies outside what the tracer accepts.
void refuse_start()
{
    std::fprintf(stderr, "         Error, sys address out of range\n");
}

// How an instruction's operand names an address that the tracers mark as code.
enum class TraceTarget : uint8_t {
    none,
    branch,     // a relative branch: the offset from the next instruction
    bit_branch, // a 65C02 bit branch: the offset in the second operand byte
    absolute,   // JMP absolute, JSR: the operand itself
};

// What the tracers need of one opcode.
struct TraceRow {
    uint8_t length;     // the instruction's bytes; 0 for an opcode the processor does not decode
    TraceTarget target; // the address mark_instruction marks as code besides the bytes
    bool notes_target;  // the operand value is such an address, for the cleared span
    bool may_end_flow;  // flow-ending, or a branch that an instruction before it makes always taken
};

// The rows of all opcodes of one processor, worked out once.
struct TraceTable {
    TraceRow rows[256];
    const OpcodeEntry* opcodes = nullptr;
};

TraceTable trace_table;

// The rows of the processor in force, built again when the processor changed.
const TraceRow* trace_rows()
{
    if (trace_table.opcodes == cpu_selection.opcodes)
        return trace_table.rows;
    for (int code = 0; code < 256; ++code) {
        uint8_t op = uint8_t(code);
        const OpcodeEntry& entry = cpu_selection.opcodes[code];
        TraceRow row{};
        if (entry.legal) {
            row.length = uint8_t(entry.operand_bytes + 1);
            if (entry.operand_bytes == 1 && entry.mode == AddressMode::relative)
                row.target = TraceTarget::branch;
            else if (entry.operand_bytes == 2 && entry.mode == AddressMode::zero_page_relative)
                row.target = TraceTarget::bit_branch;
            else if (entry.operand_bytes == 2 && (op == op_jmp_absolute || op == op_jsr))
                row.target = TraceTarget::absolute;
            row.notes_target = entry.mode == AddressMode::relative ||
                               entry.mode == AddressMode::zero_page_relative || op == op_jmp_absolute ||
                               op == op_jsr;
            row.may_end_flow = entry.flow_end || is_branch(op);
        }
        trace_table.rows[code] = row;
    }
    trace_table.opcodes = cpu_selection.opcodes;
    return trace_table.rows;
}

// Marks the legal instruction at pos, its operand bytes and its branch, JMP or
// JSR target as code; returns the operand value that the history keeps.
uint16_t mark_instruction(uint16_t pos, const TraceRow& row)
{
    uint16_t next = uint16_t(pos + 1);
    uint16_t operand = 0;
    if (row.length == 2) {
        operand = memory[next];
        if (row.target == TraceTarget::branch) {
            operand = uint16_t(pos + 2 + int8_t(memory[next]));
            set(code_map, operand);
        }
    } else if (row.length == 3) {
        uint16_t last = uint16_t(pos + 2);
        operand = uint16_t(memory[next] | memory[last] << 8);
        if (row.target == TraceTarget::bit_branch) {
            operand = uint16_t(pos + 3 + int8_t(memory[last]));
            set(code_map, operand);
        } else if (row.target == TraceTarget::absolute) {
            set(code_map, operand);
        }
    }
    set_span(code_map, pos, row.length);
    return operand;
}

// One "-d" sweep over first..limit-1: every legal instruction met becomes code.
void sweep_assume_data(uint32_t first, uint32_t limit)
{
    const TraceRow* rows = trace_rows();
    uint32_t pos = first;
    while (pos < limit) {
        const TraceRow& row = rows[memory[pos]];
        if (row.length == 0) {
            ++pos;
            continue;
        }
        mark_instruction(uint16_t(pos), row);
        pos += row.length;
    }
}

// True for a byte at which "-c" does not resume tracing: an illegal opcode or BRK.
bool is_gap_byte(const TraceRow* rows, uint8_t op)
{
    return op == 0x00 || rows[op].length == 0;
}

// One "-c" sweep over first..limit-1: traces runs and turns what follows the
// last flow-ending instruction of each run into data, below clear_end only.
void sweep_assume_code(uint32_t first, uint32_t limit, uint32_t clear_end)
{
    restart_span();
    const TraceRow* rows = trace_rows();
    uint16_t previous = 0xFFFF; // the opcode traced last in this sweep; none yet
    uint32_t pos = first;
    while (pos < limit) {
        while (pos < limit && is_code(code_map, uint16_t(pos))) {
            uint8_t op = memory[pos];
            const TraceRow& row = rows[op];
            if (row.length == 0) {
                clear_if_set(code_map, uint16_t(pos));
                break;
            }
            uint16_t operand = mark_instruction(uint16_t(pos), row);
            uint32_t length = row.length;
            // The instruction's own bytes lie behind the cleared span unless they wrap to $0000.
            if (pos + length > address_space_end)
                for (uint32_t k = 0; k < length; ++k)
                    note_marked(uint16_t(pos + k));
            if (row.notes_target)
                note_marked(operand);
            // Only a flow-ending opcode or a branch can end the flow; most are neither.
            if (row.may_end_flow && ends_flow(op, previous, uint16_t(pos))) {
                run_start = pos + length;
                restart_span();
            }
            previous = op;
            pos += length;
        }
        clear_span(pos, clear_end);
        ++pos;
        while (pos < limit && is_not_code(code_map, uint16_t(pos)))
            ++pos;
        while (pos < limit && is_gap_byte(rows, memory[pos])) {
            clear_if_set(code_map, uint16_t(pos));
            ++pos;
        }
    }
}

} // namespace

int trace_assume_data(uint16_t load, uint32_t end, uint16_t start)
{
    if (start < load || start > end) {
        refuse_start();
        return -1;
    }
    sweep_assume_data(start, end);
    if (start != load)
        sweep_assume_data(load, start);
    return 0;
}

int trace_assume_code(uint16_t load, uint32_t end, uint16_t start)
{
    if (start < load) {
        refuse_start();
        return -1;
    }
    run_start = start;
    sweep_assume_code(start, end, address_space_end);
    // The first sweep has traced from the start address on, so the second
    // never turns the start address or what follows it into data.
    if (start != load)
        sweep_assume_code(load, start, start);
    return 0;
}
