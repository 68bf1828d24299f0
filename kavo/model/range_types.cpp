// The range keywords, their lookup and the kind of each range type.
#include "kavo/model/range_types.h"

const char* const range_keyword_table[range_type_count + 1] = {
    "s",  "s0", "s+",  "s-",  "c",   "w",    "w-", "w$", "b",   "b$",  "b%",
    "<>", "><", "<>-", "><-", "end", "skip", "bw", "wb", "bw-", "w-b", "",
};

namespace {

char lower_case(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// True when the texts are equal without regard to ASCII letter case.
bool same_any_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (lower_case(*a) != lower_case(*b))
            return false;
    return *a == *b;
}

} // namespace

RangeType lookup_range_type(const char* keyword)
{
    for (int i = 0; range_keyword_table[i][0] != '\0'; ++i)
        if (same_any_case(keyword, range_keyword_table[i]))
            return RangeType(i);
    return type_unknown;
}
