// The renaming of symbol-file names: the name part before a "+" or "-"
// (SCREEN of SCREEN+40) is what the assembler reads as a label, so that part
// is renamed, by appending "_" until the name is free.
#include "kavo/writer/label_rename.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "kavo/symbols/label_table.h"

namespace {

// The length of the name part of a label text.
size_t name_part_length(const char* text)
{
    return std::strcspn(text, "+-");
}

bool same_name(const std::string& a, const std::string& b, bool case_blind)
{
    return case_blind ? strcasecmp(a.c_str(), b.c_str()) == 0 : a == b;
}

// True when another name part in the table, or one given out already, is the same as candidate.
bool name_taken(const std::string& candidate, const std::vector<std::string>& given, bool case_blind)
{
    for (uint32_t i = 0; i < label_count; ++i) {
        std::string part(label_table[i].name, name_part_length(label_table[i].name));
        if (same_name(part, candidate, case_blind))
            return true;
    }
    for (const std::string& name : given)
        if (same_name(name, candidate, case_blind))
            return true;
    return false;
}

// True when part reads as the generated name of another address than a
// ("z1a2b", "z0f"), in any letter case for an assembler that ignores case.
bool is_generated_name_of_another(const std::string& part, uint16_t a, bool case_blind)
{
    size_t digits = part.size() - 1;
    if ((digits != 2 && digits != 4) || (part[0] != 'z' && !(case_blind && part[0] == 'Z')))
        return false;
    unsigned value = 0;
    for (size_t i = 1; i < part.size(); ++i) {
        char c = part[i];
        if (c >= 'A' && c <= 'F' && case_blind)
            c = char(c - 'A' + 'a');
        if (c >= '0' && c <= '9')
            value = value * 16 + unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + unsigned(c - 'a' + 10);
        else
            return false;
    }
    // Two digits name only zero page, four only the rest.
    if ((digits == 2) != (value < 0x100))
        return false;
    return value != a;
}

struct Renaming {
    std::string from;
    std::string to;
};

} // namespace

int rename_reserved_labels(const SyntaxForms& forms)
{
    if (!forms.renames_reserved)
        return 0;
    std::vector<Renaming> renamings;
    std::vector<std::string> kept; // name parts seen, as they stay
    std::vector<std::string> given;
    int count = 0;
    for (uint32_t i = 0; i < label_count; ++i) {
        LabelEntry& entry = label_table[i];
        size_t length = name_part_length(entry.name);
        std::string part(entry.name, length);
        std::string rest(entry.name + length);
        const Renaming* found = nullptr;
        for (const Renaming& r : renamings)
            if (r.from == part)
                found = &r;
        std::string to;
        if (found) {
            to = found->to;
        } else {
            bool reserved = length > 0 && is_reserved_name(entry.name, unsigned(length));
            const char* other = nullptr;
            if (!reserved && forms.case_blind_names)
                for (const std::string& k : kept)
                    if (k != part && strcasecmp(k.c_str(), part.c_str()) == 0)
                        other = k.c_str();
            bool generated = !reserved && !other &&
                             is_generated_name_of_another(part, entry.address, forms.case_blind_names);
            if (!reserved && !other && !generated) {
                kept.push_back(part);
                continue;
            }
            to = part + "_";
            while (name_taken(to, given, forms.case_blind_names) ||
                   is_reserved_name(to.c_str(), unsigned(to.size())))
                to += "_";
            if (to.size() + rest.size() > label_text_limit) {
                kept.push_back(part);
                continue;
            }
            if (reserved)
                std::fprintf(stderr, "Label %s renamed %s (a reserved word in %s)\n", part.c_str(),
                             to.c_str(), forms.name);
            else if (generated)
                std::fprintf(stderr, "Label %s renamed %s (the name kavo gives another address)\n",
                             part.c_str(), to.c_str());
            else
                std::fprintf(stderr, "Label %s renamed %s (%s takes it for %s)\n", part.c_str(), to.c_str(),
                             forms.name, other);
            renamings.push_back({part, to});
            given.push_back(to);
            ++count;
        }
        std::string renamed = to + rest;
        if (renamed.size() <= label_text_limit)
            std::memcpy(entry.name, renamed.c_str(), renamed.size() + 1);
    }
    return count;
}
