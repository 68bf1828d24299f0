// The tables of what the platform says about the program, and their lookups.
#include "kavo/model/platform_facts.h"

// Keeps the platform facts in four global lists; lookups scan them linearly and return pointers
// into the stored strings, which a reset or a change to the list can leave dangling.
std::vector<KnownData> known_data;
std::vector<KnownEntry> known_entries;
std::vector<uint16_t> code_vectors;
std::vector<KnownArea> known_areas;

const char* known_data_note(uint16_t address)
{
    // Only a stretch's first address matches, and a stretch without a note gives "", not nullptr.
    for (const KnownData& k : known_data)
        if (k.start == address)
            return k.note.c_str();
    return nullptr;
}

const char* known_entry_reason(uint16_t address)
{
    for (const KnownEntry& k : known_entries)
        if (k.address == address)
            return k.why.c_str();
    return nullptr;
}

void reset_platform_facts()
{
    known_data.clear();
    known_entries.clear();
    code_vectors.clear();
    known_areas.clear();
}
