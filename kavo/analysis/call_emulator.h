// A small 6502 interpreter that runs one call of a subroutine on the program
// image, to find where the caller's flow goes on: right behind the JSR, behind
// an inline parameter, or nowhere the analysis can see.
#pragma once

#include <cstdint>

// What one emulated call came to.
struct CallOutcome {
    bool returned;    // the flow came back behind the call site
    uint32_t skipped; // bytes behind the JSR that the subroutine stepped over
};

// Runs the JSR at site to target on a private copy of memory; calls that leave
// load..end-1 return at once. Nothing of memory changes.
CallOutcome emulate_call(uint16_t site, uint16_t target, uint16_t load, uint32_t end);
// True when the subroutine at target pulls or reads its own return address
// within its first instructions, so that its calls need emulate_call.
bool reads_return_address(uint16_t target, uint16_t load, uint32_t end);
