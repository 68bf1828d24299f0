// Times whole runs of kavo in its three modes (-c, -d and with a control file)
// beside cc65's da65 on the same bytes, on a set of generated programs: mixed
// code and data, random bytes and alternating NOP and illegal bytes at 16 KiB
// and 64 KiB, a 1 KiB and a 16-byte program. Prints the median times, each
// run's share of da65's time, how the time grows from 16 KiB to 64 KiB and
// the CPU time of the 16-byte program, each against its target; and, for the
// 64 KiB and 16-byte programs, the floor under each run: a process that only
// writes files as large as the run's outputs, the same way.
#include "bench/run_sample.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t program_load = 0x0200;
constexpr uint32_t large_length = 64998; // $0200 up to $FFFF
constexpr uint32_t small_length = 16384;
constexpr int rounds = 11;
constexpr int tiny_repeats = 5;            // runs of the 16-byte program per round
constexpr double target_ratio = 0.25;      // of da65's time, every mode on every 64 KiB input
constexpr double target_exponent = 1.1;    // from 16 KiB to 64 KiB
constexpr double target_tiny_cpu_ms = 0.6; // the 16-byte program, every mode

// A small deterministic generator, so every run measures the same programs.
uint32_t random_state;
uint32_t next_random(uint32_t limit)
{
    random_state = random_state * 1103515245u + 12345u;
    return (random_state >> 8) % limit;
}

struct Block {
    uint32_t start;
    uint32_t length;
    const char* keyword; // the control file type
};

// Opcodes of ordinary code, by operand length.
const uint8_t implied_ops[] = {0xE8, 0xC8, 0xCA, 0x88, 0x18, 0x38, 0xAA,
                               0xA8, 0x8A, 0x98, 0x48, 0x68, 0x0A, 0x4A};
const uint8_t immediate_ops[] = {0xA9, 0xA2, 0xA0, 0xC9, 0x29, 0x09, 0x69, 0xE9};
const uint8_t zero_page_ops[] = {0xA5, 0x85, 0xA6, 0x86, 0xE6, 0xC6, 0xB1, 0x91, 0x65, 0xB5};
const uint8_t absolute_ops[] = {0xAD, 0x8D, 0xBD, 0x9D, 0xB9, 0x99, 0xEE, 0xCE, 0x2C, 0xAE};
const uint8_t branch_ops[] = {0xD0, 0xF0, 0x90, 0xB0, 0x10, 0x30};

template <size_t n> uint8_t pick(const uint8_t (&ops)[n])
{
    return ops[next_random(n)];
}

// Fills a code block of bytes[a..last-1] with ordinary instructions.
void fill_code(std::vector<uint8_t>& bytes, const Block& b, uint32_t length,
               const std::vector<uint32_t>& code_starts)
{
    uint32_t a = b.start, last = b.start + b.length;
    while (a < last) {
        uint32_t room = last - a;
        uint32_t choice = next_random(20);
        if (room < 4 || choice == 0) {
            bytes[a++] = room == 1 || choice != 0 ? 0x60 : 0xEA; // rts, nop
        } else if (choice < 5) {
            bytes[a++] = pick(implied_ops);
        } else if (choice < 9) {
            bytes[a++] = pick(immediate_ops);
            bytes[a++] = uint8_t(next_random(256));
        } else if (choice < 12) {
            bytes[a++] = pick(zero_page_ops);
            bytes[a++] = uint8_t(0x80 + next_random(128));
        } else if (choice < 15) {
            uint32_t target = program_load + next_random(length);
            bytes[a++] = pick(absolute_ops);
            bytes[a++] = uint8_t(target);
            bytes[a++] = uint8_t(target >> 8);
        } else if (choice < 17) {
            int offset = int(next_random(60)) - 30;
            if (int64_t(a) + 2 + offset < int64_t(b.start) || a + 2 + offset >= last)
                offset = 0;
            bytes[a++] = pick(branch_ops);
            bytes[a++] = uint8_t(int8_t(offset));
        } else {
            uint32_t target = next_random(4) == 0 ? 0xFF00 + next_random(256)
                                                  : code_starts[next_random(uint32_t(code_starts.size()))];
            bytes[a++] = next_random(5) == 0 ? 0x4C : 0x20; // jmp, jsr
            bytes[a++] = uint8_t(target);
            bytes[a++] = uint8_t(target >> 8);
        }
    }
}

// Lays a program of length bytes at program_load out in code, text, byte and
// word blocks and fills them; bytes is the whole 64 KiB image.
std::vector<Block> make_mixed(std::vector<uint8_t>& bytes, uint32_t length)
{
    random_state = 12345;
    std::vector<Block> blocks;
    uint32_t at = program_load;
    uint32_t end = program_load + length;
    while (at < end) {
        uint32_t kind = next_random(10);
        Block block{at, 0, "c"};
        if (kind < 6) {
            block.length = 60 + next_random(400);
        } else if (kind < 8) {
            block.length = 16 + next_random(120);
            block.keyword = "s";
        } else if (kind < 9) {
            block.length = 8 + next_random(64);
            block.keyword = "b$";
        } else {
            block.length = 2 * (4 + next_random(24));
            block.keyword = "w";
        }
        block.length = std::min(block.length, end - at);
        blocks.push_back(block);
        at += block.length;
    }
    std::vector<uint32_t> code_starts;
    for (const Block& b : blocks)
        if (b.keyword[0] == 'c')
            code_starts.push_back(b.start);
    bytes.assign(0x10000, 0);
    for (Block& b : blocks) {
        uint32_t a = b.start, last = b.start + b.length;
        std::string keyword = b.keyword;
        if (keyword == "s") {
            for (; a < last; ++a)
                bytes[a] = next_random(8) == 0
                               ? 0x0D
                               : uint8_t(0x41 + next_random(26) + (next_random(2) ? 0x80 : 0));
        } else if (keyword == "b$") {
            for (; a < last; ++a)
                bytes[a] = uint8_t(next_random(256));
        } else if (keyword == "w") {
            for (; a + 1 < last; a += 2) {
                uint32_t target = code_starts[next_random(uint32_t(code_starts.size()))];
                bytes[a] = uint8_t(target);
                bytes[a + 1] = uint8_t(target >> 8);
            }
        } else {
            fill_code(bytes, b, length, code_starts);
        }
    }
    return blocks;
}

// The control file of a mixed program's blocks.
std::string block_control(const std::vector<Block>& blocks, uint32_t end)
{
    std::string control = "; the benchmark program's ranges\n";
    char line[32];
    for (const Block& b : blocks) {
        std::snprintf(line, sizeof line, "$%04x %s\n", unsigned(b.start), b.keyword);
        control += line;
    }
    std::snprintf(line, sizeof line, "$%04x end\n", unsigned(end & 0xFFFF));
    return control + line;
}

bool write_file(const fs::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
    return bool(out);
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One command on one input and its samples.
struct Command {
    std::string label;
    std::vector<std::string> argv;
    std::vector<Sample> samples;

    double wall() const
    {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.wall_ms);
        return median(v);
    }
    double cpu() const
    {
        std::vector<double> v;
        for (const Sample& s : samples)
            v.push_back(s.cpu_ms);
        return median(v);
    }
    long peak() const
    {
        long p = 0;
        for (const Sample& s : samples)
            p = std::max(p, s.peak_kib);
        return p;
    }
    int failures() const
    {
        return int(std::count_if(samples.begin(), samples.end(), [](const Sample& s) { return s.failed; }));
    }
};

// The modes of kavo, in the order of Input::commands (da65 comes last).
const char* const mode_names[] = {"-c", "-d", "control file"};
constexpr int mode_count = 3;

// One benchmark program and its four commands.
struct Input {
    std::string name;   // the file base name, at most 8 characters
    std::string family; // inputs of one family differ in size only
    uint32_t length;
    int repeats; // runs per round
    Command commands[mode_count + 1];
    Command floors[mode_count]; // each mode's output files written by the floor program
};

// The size of a file, or -1 when there is none.
long long size_of_file(const fs::path& path)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? -1 : (long long)size;
}

// After one run of each mode: the floor command that writes files as large as
// the mode's outputs (source, equates and, after an analysis, default.ct)
// under names of its own.
bool prepare_floors(Input& input, const fs::path& dir)
{
    for (int m = 0; m < mode_count; ++m) {
        if (run_sample(input.commands[m].argv, dir).failed)
            return false;
        std::vector<std::string> argv = {OUTPUT_FLOOR_BINARY};
        std::vector<std::string> names = {input.name + ".a", input.name + ".lb"};
        if (m < 2)
            names.push_back("default.ct");
        for (const std::string& name : names) {
            long long size = size_of_file(dir / name);
            if (size < 0)
                return false;
            argv.push_back("floor-" + name);
            argv.push_back(std::to_string(size));
        }
        input.floors[m] = {"floor", argv, {}};
    }
    return true;
}

// Writes the program files of one input; the control file is given, or is
// the default control file kavo -c writes for the program.
bool prepare(Input& input, const fs::path& dir, const std::vector<uint8_t>& image, std::string control)
{
    std::string program;
    program += char(program_load & 0xFF);
    program += char(program_load >> 8);
    program.append(reinterpret_cast<const char*>(image.data()) + program_load, input.length);
    std::string prg = input.name + ".prg";
    if (!write_file(dir / prg, program) || !write_file(dir / (input.name + ".bin"), program.substr(2)))
        return false;
    if (control.empty()) {
        if (run_sample({KAVO_BINARY, "-c", prg}, dir).failed)
            return false;
        control = read_file(dir / "default.ct");
    }
    if (control.empty() || !write_file(dir / (input.name + ".ct"), control))
        return false;
    char start[16];
    std::snprintf(start, sizeof start, "0x%04x", program_load);
    input.commands[0] = {"kavo -c", {KAVO_BINARY, "-c", prg}, {}};
    input.commands[1] = {"kavo -d", {KAVO_BINARY, "-d", prg}, {}};
    input.commands[2] = {"kavo (.ct)", {KAVO_BINARY, prg}, {}};
    input.commands[3] = {
        "da65",
        {"da65", "--cpu", "6502", "--start-addr", start, "-o", input.name + ".s", input.name + ".bin"},
        {}};
    return true;
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

} // namespace

int main()
{
    fs::path dir = fs::temp_directory_path() / ("kavo-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);

    std::vector<Input> inputs;
    bool written = true;
    auto add = [&](const std::string& name, const std::string& family, uint32_t length,
                   const std::vector<uint8_t>& image, const std::string& control, int repeats = 1) {
        Input input;
        input.name = name;
        input.family = family;
        input.length = length;
        input.repeats = repeats;
        written = prepare(input, dir, image, control) && written;
        inputs.push_back(input);
    };
    std::vector<uint8_t> image;
    for (uint32_t length : {small_length, large_length}) {
        std::string size = length == large_length ? "64" : "16";
        std::vector<Block> blocks = make_mixed(image, length);
        add("mixed" + size, "mixed", length, image, block_control(blocks, program_load + length));
        random_state = 777;
        for (uint32_t a = 0; a < length; ++a)
            image[program_load + a] = uint8_t(next_random(256));
        add("random" + size, "random", length, image, "");
        for (uint32_t a = 0; a < length; ++a)
            image[program_load + a] = a % 2 ? 0x02 : 0xEA; // nop, an illegal opcode
        add("altern" + size, "alternating", length, image, "");
    }
    std::vector<Block> blocks = make_mixed(image, 1024);
    add("mixed1", "", 1024, image, block_control(blocks, program_load + 1024));
    // Sixteen bytes: a short loop that stores, counts and returns.
    const uint8_t tiny[] = {0xA2, 0x00, 0xBD, 0x0E, 0x02, 0x9D, 0x00, 0x04,
                            0xE8, 0xD0, 0xF7, 0x60, 0x00, 0x00, 0x41, 0x42};
    std::copy(std::begin(tiny), std::end(tiny), image.begin() + program_load);
    add("tiny", "", sizeof tiny, image, "", tiny_repeats);
    for (Input& input : inputs)
        if (input.length == large_length || input.name == "tiny")
            written = prepare_floors(input, dir) && written;
    if (!written) {
        std::fprintf(stderr, "cannot write the benchmark files in %s\n", dir.c_str());
        return 1;
    }

    std::printf("%d rounds, each command once per round (the 16-byte program %d times), in %s\n\n", rounds,
                tiny_repeats, dir.c_str());
    // kavo without arguments only writes its usage text: the cost of starting
    // the process at all, the floor under the 16-byte program's time.
    Command startup{"kavo (usage)", {KAVO_BINARY}, {}};
    // The same for da65: its version line only.
    Command da65_startup{"da65 (version)", {"da65", "--version"}, {}};
    for (int round = 0; round < rounds; ++round) {
        for (Input& input : inputs)
            for (int r = 0; r < input.repeats; ++r)
                for (Command& command : input.commands)
                    command.samples.push_back(run_sample(command.argv, dir));
        for (Input& input : inputs)
            for (Command& floor : input.floors)
                if (!floor.argv.empty())
                    floor.samples.push_back(run_sample(floor.argv, dir));
        for (int r = 0; r < tiny_repeats; ++r) {
            startup.samples.push_back(run_sample(startup.argv, dir));
            da65_startup.samples.push_back(run_sample(da65_startup.argv, dir));
        }
    }

    bool da65_ran = true;
    for (const Input& input : inputs)
        da65_ran = da65_ran && input.commands[mode_count].failures() == 0;

    std::printf("%-9s %6s  %-11s %10s %9s %9s %8s %8s\n", "program", "bytes", "run", "median ms", "cpu ms",
                "peak KiB", "/ da65", "cpu/da65");
    int failures = 0;
    double worst_ratio = 0;
    double worst_cpu_ratio = 0;
    for (const Input& input : inputs) {
        double da65_ms = input.commands[mode_count].wall();
        double da65_cpu_ms = input.commands[mode_count].cpu();
        for (int m = 0; m <= mode_count; ++m) {
            const Command& c = input.commands[m];
            std::printf("%-9s %6u  %-11s %10.2f %9.3f %9ld", m == 0 ? input.name.c_str() : "", input.length,
                        c.label.c_str(), c.wall(), c.cpu(), c.peak());
            if (m < mode_count) {
                failures += c.failures();
                double ratio = c.wall() / da65_ms;
                double cpu_ratio = c.cpu() / da65_cpu_ms;
                if (da65_ran)
                    std::printf(" %8.3f %8.3f", ratio, cpu_ratio);
                if (input.length == large_length) {
                    worst_ratio = std::max(worst_ratio, ratio);
                    worst_cpu_ratio = std::max(worst_cpu_ratio, cpu_ratio);
                }
            } else if (c.failures()) {
                std::printf("  (failed: Debian package cc65)");
            }
            std::printf("\n");
        }
    }

    // The exponent k of time ~ size^k between the two sizes of a family.
    std::printf("\nGrowth from %u to %u bytes, exponent of the median time (wall clock):\n", small_length,
                large_length);
    std::printf("%-12s", "program");
    for (const char* mode : mode_names)
        std::printf(" %13s", mode);
    std::printf(" %13s\n", "da65");
    double worst_exponent = 0;
    for (const Input& small : inputs) {
        if (small.length != small_length)
            continue;
        for (const Input& large : inputs) {
            if (large.family != small.family || large.length != large_length)
                continue;
            std::printf("%-12s", small.family.c_str());
            for (int m = 0; m <= mode_count; ++m) {
                double k = std::log(large.commands[m].wall() / small.commands[m].wall()) /
                           std::log(double(large_length) / small_length);
                std::printf(" %13.2f", k);
                if (m < mode_count)
                    worst_exponent = std::max(worst_exponent, k);
            }
            std::printf("\n");
        }
    }

    double tiny_cpu = 0;
    for (const Input& input : inputs)
        if (input.name == "tiny")
            for (int m = 0; m < mode_count; ++m)
                tiny_cpu = std::max(tiny_cpu, input.commands[m].cpu());

    std::printf("\nStarting kavo only (usage text, no files): %.2f ms, %.3f ms of CPU\n", startup.wall(),
                startup.cpu());
    if (da65_ran)
        std::printf("Starting da65 only (--version, no files): %.2f ms, %.3f ms of CPU\n",
                    da65_startup.wall(), da65_startup.cpu());

    // What is left to kavo's own work: the floor is a process started as kavo
    // is that writes the same output files the same way and does nothing else.
    std::printf("\nFloor: a process that only writes files as large as the run's outputs, the same way:\n");
    std::printf("%-9s %-11s %10s %9s %8s %12s\n", "program", "run", "floor ms", "cpu ms", "/ da65",
                "kavo - floor");
    for (const Input& input : inputs) {
        if (input.length != large_length && input.name != "tiny")
            continue;
        double da65_ms = input.commands[mode_count].wall();
        for (int m = 0; m < mode_count; ++m) {
            const Command& floor = input.floors[m];
            std::printf("%-9s %-11s %10.2f %9.3f", m == 0 ? input.name.c_str() : "",
                        input.commands[m].label.c_str(), floor.wall(), floor.cpu());
            if (da65_ran)
                std::printf(" %8.3f", floor.wall() / da65_ms);
            else
                std::printf(" %8s", "");
            std::printf(" %9.2f ms\n", input.commands[m].wall() - floor.wall());
            failures += floor.failures();
        }
    }

    std::printf("\nTargets:\n");
    if (da65_ran)
        std::printf("  every mode on every 64 KiB program at most %.2f of da65's time: worst %.3f, %s"
                    " (CPU time: worst %.3f)\n",
                    target_ratio, worst_ratio, verdict(worst_ratio <= target_ratio), worst_cpu_ratio);
    else
        std::printf("  share of da65's time: da65 did not run (Debian package cc65)\n");
    std::printf("  exponent from 16 KiB to 64 KiB at most %.1f: worst %.2f, %s\n", target_exponent,
                worst_exponent, verdict(worst_exponent <= target_exponent));
    std::printf("  the 16-byte program under %.1f ms of CPU in every mode: worst %.3f ms, %s\n",
                target_tiny_cpu_ms, tiny_cpu, verdict(tiny_cpu < target_tiny_cpu_ms));
    if (failures)
        std::printf("\nkavo failed in %d of the runs\n", failures);

    if (!std::getenv("KAVO_BENCH_KEEP")) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    return failures ? 1 : 0;
}
