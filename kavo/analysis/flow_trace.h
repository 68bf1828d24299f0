// The flow analysis behind "--trace": follows the code from the start address
// and the 6502 vectors through calls, jumps, branches, jump tables and
// inline parameters, and types the rest as address tables, texts and bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fills range_table (the "end" record counted), code_map and the call tables
// from the flow over load..end-1; 0, or -1 when the start was refused.
int trace_flow(uint16_t load, uint32_t end, uint16_t start);
// Why each range_table record of the last trace_flow was classified so.
const std::vector<std::string>& trace_range_comments();
// The call-option lines (".s0$1234 ; ...") the last trace_flow found.
const std::vector<std::string>& trace_option_lines();
// Forgets everything of the last trace.
void reset_flow_trace();
