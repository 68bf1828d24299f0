// The "-c" tracer against a plain reference that clears the whole span after
// every run, on seeded programs built to stress the clearing: illegal bytes
// between short runs, branches and jumps back into spans already cleared,
// programs at $0000 and up to $FFFF, start addresses anywhere.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kavo/analysis/tracer.h"
#include "kavo/driver/reset.h"
#include "kavo/model/opcode_table.h"
#include "kavo/model/tables.h"

namespace {

// The reference: the tracer's rules, with the span from the last flow-ending
// instruction up to where a run stopped cleared address by address each time.
struct Reference {
    uint32_t run_start = 0;
    RecentRing ring{};

    void mark(uint16_t a) { set_if_clear(code_map, a); }

    uint16_t mark_instruction(uint16_t pos)
    {
        uint8_t op = memory[pos];
        uint16_t next = uint16_t(pos + 1);
        uint16_t operand = 0;
        switch (opcode_table[op].operand_bytes) {
        case 0:
            mark(pos);
            break;
        case 1:
            operand = memory[next];
            if (is_branch(op)) {
                operand = uint16_t(pos + 2 + int8_t(memory[next]));
                mark(operand);
            }
            mark(pos);
            mark(next);
            break;
        default: {
            uint16_t last = uint16_t(pos + 2);
            operand = uint16_t(memory[next] | memory[last] << 8);
            if (op == op_jmp_absolute || op == op_jsr)
                mark(operand);
            mark(pos);
            mark(next);
            mark(last);
            break;
        }
        }
        return operand;
    }

    void sweep(uint32_t first, uint32_t limit, uint32_t clear_end)
    {
        reset(ring);
        uint32_t pos = first;
        while (pos < limit) {
            while (pos < limit && is_code(code_map, uint16_t(pos))) {
                uint8_t op = memory[pos];
                const OpcodeEntry& entry = opcode_table[op];
                if (!entry.legal) {
                    clear_if_set(code_map, uint16_t(pos));
                    break;
                }
                uint16_t operand = mark_instruction(uint16_t(pos));
                uint32_t length = entry.operand_bytes + 1u;
                if (ends_flow(op, opcode_back(ring, 1), uint16_t(pos)))
                    run_start = pos + length;
                push(ring, op, uint16_t(pos), operand);
                pos += length;
            }
            for (uint32_t a = run_start; a <= pos && a < clear_end; ++a)
                clear_if_set(code_map, uint16_t(a));
            ++pos;
            while (pos < limit && is_not_code(code_map, uint16_t(pos)))
                ++pos;
            while (pos < limit && (memory[pos] == 0x00 || !opcode_table[memory[pos]].legal)) {
                clear_if_set(code_map, uint16_t(pos));
                ++pos;
            }
        }
    }

    int trace(uint16_t load, uint32_t end, uint16_t start)
    {
        if (start < load)
            return -1;
        run_start = start;
        sweep(start, end, 0x10000);
        if (start != load)
            sweep(load, start, start);
        return 0;
    }
};

uint32_t pick(std::mt19937& random, uint32_t low, uint32_t high)
{
    return low + random() % (high - low + 1);
}

// A program of about length bytes from pieces that make short runs, cleared
// spans and marks back into them.
std::vector<uint8_t> make_program(std::mt19937& random, uint32_t length, uint16_t load)
{
    static const uint8_t illegal[] = {0x02, 0x12, 0x22, 0x03, 0xFF, 0x80, 0x00};
    static const uint8_t branches[] = {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0};
    static const uint8_t flags[] = {0x18, 0x38, 0xB8, 0xA9, 0xA2, 0xA0, 0x29, 0x09};
    std::vector<uint8_t> bytes;
    while (bytes.size() < length) {
        uint32_t at = load + uint32_t(bytes.size());
        switch (pick(random, 0, 9)) {
        case 0: // NOP and an illegal byte, many times
            for (uint32_t n = pick(random, 1, 40); n > 0; --n) {
                bytes.push_back(0xEA);
                bytes.push_back(illegal[pick(random, 0, 6)]);
            }
            break;
        case 1:
            bytes.push_back(illegal[pick(random, 0, 6)]);
            break;
        case 2: // a branch, mostly backwards
            bytes.push_back(branches[pick(random, 0, 7)]);
            bytes.push_back(uint8_t(int8_t(int(pick(random, 0, 160)) - 128)));
            break;
        case 3: { // JMP or JSR to somewhere in the program so far, or anywhere
            uint32_t target = pick(random, 0, 3) == 0 ? pick(random, 0, 0xFFFF) : pick(random, load, at);
            bytes.push_back(pick(random, 0, 1) ? 0x4C : 0x20);
            bytes.push_back(uint8_t(target));
            bytes.push_back(uint8_t(target >> 8));
            break;
        }
        case 4: // something that sets a flag or loads a value, then a branch
            bytes.push_back(flags[pick(random, 0, 7)]);
            if (bytes.back() >= 0x80 || bytes.back() == 0x29 || bytes.back() == 0x09)
                bytes.push_back(uint8_t(pick(random, 0, 3) == 0 ? 0 : pick(random, 0, 255)));
            bytes.push_back(branches[pick(random, 0, 7)]);
            bytes.push_back(uint8_t(int8_t(int(pick(random, 0, 200)) - 150)));
            break;
        case 5:
            bytes.push_back(pick(random, 0, 2) == 0 ? 0x40 : 0x60); // RTI, RTS
            break;
        case 6: // ordinary instructions
            for (uint32_t n = pick(random, 1, 6); n > 0; --n) {
                static const uint8_t plain[] = {0xE8, 0xC8, 0xAD, 0x85, 0xA5, 0x8D, 0xEA};
                uint8_t op = plain[pick(random, 0, 6)];
                bytes.push_back(op);
                for (int k = opcode_table[op].operand_bytes; k > 0; --k)
                    bytes.push_back(uint8_t(pick(random, 0, 255)));
            }
            break;
        default:
            for (uint32_t n = pick(random, 1, 12); n > 0; --n)
                bytes.push_back(uint8_t(pick(random, 0, 255)));
            break;
        }
    }
    bytes.resize(length);
    return bytes;
}

// Standard error sent to /dev/null while it lives: the tracer's pass lines of
// thousands of runs say nothing here.
struct QuietErrors {
    int saved;
    QuietErrors()
    {
        std::fflush(stderr);
        saved = dup(2);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(null);
    }
    ~QuietErrors()
    {
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};

// Runs a program through the reference and the tracer and reports where their maps differ.
void compare(const std::vector<uint8_t>& bytes, uint16_t load, uint16_t start, int seed)
{
    uint32_t length = uint32_t(bytes.size());
    uint32_t end = load + length;
    ASSERT_LE(end, 0x10000u) << "seed " << seed;
    std::vector<uint16_t> expected_map(std::size(code_map.words));

    QuietErrors quiet;
    reset_kavo_state();
    for (uint32_t i = 0; i < length; ++i)
        memory[load + i] = bytes[i];
    fill(code_map, 1);
    Reference reference;
    int expected = reference.trace(load, end, start);
    std::memcpy(expected_map.data(), code_map.words, sizeof code_map.words);

    fill(code_map, 1);
    int result = trace_assume_code(load, end, start);
    EXPECT_EQ(result, expected) << "seed " << seed;
    for (uint32_t w = 0; w < std::size(code_map.words); ++w)
        if (code_map.words[w] != expected_map[w]) {
            ADD_FAILURE() << "seed " << seed << ": load $" << std::hex << load << ", " << std::dec << length
                          << " bytes, start $" << std::hex << start << ": code map differs at $" << w * 16;
            return;
        }
}

TEST(TracerReference, AssumeCodeClearsLikeTheReference)
{
    for (int seed = 1; seed <= 4000; ++seed) {
        std::mt19937 random(seed);
        uint32_t length = pick(random, 1, seed % 50 == 0 ? 6000 : 700);
        uint16_t load;
        switch (seed % 4) {
        case 0:
            load = 0;
            break;
        case 1:
            load = uint16_t(0x10000 - length); // up to $FFFF
            break;
        default:
            load = uint16_t(pick(random, 0, 0x10000 - length));
            break;
        }
        uint32_t end = load + length;
        uint16_t start = load;
        if (seed % 3 == 0)
            start = uint16_t(pick(random, load, end - 1));
        else if (seed % 7 == 0)
            start = uint16_t(std::min<uint32_t>(end + pick(random, 0, 3), 0xFFFF));
        compare(make_program(random, length, load), load, start, seed);
        if (HasFailure())
            return;
    }
}

TEST(TracerReference, OperandsWrappedToZeroAreClearedAgain)
{
    // NOP and an illegal byte at $0000 clear $0000-$0001; the NOPs up to
    // $FFFE keep the span open, and LDA absolute at $FFFF marks $0000 and
    // $0001 again through its operand before the last clearing.
    std::vector<uint8_t> bytes(0x10000, 0xEA);
    bytes[1] = 0x02;
    bytes[0xFFFF] = 0xAD;
    compare(bytes, 0x0000, 0x0000, 0);
}

TEST(TracerReference, MoreMarksBackIntoTheSpanThanAreKept)
{
    // NOPs and illegal bytes clear $8000-$9067, then 4100 calls of addresses
    // there in one run mark more of it again than the tracer lists.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 2100; ++i)
        bytes.insert(bytes.end(), {0xEA, 0x02});
    for (int i = 0; i < 4100; ++i)
        bytes.insert(bytes.end(), {0x20, uint8_t(i), uint8_t(0x80 + (i >> 8))});
    bytes.insert(bytes.end(), {0x02, 0xEA, 0x02});
    compare(bytes, 0x8000, 0x8000, 0);
}

} // namespace
