// Times whole runs of kavo writing each syntax (kavo, ca65, 64tass, acme, dasm, xa) on
// the same 64998-byte program of mixed code, text, words and bytes, with -c
// and with a control file, and prints each syntax's median time as a share of
// the kavo syntax's, against the target of at most 10% more.
#include "bench/run_sample.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
constexpr uint32_t program_length = 64998; // $0200 up to $FFFF
constexpr int rounds = 31;
constexpr double target_share = 1.10; // of the kavo syntax's time

const char* const syntaxes[] = {"kavo", "ca65", "64tass", "acme", "dasm", "xa"};
constexpr int syntax_count = 6;

uint32_t random_state = 12345;
uint32_t next_random(uint32_t limit)
{
    random_state = random_state * 1103515245u + 12345u;
    return (random_state >> 8) % limit;
}

const uint8_t code_ops[] = {0xA9, 0xA5, 0x85, 0xAD, 0x8D, 0xBD, 0xB1, 0x20, 0xE8, 0xC8,
                            0xD0, 0xF0, 0x48, 0x68, 0x0A, 0xEA, 0xA2, 0xA0, 0x9D, 0x99};

// Bytes of one instruction of the given opcode at a.
void put_instruction(std::vector<uint8_t>& bytes, uint8_t op)
{
    bytes.push_back(op);
    switch (op) {
    case 0xE8:
    case 0xC8:
    case 0x48:
    case 0x68:
    case 0x0A:
    case 0xEA:
        break;
    case 0xA9:
    case 0xA5:
    case 0x85:
    case 0xB1:
    case 0xA2:
    case 0xA0:
        bytes.push_back(uint8_t(next_random(256)));
        break;
    case 0xD0:
    case 0xF0:
        bytes.push_back(uint8_t(0xF0 + next_random(16)));
        break;
    default: {
        uint32_t target = program_load + next_random(program_length - 2);
        bytes.push_back(uint8_t(target));
        bytes.push_back(uint8_t(target >> 8));
    }
    }
}

// The program and its control file: blocks of code, text, words and bytes.
void make_program(const fs::path& dir)
{
    std::vector<uint8_t> bytes;
    std::string control;
    const char* const data_types[] = {"s", "w", "b$", "b"};
    int block = 0;
    while (bytes.size() < program_length - 300) {
        char line[48];
        std::snprintf(line, sizeof line, "$%04x %s\n", unsigned(program_load + bytes.size()),
                      block % 2 == 0 ? "c" : data_types[(block / 2) % 4]);
        control += line;
        size_t end = bytes.size() + 100 + next_random(200);
        if (block % 2 == 0) {
            while (bytes.size() < end)
                put_instruction(bytes, code_ops[next_random(sizeof code_ops)]);
        } else {
            while (bytes.size() < end)
                bytes.push_back(uint8_t(0x20 + next_random(0x60)));
        }
        ++block;
    }
    char line[48];
    std::snprintf(line, sizeof line, "$%04x b$\n", unsigned(program_load + bytes.size()));
    control += line;
    bytes.resize(program_length, 0xEA);
    control += "$0000 end\n";
    std::ofstream program(dir / "big.prg", std::ios::binary);
    program.put(char(program_load & 0xFF)).put(char(program_load >> 8));
    program.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::ofstream(dir / "big.ct") << control;
}

// The CPU time of one run of argv in dir, in milliseconds; negative when it failed.
double run_once(const std::vector<std::string>& argv, const fs::path& dir)
{
    Sample s = run_sample(argv, dir);
    return s.failed ? -1 : s.cpu_ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main()
{
    fs::path dir = fs::temp_directory_path() / ("kavo_syntax_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    make_program(dir);
    const char* const modes[] = {"-c", "control file"};
    bool all_met = true;
    std::printf("kavo writing each syntax, %u-byte program, median CPU time of %d runs\n", program_length,
                rounds);
    std::printf("  %-13s", "mode");
    for (const char* s : syntaxes)
        std::printf(" %16s", s);
    std::printf("\n");
    for (const char* mode : modes) {
        std::vector<double> samples[syntax_count];
        bool failed = false;
        // Rounds interleave the syntaxes, so that a slow moment of the machine hits them all.
        for (int r = 0; r < rounds; ++r) {
            for (int s = 0; s < syntax_count; ++s) {
                std::vector<std::string> argv = {KAVO_BINARY};
                if (std::string(mode) == "-c")
                    argv.push_back("-c");
                argv.push_back(std::string("--syntax=") + syntaxes[s]);
                argv.push_back("big.prg");
                double ms = run_once(argv, dir);
                failed = failed || ms < 0;
                samples[s].push_back(ms);
            }
        }
        double base = median(samples[0]);
        std::printf("  %-13s", mode);
        for (int s = 0; s < syntax_count; ++s) {
            double ms = median(samples[s]);
            char cell[32];
            std::snprintf(cell, sizeof cell, "%.1f ms %.2fx", ms, base > 0 ? ms / base : 0);
            std::printf(" %16s", cell);
            all_met = all_met && (base <= 0 || ms / base <= target_share);
        }
        std::printf("%s\n", failed ? "  (a run failed)" : "");
        all_met = all_met && !failed;
    }
    std::printf("  every syntax at most %.2f of the kavo syntax's time: %s\n", target_share,
                all_met ? "met" : "NOT met");
    fs::remove_all(dir);
    return 0;
}
