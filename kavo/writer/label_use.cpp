// Placed labels and used operand names of the source writers. Names the
// reference scan did not mark (an operand decoded differently by the writer,
// a pair of immediate halves put together from other loads) still reach the
// equates file, so the source always assembles.
#include "kavo/writer/label_use.h"

#include <cstring>
#include <iterator>

#include "kavo/model/tables.h"
#include "kavo/symbols/label_naming.h"

namespace {

AddressBitmap placed_map; // a label line was written at the address
AddressBitmap used_map;   // an operand named the address

} // namespace

const char* take_label(uint16_t a)
{
    if (test(label_map, a))
        set(placed_map, a);
    const char* field = label_field(a);
    clear(label_map, a);
    return field;
}

const char* operand_name(uint16_t x)
{
    set(used_map, x);
    return label_name(x);
}

void settle_used_names()
{
    for (size_t w = 0; w < std::size(label_map.words); ++w)
        label_map.words[w] |= uint16_t(used_map.words[w] & ~placed_map.words[w]);
}

void reset_label_use()
{
    fill(placed_map, 0);
    fill(used_map, 0);
}
