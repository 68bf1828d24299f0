// The container readers' fuzz bodies: a request made from the first byte, the
// reader run, the result checked (codes, bounds of image, start and entry
// points, a safe output name). Disk images are built from sector records, so
// the fuzzer mutates the few sectors a disk uses rather than 170 KiB of zeros.
#include "tests/fuzz/fuzz_containers.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Ends the process with the broken invariant named, for libFuzzer to record.
void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The --file patterns a request chooses from.
const char* const patterns[] = {"", "*", "GAME", "?A*", "x", "HELLO WORLD", "????????????????", "a*b"};

// The request of the input's first byte: --list, --file, --bank, --segment.
ContainerRequest request_of(uint8_t choice)
{
    static const int banks[] = {-1, 0, 1, 3};
    static const int segments[] = {-1, 1, 2, 3};
    ContainerRequest request;
    request.list = choice & 1;
    request.file_name = patterns[(choice >> 1) & 7];
    request.bank = banks[(choice >> 4) & 3];
    request.segment = segments[(choice >> 6) & 3];
    return request;
}

// True when address lies in the placed image.
bool in_image(const ContainerResult& result, uint32_t address)
{
    return address >= result.load && address < result.load + result.image.size();
}

// The invariants of every result.
void check_result(const ContainerResult& result, const ContainerRequest& request)
{
    check(result.exit_code == 0 || result.exit_code == container_unreadable ||
              result.exit_code == container_no_program,
          "unknown exit code");
    check((result.exit_code == 0) == result.error.empty(), "an error without its reason, or a reason without error");
    std::string name = safe_base_name(result.program_name);
    check(name.size() <= 64 && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos,
          "unsafe output name");
    check(name.empty() || (name[0] != '-' && name[0] != '_'), "output name that reads as an option");
    if (result.exit_code != 0)
        return;
    check(!result.description.empty(), "nothing said of what was found");
    if (request.list) {
        check(!result.listing.empty(), "an empty listing");
        return;
    }
    check(!result.image.empty(), "an empty program placed");
    check(result.load + result.image.size() <= 0x10000, "a program past $ffff");
    check(result.start < 0 || in_image(result, uint32_t(result.start)), "a start outside the program");
    for (uint16_t entry : result.entry_points)
        check(in_image(result, entry), "an entry point outside the program");
}

// The sectors and tracks of each kind of disk image the disk reader knows.
const size_t disk_sizes[][2] = {{683, 35}, {768, 40}, {1366, 70}, {3200, 80}};

// The sectors on a track of the geometry, for placing a record.
unsigned sectors_on(unsigned tracks, unsigned track)
{
    if (tracks == 80)
        return 40;
    if (track > 35 && tracks == 70)
        track -= 35;
    else if (track > 35)
        return 17;
    return track <= 17 ? 21 : track <= 24 ? 19 : track <= 30 ? 18 : 17;
}

} // namespace

int fuzz_container(ContainerKind kind, const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ContainerRequest request = request_of(data[0]);
    ContainerResult result = read_container(kind, data + 1, size - 1, request);
    check(result.kind == kind, "the result names another format");
    check_result(result, request);
    return 0;
}

int fuzz_cbm_disk(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    ContainerRequest request = request_of(data[0]);
    const size_t* geometry = disk_sizes[(data[1] >> 1) & 3];
    bool error_bytes = data[1] & 1;
    unsigned tracks = unsigned(geometry[1]);
    std::vector<uint8_t> image(geometry[0] * (256 + (error_bytes ? 1 : 0)), 0);
    for (size_t at = 2; at + disk_record_size <= size; at += disk_record_size) {
        unsigned track = data[at], sector = data[at + 1];
        if (track == 0 || track > tracks || sector >= sectors_on(tracks, track))
            continue;
        size_t index = sector;
        for (unsigned t = 1; t < track; ++t)
            index += sectors_on(tracks, t);
        std::copy(data + at + 2, data + at + disk_record_size, image.begin() + long(index * 256));
    }
    ContainerResult result = read_container(ContainerKind::cbm_disk, image.data(), image.size(), request);
    check(result.kind == ContainerKind::cbm_disk, "the result names another format");
    check_result(result, request);
    return 0;
}
