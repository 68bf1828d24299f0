// The table of stretches known to be data, and the lookup of their notes.
#include "kavo/model/known_data.h"

std::vector<KnownData> known_data;

const char* known_data_note(uint16_t address)
{
    for (const KnownData& k : known_data)
        if (k.start == address)
            return k.note.c_str();
    return nullptr;
}

void reset_known_data()
{
    known_data.clear();
}
