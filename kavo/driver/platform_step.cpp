// The platform step: the hint line, the "Platform:" line of --platform=auto,
// and the start, names and BASIC lines of the platform taken.
#include "kavo/driver/platform_step.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kavo/model/platform_facts.h"
#include "kavo/platform/entry_points.h"
#include "kavo/platform/memory_areas.h"
#include "kavo/model/settings.h"
#include "kavo/symbols/label_table.h"

namespace {

PlatformHint container_hint;

// The option names of the platforms that fit, "vic20 or plus4", with a prefix before each.
std::string fit_list(const std::vector<PlatformId>& fits, const char* prefix, bool titles)
{
    std::string text;
    for (size_t i = 0; i < fits.size(); ++i) {
        if (i > 0)
            text += i + 1 == fits.size() ? " or " : ", ";
        const PlatformEntry& entry = platform_entry(fits[i]);
        text += prefix;
        text += titles ? entry.title : entry.option;
    }
    return text;
}

// The line without --platform: what the program looks like and which option helps.
void write_hint(const Detection& d)
{
    if (d.id != PlatformId::none) {
        std::fprintf(stderr, "Looks like a%s %s program (%s): --platform=auto ",
                     std::strchr("AEIOU", platform_entry(d.id).title[0]) ? "n" : "", platform_entry(d.id).title,
                     d.evidence.c_str());
        if (d.start >= 0 && !settings.start_given)
            std::fprintf(stderr, "starts at $%04x and ", uint32_t(d.start));
        std::fprintf(stderr, "names its system addresses\n");
    } else if (!d.fits.empty()) {
        std::fprintf(stderr, "Looks like a %s program (%s): %s names its system addresses\n",
                     fit_list(d.fits, "", true).c_str(), d.evidence.c_str(),
                     fit_list(d.fits, "--platform=", false).c_str());
    }
}

// The "Platform:" line of --platform=auto; the platform decided, or none.
PlatformId write_decision(const Detection& d)
{
    if (d.id != PlatformId::none) {
        std::fprintf(stderr, "Platform: %s (%s)\n", platform_entry(d.id).option, d.evidence.c_str());
    } else if (!d.fits.empty()) {
        std::fprintf(stderr, "Platform: none taken, the program fits %s (%s); give %s for its names\n",
                     fit_list(d.fits, "", false).c_str(), d.evidence.c_str(),
                     fit_list(d.fits, "--platform=", false).c_str());
    } else {
        std::fprintf(stderr, "Platform: none, nothing in the file tells\n");
    }
    return d.id;
}

// The BASIC start lines as data, each with its text as the note before it.
void keep_basic_lines(const BasicStart& basic)
{
    for (const BasicLine& line : basic.lines)
        known_data.push_back({line.address, uint16_t(line.end - 1), "b$", line.text, "BASIC line " + line.text});
    known_data.push_back({uint16_t(basic.end - 2), uint16_t(basic.end - 1), "b$", "", "end of the BASIC lines"});
}

// The start that the BASIC lines give, unless -s was given; a line that gives none is named.
void take_basic_start(const BasicStart& basic)
{
    if (!basic.problem.empty())
        std::fprintf(stderr, "%s: the start stays $%04x\n", basic.problem.c_str(), settings.start_address);
    else if (basic.sys >= 0 && !settings.start_given)
        settings.start_address = uint16_t(basic.sys);
}

bool name_taken(const char* name)
{
    for (uint32_t i = 0; i < label_count; ++i)
        if (std::strcmp(label_table[i].name, name) == 0)
            return true;
    return false;
}

// For a name "BASE+N": whether address - N carries BASE, so the expression stands.
bool base_stands(const char* name, uint16_t address)
{
    const char* plus = std::strchr(name, '+');
    if (!plus)
        return true;
    long offset = std::strtol(plus + 1, nullptr, 10);
    const LabelEntry* base = find_label(uint16_t(address - offset));
    return base && std::strlen(base->name) == size_t(plus - name) &&
           std::strncmp(base->name, name, size_t(plus - name)) == 0;
}

} // namespace

void note_container_platform(const PlatformHint& hint)
{
    container_hint = hint;
}

uint32_t add_platform_names(PlatformId id)
{
    uint32_t added = 0;
    uint32_t left_out = 0;
    for (std::span<const SystemName> table : platform_entry(id).tables) {
        for (const SystemName& n : table) {
            if (n.address >= settings.load_address && n.address < settings.program_end)
                continue;
            if (find_label(n.address) || name_taken(n.name) || !base_stands(n.name, n.address))
                continue;
            if (label_count >= label_table_size) {
                ++left_out;
                continue;
            }
            add_label(n.name, n.address);
            ++added;
        }
    }
    if (left_out > 0)
        std::fprintf(stderr, "Note: the label table is full, %u names of the platform left out\n", left_out);
    return added;
}

void apply_platform()
{
    reset_platform_facts();
    if (settings.platform == "none")
        return;
    const PlatformHint* hint = container_hint.id != PlatformId::none ? &container_hint : nullptr;
    Detection d = detect_platform(settings.load_address, settings.program_end, hint);
    if (settings.platform.empty()) {
        write_hint(d);
        return;
    }
    PlatformId id = settings.platform == "auto" ? write_decision(d) : find_platform(settings.platform.c_str())->id;
    if (id == PlatformId::none) {
        // The platforms that fit all read the same BASIC start lines: their
        // start and their lines hold, though no names do.
        if (!d.fits.empty() && d.basic.found) {
            keep_basic_lines(d.basic);
            take_basic_start(d.basic);
        }
        return;
    }
    const PlatformEntry& entry = platform_entry(id);
    if (entry.basic && d.basic.found) {
        keep_basic_lines(d.basic);
        take_basic_start(d.basic);
    }
    cartridge_facts(id, settings.load_address, settings.program_end, known_data, known_entries);
    std::span<const uint16_t> vectors = software_vectors(id);
    code_vectors.assign(vectors.begin(), vectors.end());
    std::span<const KnownArea> areas = platform_areas(id);
    known_areas.assign(areas.begin(), areas.end());
    int32_t start = platform_start(id, settings.load_address, settings.program_end, d.basic);
    if (!settings.start_given && start >= 0)
        settings.start_address = uint16_t(start);
    add_platform_names(id);
}

void reset_platform_step()
{
    container_hint = PlatformHint{};
}
