// The container step between the command line and the loader: the file read
// (bounded), its format recognised, the program taken out, placed in memory,
// named and reported on standard error.
#include "kavo/driver/container_step.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kavo/container/container.h"
#include "kavo/driver/command_line.h"
#include "kavo/driver/platform_step.h"
#include "kavo/model/files.h"
#include "kavo/model/loader.h"
#include "kavo/model/names.h"
#include "kavo/model/output_file.h"
#include "kavo/model/settings.h"
#include "kavo/model/tables.h"

namespace {

// Reads a decimal number of at most five digits and nothing after it; false otherwise.
bool parse_count(const char* value, int& number)
{
    // The digit run must span the whole string, so a sign, a blank or a suffix fails, as do null
    // and empty text. Five digits cap the value at 99999, which atoi can always hold in an int. On
    // false, number keeps its old value.
    if (!value || !*value || std::strlen(value) > 5 || std::strspn(value, "0123456789") != std::strlen(value))
        return false;
    number = std::atoi(value);
    return true;
}

// The file's bytes, up to container_size_limit + 1 of them; false when it cannot be read.
bool read_container_file(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = open_for_reading(path, "rb");
    if (!file)
        return false;
    note_input_file(file);
    uint8_t block[65536];
    for (;;) {
        // Asking for one byte beyond the limit lets the caller tell a file of exactly
        // container_size_limit bytes from a larger one. The count never reaches 0, because the
        // loop ends as soon as that extra byte is in.
        size_t wanted = std::min(sizeof block, container_size_limit + 1 - bytes.size());
        size_t got = std::fread(block, 1, wanted, file);
        bytes.insert(bytes.end(), block, block + got);
        if (got < wanted || bytes.size() > container_size_limit)
            break;
    }
    // A short read ends the loop at the end of the file and on an error alike; only ferror tells
    // them apart, and it must be asked before fclose.
    bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// Hands the container's program to the passes as load_program does a plain one.
int place_in_memory(const char* path, const ContainerResult& result)
{
    // Refused before memory or any setting is touched.
    if (result.image.size() > size_t(program_size_limit)) {
        std::fprintf(stderr, "\nSorry, I can't handle a file %zu byte(s) long.\n", result.image.size());
        return exit_bad_size;
    }
    std::memcpy(memory + result.load, result.image.data(), result.image.size());
    std::string name = safe_base_name(result.program_name);
    // A container that yields no usable name falls back to that of its own path. The control
    // file's name is built from this one, so it has to be settled first.
    settings.base_name = name.empty() ? base_name(path) : name;
    std::fprintf(stderr, "Output name: %s\n", settings.base_name.c_str());
    settings.control_name = make_name(settings.base_name.c_str(), ".ct");
    settings.program_path = path;
    settings.object_file = 0;
    // The load address goes in front of the image, low byte first: a load at $0801 gives the bytes
    // 01 08, then the program.
    settings.container_program = {uint8_t(result.load), uint8_t(result.load >> 8)};
    settings.container_program.insert(settings.container_program.end(), result.image.begin(), result.image.end());
    settings.entry_points = result.entry_points;
    settings.container_platform = container_platform_name(result.platform);
    // The container is strong evidence of the platform, for --platform=auto.
    if (const PlatformEntry* platform = find_platform(settings.container_platform.c_str()))
        note_container_platform({platform->id, container_kind_name(result.kind)});
    settings.load_address = result.load;
    // One past the last byte, summed wider than 16 bits: 16 bytes at $0801 end at $0811, and an
    // image that fills memory up to $ffff ends at $10000, which end_address holds as 0.
    settings.program_end = uint32_t(result.load + result.image.size());
    settings.end_address = uint16_t(settings.program_end);
    settings.program_loaded = 1;
    // A start given by option wins; a negative start means the container names none, and the load
    // address serves instead.
    if (!settings.start_given)
        settings.start_address = result.start >= 0 ? uint16_t(result.start) : result.load;
    return 0;
}

} // namespace

void take_container_options(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        int number;
        // An empty or malformed value falls through without a message and leaves the setting
        // alone; of several valid ones the last holds.
        if (std::strncmp(argument, "--file=", 7) == 0 && argument[7] != '\0')
            settings.container_file = argument + 7;
        else if (std::strncmp(argument, "--bank=", 7) == 0 && parse_count(argument + 7, number))
            settings.container_bank = number;
        else if (std::strncmp(argument, "--segment=", 10) == 0 && parse_count(argument + 10, number))
            settings.container_segment = number;
        else if (std::strcmp(argument, "--list") == 0)
            settings.container_list = 1;
    }
}

bool parse_container_number(const char* value, int& number)
{
    return parse_count(value, number);
}

int load_program_file(const char* path)
{
    // These two cases go to the loader without any look at the contents, even if the bytes would
    // pass for a container.
    if (settings.raw_load || is_object_file_name(path))
        return load_program(path);
    std::vector<uint8_t> bytes;
    if (!read_container_file(path, bytes))
        return load_program(path); // the loader says why it cannot be read
    ContainerKind kind = detect_container(bytes.data(), bytes.size(), file_part(path));
    if (kind == ContainerKind::none) {
        if (!settings.container_list)
            return load_program(path);
        std::fprintf(stderr, "\n%s: no disk image, tape, cartridge, ROM or DOS binary to list\n", path);
        return container_no_program;
    }
    // Tested only after detection, so an oversized file that is no container still reaches the
    // loader.
    if (bytes.size() > container_size_limit) {
        std::fprintf(stderr, "\n%s: larger than %zu MiB, more than kavo reads\n", path, container_size_limit >> 20);
        return container_unreadable;
    }
    ContainerRequest request;
    request.file_name = settings.container_file;
    request.bank = settings.container_bank;
    request.segment = settings.container_segment;
    request.list = settings.container_list != 0;
    ContainerResult result = read_container(kind, bytes.data(), bytes.size(), request);
    if (result.exit_code != 0) {
        std::fprintf(stderr, "\n%s: %s\n", path, result.error.c_str());
        return result.exit_code;
    }
    std::fprintf(stderr, "%s\n", result.description.c_str());
    // The listing goes to standard output and the description to standard error, so the listing
    // can be redirected alone. Returning here leaves memory and the program settings unset.
    if (request.list) {
        std::fputs(result.listing.c_str(), stdout);
        return command_line_finished;
    }
    return place_in_memory(path, result);
}
