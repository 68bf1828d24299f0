// Times whole runs of `kavo -c` and of `kavo` with a control file on a
// 64998-byte program, beside cc65's da65 on the same bytes, and prints the
// median times, the ratios and the peak memory of each.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t program_load = 0x0200;
constexpr uint32_t program_length = 64998;
constexpr int runs_per_command = 11;
constexpr double target_ratio = 0.5;

// A small deterministic generator, so every run measures the same program.
uint32_t random_state = 12345;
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

// Lays the program out in code, text, byte and word blocks and fills them.
std::vector<Block> make_program(std::vector<uint8_t>& bytes)
{
    std::vector<Block> blocks;
    uint32_t at = program_load;
    uint32_t end = program_load + program_length;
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
                    uint32_t target = 0x0200 + next_random(program_length);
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
                    uint32_t target = next_random(4) == 0
                                          ? 0xFF00 + next_random(256)
                                          : code_starts[next_random(uint32_t(code_starts.size()))];
                    bytes[a++] = next_random(5) == 0 ? 0x4C : 0x20; // jmp, jsr
                    bytes[a++] = uint8_t(target);
                    bytes[a++] = uint8_t(target >> 8);
                }
            }
        }
    }
    return blocks;
}

bool write_file(const fs::path& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
    return bool(out);
}

struct Measure {
    double median_ms = 0;     // wall-clock time of a whole run
    double median_cpu_ms = 0; // user and system time of the process
    long peak_kib = 0;
    int failures = 0;
};

// Runs argv in dir runs_per_command times, output and errors thrown away.
Measure measure(const std::vector<std::string>& argv, const fs::path& dir)
{
    Measure m;
    std::vector<double> times, cpu_times;
    for (int i = 0; i < runs_per_command; ++i) {
        std::fflush(stdout);
        auto begin = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
                !std::freopen("/dev/null", "w", stderr))
                _exit(126);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        auto elapsed = std::chrono::steady_clock::now() - begin;
        times.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
        m.peak_kib = std::max(m.peak_kib, long(usage.ru_maxrss));
        cpu_times.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++m.failures;
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    m.median_ms = times[times.size() / 2];
    m.median_cpu_ms = cpu_times[cpu_times.size() / 2];
    return m;
}

} // namespace

int main()
{
    fs::path dir = fs::temp_directory_path() / ("kavo-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);

    std::vector<uint8_t> image;
    std::vector<Block> blocks = make_program(image);
    std::string program;
    program += char(program_load & 0xFF);
    program += char(program_load >> 8);
    program.append(reinterpret_cast<const char*>(image.data()) + program_load, program_length);
    std::string control = "; the benchmark program's ranges\n";
    char line[32];
    for (const Block& b : blocks) {
        std::snprintf(line, sizeof line, "$%04x %s\n", unsigned(b.start), b.keyword);
        control += line;
    }
    std::snprintf(line, sizeof line, "$%04x end\n", unsigned((program_load + program_length) & 0xFFFF));
    control += line;
    if (!write_file(dir / "bench.prg", program) || !write_file(dir / "bench.ct", control) ||
        !write_file(dir / "bench.bin", program.substr(2))) {
        std::fprintf(stderr, "cannot write the benchmark files in %s\n", dir.c_str());
        return 1;
    }

    std::printf("Program: %u bytes at $%04x, %zu ranges; %d runs each, in %s\n\n", program_length,
                program_load, blocks.size(), runs_per_command, dir.c_str());
    Measure code = measure({KAVO_BINARY, "-c", "bench.prg"}, dir);
    Measure controlled = measure({KAVO_BINARY, "bench.prg"}, dir);
    char start[16];
    std::snprintf(start, sizeof start, "0x%04x", program_load);
    Measure da65 =
        measure({"da65", "--cpu", "6502", "--start-addr", start, "-o", "bench.da65.s", "bench.bin"}, dir);

    std::printf("%-28s %12s %12s %12s\n", "", "median ms", "cpu ms", "peak KiB");
    std::printf("%-28s %12.2f %12.2f %12ld\n", "kavo -c bench.prg", code.median_ms, code.median_cpu_ms,
                code.peak_kib);
    std::printf("%-28s %12.2f %12.2f %12ld\n", "kavo bench.prg (bench.ct)", controlled.median_ms,
                controlled.median_cpu_ms, controlled.peak_kib);
    if (da65.failures == runs_per_command) {
        std::printf("%-28s %12s\n", "da65", "not run (Debian package cc65)");
    } else {
        std::printf("%-28s %12.2f %12.2f %12ld\n", "da65 bench.bin", da65.median_ms, da65.median_cpu_ms,
                    da65.peak_kib);
        double ratio_code = code.median_ms / da65.median_ms;
        double ratio_controlled = controlled.median_ms / da65.median_ms;
        std::printf("\nWall-clock ratio  kavo -c / da65: %.3f    kavo with control file / da65: %.3f\n"
                    "Target: at most %.1f: %s\n",
                    ratio_code, ratio_controlled, target_ratio,
                    std::max(ratio_code, ratio_controlled) <= target_ratio ? "met" : "NOT met");
    }
    if (code.failures || controlled.failures)
        std::printf("\nkavo failed in %d of the runs\n", code.failures + controlled.failures);

    if (!std::getenv("KAVO_BENCH_KEEP")) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    return code.failures || controlled.failures ? 1 : 0;
}
