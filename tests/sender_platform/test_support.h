// Shared pieces of the platform tests: a recording stand-in for the host
// serial device, pseudo-terminal pairs, temporary folders, a fresh-state fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sender/platform/platform_testing.h"

// One line setting the layer gave the host device.
struct ConfigureCall {
    uint32_t bit_rate;
    int data_bits;
    char parity;
    int stop_bits;
    bool operator==(const ConfigureCall&) const = default;
};

// What the stand-in device saw and what it will deliver.
struct FakeDevice {
    int open_errno = 0; // open fails with this when not 0
    bool is_open = false;
    std::string path;
    int opens = 0;
    int closes = 0;
    std::vector<ConfigureCall> configures;
    int configure_errno = 0;      // configuring fails with this when not 0
    std::deque<uint8_t> incoming; // bytes waiting to be received
    std::vector<uint8_t> written; // bytes the UART sent
    std::vector<int64_t> written_at; // when each reached the device, monotonic ns
    int refuse_writes = 0;        // writes to refuse before taking bytes again
    int reply_after_written = -1; // when written reaches this size, reply is received
    std::vector<uint8_t> reply;
};

extern FakeDevice fake_device;
extern const HostSerialOps fake_serial_ops;

// A pseudo-terminal pair; the layer opens slave_path, the test talks on master.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string slave_path;
};
// Opens a pair with the master non-blocking; false when none is available.
bool open_pty(PtyPair* pty);
void close_pty(PtyPair* pty);
// Reads what the master has within the time given, until quiet for quiet_ms.
std::vector<uint8_t> read_master(int master, int quiet_ms);
// Writes all bytes to a non-blocking fd, waiting when it is full.
void write_all(int fd, const void* data, size_t length);

// A fresh temporary folder, removed with its files at the end of the test.
std::string make_temp_dir();
void remove_tree(const std::string& path);
void write_file(const std::string& path, size_t size);

// Starts every test from the state of a fresh program, with the stand-in device.
class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
