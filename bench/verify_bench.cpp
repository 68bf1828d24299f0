// Times kavo's --verify, --check and --html on a generated 64 KiB program of
// mixed code and data, in each analysis mode and with a control file, in every
// source syntax this kavo writes: a verified run against the same run
// unverified (target at most 2x), --check against the run that wrote the
// source (target at most 1x), and a run with --html against the same run
// without it (target at most 3x, the page at most 12 times the size of the
// source). Prints the median wall-clock and CPU times.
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
constexpr int rounds = 11;
constexpr double target_verified_ratio = 2.0; // a verified run against an unverified one
constexpr double target_check_ratio = 1.0;    // --check against the run that wrote the source
constexpr double target_html_ratio = 3.0;     // a run with --html against one without
constexpr double target_page_size = 12.0;     // the page against the source, in bytes

uint32_t random_state = 4711;
uint32_t next_random(uint32_t limit)
{
    random_state = random_state * 1103515245u + 12345u;
    return (random_state >> 8) % limit;
}

const uint8_t implied_ops[] = {0xE8, 0xC8, 0xCA, 0x88, 0x18, 0x38, 0xAA, 0xA8, 0x8A, 0x98, 0x48, 0x68};
const uint8_t immediate_ops[] = {0xA9, 0xA2, 0xA0, 0xC9, 0x29, 0x09, 0x69, 0xE9};
const uint8_t zero_page_ops[] = {0xA5, 0x85, 0xA6, 0x86, 0xE6, 0xC6, 0xB1, 0x91, 0x65, 0xB5};
const uint8_t absolute_ops[] = {0xAD, 0x8D, 0xBD, 0x9D, 0xB9, 0x99, 0xEE, 0xCE, 0x20, 0x4C};
const uint8_t branch_ops[] = {0xD0, 0xF0, 0x90, 0xB0, 0x10, 0x30};

template <size_t n> uint8_t pick(const uint8_t (&ops)[n])
{
    return ops[next_random(n)];
}

// Blocks of code (instructions naming places in the program) and of data (text, bytes, words).
std::vector<uint8_t> mixed_program()
{
    std::vector<uint8_t> bytes;
    while (bytes.size() + 8 < program_length) {
        uint32_t kind = next_random(4);
        uint32_t length = 64 + next_random(512);
        size_t stop = std::min<size_t>(bytes.size() + length, program_length - 4);
        while (bytes.size() < stop) {
            if (kind < 2) {
                switch (next_random(5)) {
                case 0:
                    bytes.push_back(pick(implied_ops));
                    break;
                case 1:
                    bytes.push_back(pick(immediate_ops));
                    bytes.push_back(uint8_t(next_random(256)));
                    break;
                case 2:
                    bytes.push_back(pick(zero_page_ops));
                    bytes.push_back(uint8_t(next_random(256)));
                    break;
                case 3: {
                    uint32_t target = program_load + next_random(program_length);
                    bytes.push_back(pick(absolute_ops));
                    bytes.push_back(uint8_t(target));
                    bytes.push_back(uint8_t(target >> 8));
                    break;
                }
                default:
                    bytes.push_back(pick(branch_ops));
                    bytes.push_back(uint8_t(next_random(40) - 20));
                }
            } else if (kind == 2) {
                bytes.push_back(uint8_t(0x41 + next_random(26)));
            } else {
                bytes.push_back(uint8_t(next_random(256)));
            }
        }
        bytes.push_back(0x60);
    }
    bytes.resize(program_length, 0xEA);
    return bytes;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Command {
    std::vector<std::string> argv;
    std::vector<double> wall, cpu;
    int failures = 0;
};

// The arguments of one mode and syntax, with the extra option (none, --verify or --check).
std::vector<std::string> arguments(const char* mode, const std::string& syntax, const char* extra)
{
    std::vector<std::string> argv = {KAVO_BINARY};
    if (mode[0])
        argv.push_back(mode);
    if (!syntax.empty())
        argv.push_back("--syntax=" + syntax);
    if (extra[0])
        argv.push_back(extra);
    argv.push_back("big.prg");
    return argv;
}

} // namespace

int main()
{
    fs::path dir = fs::temp_directory_path() / ("kavo-verify-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<uint8_t> program = mixed_program();
    {
        std::ofstream out(dir / "big.prg", std::ios::binary);
        out.put(char(program_load & 0xFF));
        out.put(char(program_load >> 8));
        out.write(reinterpret_cast<const char*>(program.data()), std::streamsize(program.size()));
    }
    // The syntaxes this kavo writes: the kavo syntax, and the others when --syntax is known.
    std::vector<std::string> syntaxes = {""};
    for (const char* name : {"ca65", "64tass", "acme", "dasm", "xa"}) {
        if (!run_sample(arguments("-c", name, ""), dir).failed)
            syntaxes.push_back(name);
    }
    // A control file for the third mode, from the analysis.
    run_sample(arguments("-c", "", ""), dir);
    fs::copy_file(dir / "default.ct", dir / "big.ct", fs::copy_options::overwrite_existing);

    const char* modes[] = {"-c", "-d", ""};
    std::printf("%u-byte program, %d rounds, median times in ms (wall / cpu)\n\n", program_length, rounds);
    std::printf("%-8s %-7s %17s %17s %17s %17s %9s %9s %9s %7s\n", "syntax", "mode", "run", "run --verify",
                "--check", "run --html", "verify x", "check x", "html x", "page x");
    double worst_verified = 0, worst_check = 0, worst_html = 0, worst_page = 0;
    int failures = 0;
    for (const std::string& syntax : syntaxes) {
        for (const char* mode : modes) {
            Command commands[4] = {{arguments(mode, syntax, ""), {}, {}, 0},
                                   {arguments(mode, syntax, "--verify"), {}, {}, 0},
                                   {arguments(mode, syntax, "--check"), {}, {}, 0},
                                   {arguments(mode, syntax, "--html"), {}, {}, 0}};
            for (int round = 0; round < rounds; ++round) {
                for (Command& command : commands) {
                    Sample s = run_sample(command.argv, dir);
                    command.wall.push_back(s.wall_ms);
                    command.cpu.push_back(s.cpu_ms);
                    command.failures += s.failed;
                }
            }
            double run = median(commands[0].wall);
            double verified = median(commands[1].wall) / run;
            double check = median(commands[2].wall) / run;
            double html = median(commands[3].wall) / run;
            double page = double(fs::file_size(dir / "big.html")) / double(fs::file_size(dir / "big.a"));
            worst_verified = std::max(worst_verified, verified);
            worst_check = std::max(worst_check, check);
            worst_html = std::max(worst_html, html);
            worst_page = std::max(worst_page, page);
            for (const Command& command : commands)
                failures += command.failures;
            std::printf("%-8s %-7s %8.2f / %6.2f %8.2f / %6.2f %8.2f / %6.2f %8.2f / %6.2f %9.2f %9.2f %9.2f %7.2f\n",
                        syntax.empty() ? "kavo" : syntax.c_str(), mode[0] ? mode : "ct", run,
                        median(commands[0].cpu), median(commands[1].wall), median(commands[1].cpu),
                        median(commands[2].wall), median(commands[2].cpu), median(commands[3].wall),
                        median(commands[3].cpu), verified, check, html, page);
        }
    }
    std::printf("\nTargets:\n");
    std::printf("  a verified run at most %.1f times the unverified one: worst %.2f, %s\n",
                target_verified_ratio, worst_verified,
                worst_verified <= target_verified_ratio ? "met" : "MISSED");
    std::printf("  --check at most %.1f times the run that wrote the source: worst %.2f, %s\n",
                target_check_ratio, worst_check, worst_check <= target_check_ratio ? "met" : "MISSED");
    std::printf("  a run with --html at most %.1f times the run without it: worst %.2f, %s\n", target_html_ratio,
                worst_html, worst_html <= target_html_ratio ? "met" : "MISSED");
    std::printf("  the page at most %.0f times the size of the source: worst %.2f, %s\n", target_page_size,
                worst_page, worst_page <= target_page_size ? "met" : "MISSED");
    if (failures)
        std::printf("\nkavo failed in %d of the runs (a verification that did not pass counts)\n", failures);
    fs::remove_all(dir);
    return 0;
}
