// Instruction lines of code ranges: operands named through the label names,
// immediate loads of address halves, inline parameters behind calls.
#pragma once

#include <cstdint>
#include "kavo/writer/line_record.h"
#include "kavo/writer/source_out.h"

// Writes start..end as instruction lines.
void write_code_range(SourceOut& out, uint16_t start, uint16_t end);
// Appends the rest of an lda/ldx/ldy immediate line at pc as an address half; false when not one.
bool write_immediate_half(LineRecord& line, uint8_t op, uint16_t pc, uint16_t end);
// Writes the inline parameter at addr behind a call of target, at most up to last (the end
// of the code range); returns the number of bytes it wrote.
uint32_t write_inline_params(SourceOut& out, uint16_t addr, uint16_t target, uint16_t last = 0xFFFF);
// "db  $xx" (in kavo's syntax) for a byte written as data among instructions.
const char* illegal_opcode_text(uint8_t byte);
// Forgets a pending address half.
void reset_code_writer();
