// Whole runs of kavo over a generated corpus of programs in six ways (-c, -d,
// both with a start address inside, a control file, -p), checked against the
// recorded outputs of an earlier kavo: exit code, standard output and error
// and every file written (.a, .lb, default.ct), as length and FNV-1a digest.
// The record is tests/data/output_corpus/manifest.txt; with
// KAVO_CORPUS_WRITE=<file> the test writes a fresh one instead of comparing,
// with KAVO_CORPUS_KAVO=<binary> it runs another kavo (the one to record),
// and with KAVO_CORPUS_KEEP=<dir> it leaves the programs and outputs there.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string manifest_path = std::string(KIT_SOURCE_DIR) + "/tests/data/output_corpus/manifest.txt";

// A generator of its own, so that the corpus stays the same on every machine
// and with every standard library.
struct Lcg {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    // A number from low to high inclusive.
    uint32_t pick(uint32_t low, uint32_t high) { return low + next() % (high - low + 1); }
};

struct CorpusProgram {
    std::string name; // base name, at most 8 characters
    uint16_t load = 0;
    uint16_t start = 0; // a start address inside the program
    std::vector<uint8_t> bytes;
    std::string control; // a control file for it
};

// Opcodes of ordinary code, by operand length.
const uint8_t implied_ops[] = {0xE8, 0xC8, 0xCA, 0x88, 0x18, 0x38, 0xAA,
                               0xA8, 0x8A, 0x98, 0x48, 0x68, 0x0A, 0xB8};
const uint8_t immediate_ops[] = {0xA9, 0xA2, 0xA0, 0xC9, 0x29, 0x09, 0x69, 0xE9};
const uint8_t zero_page_ops[] = {0xA5, 0x85, 0xA6, 0x86, 0xE6, 0xC6, 0xB1, 0x91, 0x65, 0xB5, 0x24};
const uint8_t absolute_ops[] = {0xAD, 0x8D, 0xBD, 0x9D, 0xB9, 0x99, 0xEE, 0xCE, 0x2C, 0xAE, 0x6C};
const uint8_t branch_ops[] = {0xD0, 0xF0, 0x90, 0xB0, 0x10, 0x30, 0x50, 0x70};
const uint8_t illegal_ops[] = {0x02, 0x12, 0x03, 0x07, 0x80, 0xFF, 0x00};

template <size_t n> uint8_t pick(Lcg& random, const uint8_t (&ops)[n])
{
    return ops[random.pick(0, n - 1)];
}

// Appends ordinary code at address at: loads, stores, branches forward and
// back, calls, jumps, flow ends and now and then an illegal byte.
void append_code(Lcg& random, std::vector<uint8_t>& bytes, uint32_t load, uint32_t length)
{
    uint32_t first = load + uint32_t(bytes.size());
    while (bytes.size() < length) {
        uint32_t at = load + uint32_t(bytes.size());
        uint32_t choice = random.pick(0, 24);
        if (choice < 5) {
            bytes.push_back(pick(random, implied_ops));
        } else if (choice < 9) {
            bytes.push_back(pick(random, immediate_ops));
            bytes.push_back(uint8_t(random.pick(0, 3) == 0 ? 0 : random.next()));
        } else if (choice < 12) {
            bytes.push_back(pick(random, zero_page_ops));
            bytes.push_back(uint8_t(random.next()));
        } else if (choice < 15) {
            uint32_t target = random.pick(0, 0xFFFF);
            bytes.insert(bytes.end(), {pick(random, absolute_ops), uint8_t(target), uint8_t(target >> 8)});
        } else if (choice < 18) {
            bytes.push_back(pick(random, branch_ops));
            bytes.push_back(uint8_t(int8_t(int(random.pick(0, 120)) - 80)));
        } else if (choice < 21) {
            uint32_t target = random.pick(0, 2) == 0 ? random.pick(0, 0xFFFF) : random.pick(first, at);
            bytes.insert(bytes.end(),
                         {uint8_t(random.pick(0, 2) ? 0x20 : 0x4C), uint8_t(target), uint8_t(target >> 8)});
        } else if (choice < 23) {
            bytes.push_back(random.pick(0, 3) ? 0x60 : 0x40); // rts, rti
        } else {
            bytes.push_back(pick(random, illegal_ops));
        }
    }
    bytes.resize(length);
}

// Blocks of code, text, bytes and address tables, and the control file that names them.
void make_mixed(Lcg& random, CorpusProgram& p, uint32_t length)
{
    static const char* const keywords[] = {"c", "c", "c", "s", "b", "b$", "w", "w-", "<>", "bw"};
    p.control = "; generated\n";
    uint32_t load = p.load;
    while (p.bytes.size() < length) {
        uint32_t at = load + uint32_t(p.bytes.size());
        const char* keyword = keywords[random.pick(0, 9)];
        std::string k = keyword;
        uint32_t size = random.pick(2, 150) * (k == "bw" ? 3 : 2); // whole records
        uint32_t end = std::min<uint32_t>(uint32_t(p.bytes.size()) + size, length);
        if (k == "c") {
            append_code(random, p.bytes, load, end);
        } else if (k == "s") {
            while (p.bytes.size() < end)
                p.bytes.push_back(random.pick(0, 7) == 0
                                      ? 0x0D
                                      : uint8_t(0x41 + random.pick(0, 25) + (random.pick(0, 1) ? 0x80 : 0)));
        } else {
            while (p.bytes.size() < end)
                p.bytes.push_back(uint8_t(random.pick(0, 1) ? random.next() : load + random.pick(0, length)));
        }
        char line[32];
        std::snprintf(line, sizeof line, "$%04x %s\n", unsigned(at), keyword);
        p.control += line;
    }
    char line[32];
    std::snprintf(line, sizeof line, "$%04x end\n", unsigned((load + length) & 0xFFFF));
    p.control += line;
}

// The corpus: mixed programs, random bytes, NOP and illegal bytes in turn,
// code with branches back into data, tiny programs, programs at $0000 and
// up to $FFFF, and three of nearly 64 KiB.
std::vector<CorpusProgram> make_corpus()
{
    std::vector<CorpusProgram> corpus;
    Lcg random{20261222};
    auto add = [&](const std::string& name, uint32_t load, uint32_t length, char kind) {
        CorpusProgram p;
        p.name = name;
        p.load = uint16_t(load);
        switch (kind) {
        case 'm':
            make_mixed(random, p, length);
            break;
        case 'r':
            for (uint32_t i = 0; i < length; ++i)
                p.bytes.push_back(uint8_t(random.next()));
            break;
        case 'a': // NOP and an illegal byte, and in the smaller ones a flow end now and then
        case 'A': {
            uint8_t illegal = pick(random, illegal_ops);
            for (uint32_t i = 0; i < length; ++i)
                p.bytes.push_back(i % 2 ? illegal : 0xEA);
            for (uint32_t n = kind == 'a' ? length / 512 : 0; n > 0; --n)
                p.bytes[random.pick(0, length - 1)] = 0x60;
            break;
        }
        default: // code
            append_code(random, p.bytes, load, length);
            break;
        }
        if (p.control.empty()) {
            char line[64];
            std::snprintf(line, sizeof line, "$%04x c\n$%04x s\n$%04x end\n", unsigned(load),
                          unsigned(load + length / 2), unsigned((load + length) & 0xFFFF));
            p.control = line;
        }
        p.start = uint16_t(load + length / 3);
        corpus.push_back(p);
    };
    for (int i = 0; i < 8; ++i)
        add("mix" + std::to_string(i), random.pick(0x0200, 0xC000), random.pick(100, 6000), 'm');
    for (int i = 0; i < 4; ++i)
        add("rnd" + std::to_string(i), random.pick(0x0200, 0xC000), random.pick(100, 6000), 'r');
    for (int i = 0; i < 4; ++i)
        add("alt" + std::to_string(i), random.pick(0x0200, 0xC000), random.pick(100, 6000), 'a');
    for (int i = 0; i < 6; ++i)
        add("code" + std::to_string(i), random.pick(0x0200, 0xC000), random.pick(50, 4000), 'c');
    for (uint32_t length : {1u, 2u, 3u, 16u})
        add("tiny" + std::to_string(length), 0xC000, length, 'c');
    add("zero", 0x0000, 3000, 'c');
    add("zeromix", 0x0000, 2000, 'm');
    add("top", 0x10000 - 1500, 1500, 'c');
    add("toprnd", 0x10000 - 700, 700, 'r');
    add("topmix", 0x10000 - 2500, 2500, 'm');
    add("bigmix", 0x0200, 64998, 'm');
    add("bigrnd", 0x0200, 64998, 'r');
    add("bigalt", 0x0200, 64998, 'A');
    return corpus;
}

// The six ways each program is run; "%s" is the program file, "%x" the start.
const std::vector<std::vector<std::string>> run_modes = {
    {"-c", "%s"}, {"-d", "%s"}, {"-c", "%s", "-$%x"}, {"%s", "-d", "-$%x"}, {"%s"}, {"-p", "-c", "%s"},
};

uint64_t fnv1a(const std::string& data)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : data) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// One record line: program, mode, exit code, then length and digest of the
// streams and of every file the run left behind.
std::string run_and_record(const std::string& kavo, const CorpusProgram& p, size_t mode, const fs::path& dir)
{
    fs::create_directories(dir);
    std::vector<unsigned char> file{uint8_t(p.load), uint8_t(p.load >> 8)};
    file.insert(file.end(), p.bytes.begin(), p.bytes.end());
    std::string prg = p.name + ".prg";
    write_file((dir / prg).string(), file);
    write_file((dir / (p.name + ".ct")).string(), p.control);

    char start[8];
    std::snprintf(start, sizeof start, "%04x", p.start);
    std::vector<std::string> args;
    for (std::string arg : run_modes[mode]) {
        if (arg == "%s")
            arg = prg;
        else if (size_t at = arg.find("%x"); at != std::string::npos)
            arg.replace(at, 2, start);
        args.push_back(arg);
    }
    RunResult run = run_program(kavo, args, dir.string(), {"SOURCE_DATE_EPOCH=0"});

    std::map<std::string, std::string> outputs{{"stdout", run.out}, {"stderr", run.err}};
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name != prg && name != p.name + ".ct")
            outputs[name] = read_file(entry.path().string());
    }
    std::ostringstream line;
    line << p.name << " " << mode << " exit=" << run.exit_code;
    for (const auto& [name, data] : outputs) {
        char digest[20];
        std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(fnv1a(data)));
        line << " " << name << ":" << data.size() << ":" << digest;
    }
    return line.str();
}

// The record lines of a manifest, keyed by program and mode; comments skipped.
std::map<std::string, std::string> read_manifest(const std::string& text)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, mode;
        fields >> name >> mode;
        lines[name + " " + mode] = line;
    }
    return lines;
}

TEST(OutputCorpus, EveryRunGivesTheRecordedOutput)
{
    const char* other = std::getenv("KAVO_CORPUS_KAVO");
    const char* write_to = std::getenv("KAVO_CORPUS_WRITE");
    const char* keep = std::getenv("KAVO_CORPUS_KEEP");
    std::string kavo = other ? other : KAVO_BINARY;
    std::map<std::string, std::string> expected = read_manifest(read_file(manifest_path));
    if (!write_to) {
        ASSERT_FALSE(expected.empty()) << "no record in " << manifest_path;
    }

    TempDir temp;
    ASSERT_FALSE(temp.path.empty());
    fs::path root = keep ? fs::path(keep) : temp.path;
    std::string record = "# kavo's outputs on the generated corpus of output_corpus_test.cpp:\n"
                         "# program, run mode, exit code, then name:length:FNV-1a-64 of each output.\n";
    int differences = 0;
    for (const CorpusProgram& p : make_corpus()) {
        for (size_t mode = 0; mode < run_modes.size(); ++mode) {
            fs::path dir = root / (p.name + "-" + std::to_string(mode));
            std::string line = run_and_record(kavo, p, mode, dir);
            record += line + "\n";
            if (!keep)
                fs::remove_all(dir);
            if (write_to)
                continue;
            std::string key = p.name + " " + std::to_string(mode);
            EXPECT_EQ(line, expected[key]) << "run " << key;
            if (line != expected[key] && ++differences == 10)
                FAIL() << "stopped after ten runs that differ";
        }
    }
    if (write_to) {
        ASSERT_TRUE(write_file(write_to, record)) << write_to;
    }
}

} // namespace
