// The processors kavo knows and the one chosen for the run.
#include "kavo/model/cpu.h"

#include <strings.h>

// Ties each processor name to its instruction table and keeps the current choice. Row 0 must stay
// the default, since both the initial selection and the reset take it.
const CpuEntry cpu_table[cpu_count] = {
    {CpuType::nmos_6502, "6502", "6502", opcode_table},
    {CpuType::nmos_6502x, "6502x", "6502 with undocumented opcodes", opcode_table_6502x},
    {CpuType::cmos_65c02, "65c02", "65C02", opcode_table_65c02},
};

CpuSelection cpu_selection = {&cpu_table[0], opcode_table};

const CpuEntry* find_cpu(const char* name)
{
    for (const CpuEntry& cpu : cpu_table)
        if (strcasecmp(cpu.name, name) == 0)
            return &cpu;
    return nullptr;
}

void select_cpu(const CpuEntry& cpu)
{
    // Both fields change together because cpu_opcode reads the table pointer without looking at
    // the row.
    cpu_selection.cpu = &cpu;
    cpu_selection.opcodes = cpu.opcodes;
}

void reset_cpu_selection()
{
    select_cpu(cpu_table[0]);
}
