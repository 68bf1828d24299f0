// The flow-ending rule of the 6502 instructions, shared by the tracer and the
// instruction writer: the chosen processor's table says which instructions
// always end the flow, the rest are branches made always-taken by the
// instruction before them.
#include "kavo/model/cpu.h"
#include "kavo/model/tables.h"

int ends_flow(uint16_t op, uint16_t prev, uint16_t address)
{
    uint8_t imm = memory[uint16_t(address - 1)];
    bool load_imm = prev == 0xA0 || prev == 0xA2 || prev == 0xA9; // LDY, LDX, LDA immediate
    if (cpu_opcode(uint8_t(op)).flow_end) // RTI, RTS, JMP; on the 65C02 also BRA and STP
        return 1;
    switch (op) {
    case 0x50: // BVC after CLV or BVS
        return prev == 0xB8 || prev == 0x70;
    case 0x90: // BCC after CLC or BCS
        return prev == 0x18 || prev == 0xB0;
    case 0xB0: // BCS after SEC or BCC
        return prev == 0x38 || prev == 0x90;
    case 0x10: // BPL after a positive AND or load, or after BMI
        return ((load_imm || prev == 0x29) && imm < 0x80) || prev == 0x30;
    case 0x30: // BMI after a negative ORA or load, or after BPL
        return ((load_imm || prev == 0x09) && imm >= 0x80) || prev == 0x10;
    case 0xD0: // BNE after a nonzero ORA or load, or after BEQ
        return ((load_imm || prev == 0x09) && imm != 0) || prev == 0xF0;
    case 0xF0: // BEQ after a zero AND or load, or after BNE
        return ((load_imm || prev == 0x29) && imm == 0) || prev == 0xD0;
    default:
        return 0;
    }
}
