// The processor a run decodes for: the names --cpu= takes, the instruction
// table of each, and the selection that the tracer, the scan and the writer read.
#pragma once

#include "kavo/model/opcode_table.h"

enum class CpuType : int16_t {
    nmos_6502,  // the documented NMOS 6502, the default
    nmos_6502x, // the NMOS 6502 with its undocumented opcodes
    cmos_65c02, // the WDC 65C02
};

struct CpuEntry {
    CpuType type;
    const char* name;           // as --cpu= takes it
    const char* title;          // named in the header of the source
    const OpcodeEntry* opcodes; // its 256-row instruction table
};

constexpr int cpu_count = 3;
extern const CpuEntry cpu_table[cpu_count];

struct CpuSelection {
    const CpuEntry* cpu;        // the chosen row of cpu_table
    const OpcodeEntry* opcodes; // its instruction table
};

extern CpuSelection cpu_selection;

// The row of cpu_table whose name is name, compared without regard to case, or nullptr.
const CpuEntry* find_cpu(const char* name);

// Makes cpu the processor of the run.
void select_cpu(const CpuEntry& cpu);

// Returns the selection to the documented NMOS 6502.
void reset_cpu_selection();

// The row of op in the chosen processor's table.
inline const OpcodeEntry& cpu_opcode(uint8_t op)
{
    return cpu_selection.opcodes[op];
}
