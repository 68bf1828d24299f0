// What the flow analysis knows of each address, shared by the flow follower
// and the classification of the bytes that no flow reached.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavo/model/tables.h"

// The class of one address.
enum TraceClass : uint8_t {
    tc_unknown = 0, // not claimed yet
    tc_opcode,      // first byte of a reached instruction
    tc_operand,     // operand byte of a reached instruction
    tc_inline,      // inline parameter behind a call
    tc_data,        // claimed by a table or vector
};

extern uint8_t trace_class[65536];
// Addresses that reached code reads or writes as data, with the instruction that does.
extern AddressBitmap data_refs;
extern uint16_t data_ref_from[65536];
// Reached instructions that something enters: targets of calls, jumps, branches
// and tables, the start and the vectors; not the instructions behind a call.
extern AddressBitmap flow_entries;

// One stretch of data with its control-file type and the reason for it.
struct DataPiece {
    uint32_t start;
    uint32_t end; // inclusive
    const char* keyword;
    std::string comment;
};

// Notes what the tables of classify_gap may point at, once flow_entries and data_refs are final.
void prepare_classify();
// Cuts the unclaimed bytes first..last into text, address tables and bytes, in address order.
void classify_gap(uint32_t first, uint32_t last, std::vector<DataPiece>& out);
