// The receive ring under a flood, through the real driver and platform layer
// on a pseudo-terminal: a peer sends without pause while sender types a text
// or sends a block, and the ring keeps every byte that fits, in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "sender/file_list.h"
#include "sender/platform/platform_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes the peer writes at a time, and its pause between writes.
constexpr size_t flood_chunk_bytes = 256;
constexpr int flood_pause_us = 2000;
// How long the layer is given to take in what the peer wrote.
constexpr int settle_ms = 150;

// Byte i of the flood: any eight in a row tell where they stand.
uint8_t flood_byte(size_t i)
{
    uint64_t z = uint64_t(i) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 29)) * 0xBF58476D1CE4E5B9ull;
    return uint8_t(z >> 56);
}

Bytes flood_bytes(size_t from, size_t count)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; i++)
        bytes[i] = flood_byte(from + i);
    return bytes;
}

int64_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes all bytes to the non-blocking master, in chunks with short pauses,
// so that they arrive while the program is busy sending.
void write_flood(int master, const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        size_t length = std::min(flood_chunk_bytes, bytes.size() - done);
        ssize_t put = write(master, bytes.data() + done, length);
        if (put > 0)
            done += size_t(put);
        usleep(flood_pause_us);
    }
}

// Lets the layer take in everything that waits in the host device.
void settle()
{
    int64_t until = now_ms() + settle_ms;
    while (now_ms() < until)
        service_interrupts();
}

// Takes every byte the ring holds.
Bytes take_all()
{
    Bytes bytes;
    for (int16_t byte; (byte = get_comm()) >= 0;)
        bytes.push_back(uint8_t(byte));
    return bytes;
}

// A ring of 8192 bytes as it should behave: arrivals dropped when full.
struct RingModel {
    std::deque<uint8_t> held;
    void arrive(const Bytes& bytes)
    {
        for (uint8_t b : bytes)
            if (held.size() < size_t(rx_ring_size))
                held.push_back(b);
    }
    Bytes take(size_t count)
    {
        Bytes bytes;
        while (count-- > 0 && !held.empty())
            bytes.push_back(held.front()), held.pop_front();
        return bytes;
    }
};

class RingFlood : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_platform();
        reset_comm();
        free_list();
        unsetenv("ZAR");
        char name[256];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0) << "no pseudo-terminal available";
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        setup_comm(first_port, first_port_irq_mask, baud_115200, name);
    }
    void TearDown() override
    {
        restore_comm();
        reset_platform();
        reset_comm();
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    // Types a text of a given length while the peer floods the line with bytes.
    void type_during_flood(const Bytes& flood, size_t text_length)
    {
        std::string text(text_length, 'x');
        std::thread peer(write_flood, master, std::cref(flood));
        send_string(text.c_str());
        peer.join();
        settle();
    }
    int master = -1;
    int slave = -1;
};

// A flood, some bytes read, a second flood, then everything read.
struct FloodCase {
    const char* name;
    size_t first_flood;
    size_t read_between;
    size_t second_flood;
};

void PrintTo(const FloodCase& c, std::ostream* os)
{
    *os << c.name;
}

class RingFloodWhileTyping : public RingFlood, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(RingFloodWhileTyping, KeepsEveryByteThatFitsInOrder)
{
    const FloodCase& c = GetParam();
    RingModel model;
    Bytes first = flood_bytes(0, c.first_flood);
    type_during_flood(first, 300);
    model.arrive(first);
    Bytes early;
    for (size_t i = 0; i < c.read_between; i++) {
        int16_t byte = get_comm();
        ASSERT_GE(byte, 0) << "ring ran dry after " << i << " bytes";
        early.push_back(uint8_t(byte));
    }
    ASSERT_EQ(early, model.take(c.read_between));

    Bytes second = flood_bytes(c.first_flood, c.second_flood);
    if (!second.empty())
        type_during_flood(second, 300);
    model.arrive(second);
    Bytes rest = take_all();
    Bytes expected = model.take(size_t(rx_ring_size) * 2);
    ASSERT_EQ(rest.size(), expected.size());
    EXPECT_EQ(rest, expected);

    // The counters still agree: empty now, and the next bytes come through in order.
    EXPECT_EQ(get_comm(), -1);
    const uint8_t later[] = {0xFF, 0x00, 0x18};
    ASSERT_EQ(write(master, later, sizeof later), ssize_t(sizeof later));
    settle();
    EXPECT_EQ(take_all(), Bytes(later, later + sizeof later));
}

INSTANTIATE_TEST_SUITE_P(Floods, RingFloodWhileTyping,
                         ::testing::Values(FloodCase{"FillsTheRingExactly", 8192, 0, 0},
                                           FloodCase{"OverflowKeepsTheFirst8192", 8192 + 3000, 0, 0},
                                           FloodCase{"WrapsAroundWhenPartlyRead", 5000, 3000, 6000},
                                           FloodCase{"OverflowsAfterAWrap", 6000, 1000, 6000},
                                           FloodCase{"RefillsAfterBeingFull", 9000, 8192, 8192}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                             return std::string(info.param.name);
                         });

// The peer floods while a block goes out and keeps watching the line: once the
// block's last byte has come it sends after_block more bytes and stops.
struct BlockFlood {
    size_t written = 0;          // flood bytes written in all
    size_t after_block_from = 0; // index of the first one written after the last block byte
    Bytes line;                  // what the program sent
};

void flood_around_block(int master, size_t block_length, size_t after_block, BlockFlood* result)
{
    // The flood during the block stops a little before its end, so that what
    // still waits in the host device when the ring is emptied stays small.
    const size_t quiet_before_end = 100;
    // The block takes well under a second; the limit is for a machine so
    // loaded that the program gets the processor only now and then.
    int64_t give_up = now_ms() + 60000;
    while (result->line.size() < block_length && now_ms() < give_up) {
        uint8_t buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0)
            result->line.insert(result->line.end(), buffer, buffer + got);
        if (result->line.size() + quiet_before_end < block_length) {
            Bytes chunk = flood_bytes(result->written, 64);
            ssize_t put = write(master, chunk.data(), chunk.size());
            if (put > 0)
                result->written += size_t(put);
        }
        usleep(200);
    }
    result->after_block_from = result->written;
    write_flood(master, flood_bytes(result->written, after_block));
    result->written += after_block;
}

// Where a run of flood bytes begins in the flood, or -1.
long flood_position(const Bytes& bytes, size_t limit)
{
    const size_t key = 8;
    if (bytes.size() < key)
        return -1;
    for (size_t i = 0; i + key <= limit; i++) {
        size_t k = 0;
        while (k < key && flood_byte(i + k) == bytes[k])
            k++;
        if (k == key)
            return long(i);
    }
    return -1;
}

class RingFloodDuringBlock : public RingFlood, public ::testing::WithParamInterface<size_t> {};

TEST_P(RingFloodDuringBlock, KeepsWhatArrivesAfterTheLastByteUpToTheRingSize)
{
    const size_t after_block = GetParam();
    Bytes block(1029);
    for (size_t i = 0; i < block.size(); i++)
        block[i] = uint8_t(i * 7 + 3);
    BlockFlood flood;
    std::thread peer(flood_around_block, master, block.size(), after_block, &flood);
    send_block(block.data(), uint16_t(block.size()));
    peer.join();
    settle();

    // The block went out whole and unchanged through the flood.
    ASSERT_EQ(flood.line, block);
    ASSERT_GT(flood.after_block_from, 0u) << "no flood while the block went out";

    // The ring was emptied just before the last byte: it holds one unbroken
    // run of the flood that reaches back at least to the first byte sent
    // after the block, as long as the ring had room.
    Bytes held = take_all();
    ASSERT_GE(held.size(), 8u);
    long from = flood_position(held, flood.written);
    ASSERT_GE(from, 0) << "ring holds bytes that are no run of the flood";
    EXPECT_LE(size_t(from), flood.after_block_from) << "bytes sent after the block were lost";
    size_t expected_count = std::min(size_t(rx_ring_size), flood.written - size_t(from));
    ASSERT_EQ(held.size(), expected_count);
    EXPECT_EQ(held, flood_bytes(size_t(from), expected_count));
    EXPECT_EQ(get_comm(), -1);
}

INSTANTIATE_TEST_SUITE_P(AfterBlock, RingFloodDuringBlock,
                         ::testing::Values(size_t(4000), size_t(8192 + 2000)));

} // namespace
