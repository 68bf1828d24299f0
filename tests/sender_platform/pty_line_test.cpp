// The real layer over a pseudo-terminal: the host device opened exclusively
// and set raw 8N1 at the programmed rate, paced bytes out, bytes in through
// the interrupt path, and the device's own settings back at the end.
#include <fcntl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "tests/sender_platform/test_support.h"

namespace {

class PtyLineTest : public PlatformTest {
  protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // The base SetUp has just installed fake_serial_ops. Passing null afterwards selects the
        // real device, and the reverse order would leave the recording one in place.
        set_host_serial(nullptr);
        ASSERT_TRUE(open_pty(&pty)) << "no pseudo-terminal available";
    }
    void TearDown() override
    {
        // The base runs restore_comm, which needs the device to still exist so that its settings
        // can be put back; the pair is closed only after that.
        PlatformTest::TearDown();
        close_pty(&pty);
    }
    // Takes bytes from the ring until count arrived or two seconds passed.
    std::vector<uint8_t> receive(size_t count)
    {
        std::vector<uint8_t> bytes;
        uint32_t start = read_ticks();
        while (bytes.size() < count && elapsed_ticks(start, read_ticks()) < 2 * ticks_per_second) {
            // get_comm answers -1 when nothing is waiting, so the result is kept in 16 bits with a
            // sign: a received 0xFF is 255 and still counts as a byte.
            int16_t byte = get_comm();
            if (byte >= 0)
                bytes.push_back(uint8_t(byte));
        }
        return bytes;
    }
    PtyPair pty;
};

int64_t now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST_F(PtyLineTest, DeviceIsRawEightNOneAtTheRateAndRestoredAfter)
{
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
    // The starting state differs from what setup_comm asks for in rate, line mode and flow
    // control, so both the change and the restoring show up.
    cfsetospeed(&before, B2400);
    cfsetispeed(&before, B2400);
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_iflag |= IXON | ICRNL;
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &before), 0);
    // Reads the settings back because a terminal driver may adjust what was asked for; the
    // comparison at the end needs what the device really held.
    ASSERT_EQ(tcgetattr(pty.slave, &before), 0);

    setup_comm(0x3F8, 0x10, 9600, pty.slave_path);
    termios during{};
    // The test's own slave descriptor and the path opened by the layer are the same terminal, so
    // settings made through one are seen through the other.
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    EXPECT_EQ(cfgetospeed(&during), speed_t(B9600));
    EXPECT_EQ(during.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(during.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(during.c_cflag & CLOCAL, 0u);
    EXPECT_NE(during.c_cflag & CREAD, 0u);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    restore_comm();

    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(cfgetospeed(&after), speed_t(B2400));
}

TEST_F(PtyLineTest, RateOf115200IsSetForDivisorOne)
{
    // 115200 does not fit 16 bits. 115200 / 65535 is 1 in whole numbers, and divisor 1 means
    // 115200 bit/s.
    setup_comm(0x2F8, 0x08, 65535, pty.slave_path);
    termios during{};
    ASSERT_EQ(tcgetattr(pty.slave, &during), 0);
    EXPECT_EQ(cfgetospeed(&during), speed_t(B115200));
}

TEST_F(PtyLineTest, DeviceIsHeldExclusively)
{
    setup_comm(0x3F8, 0x10, 9600, pty.slave_path);
    // The layer refuses to open the same device twice.
    EXPECT_EQ(open_serial_device(0x2F8, pty.slave_path.c_str()), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    if (geteuid() != 0) {
        // Other programs cannot open it either (the superuser may).
        int other = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_EQ(other, -1);
        EXPECT_EQ(errno, EBUSY);
        if (other >= 0)
            close(other);
    }
    restore_comm();
    // Opening the path again shows that restore_comm gave up its hold. This open does not go
    // through setup_comm, so the test closes it itself.
    int again = open_serial_device(0x2F8, pty.slave_path.c_str());
    EXPECT_EQ(again, 0);
    close_serial_device(0x2F8);
}

TEST_F(PtyLineTest, PacedBytesReachTheLine)
{
    setup_comm(0x3F8, 0x10, 19200, pty.slave_path); // 0.52 ms a character
    send_string("\rulk\r");
    std::vector<uint8_t> block(300);
    // Counts down from 255 to 0 and wraps at i = 256, so all 256 byte values occur, control
    // characters included; the last byte is 212.
    for (size_t i = 0; i < block.size(); i++)
        block[i] = uint8_t(255 - i);
    int64_t start = now_ns();
    send_block(block.data(), uint16_t(block.size()));
    // Ten bits at 19200 bit/s take 520833 ns. The first byte may find the line idle, so 299
    // intervals, about 156 ms, are certain.
    int64_t took = now_ns() - start;
    std::vector<uint8_t> line = read_master(pty.master, 200);
    std::vector<uint8_t> expected = {'\r', 'u', 'l', 'k', '\r'};
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(line, expected);
    // Never ahead of the line: 299 character times at least, and a pause after every byte.
    EXPECT_GE(took, 299 * 520833);
    EXPECT_GE(took, 300 * 100000);
}

TEST_F(PtyLineTest, BytesArriveThroughTheInterruptPath)
{
    setup_comm(0x3F8, 0x10, 9600, pty.slave_path);
    // 0xFF must not be confused with the -1 of an empty ring. A terminal that is not raw could
    // translate 0x0D, swallow 0x11 and 0x13, or turn 0x03 into a signal.
    const uint8_t sent[] = {0xFF, 0x00, 0x18, 0x43, 0xFF, 0x0D, 0x0A, 0x11, 0x13, 0x03};
    write_all(pty.master, sent, sizeof sent);
    EXPECT_EQ(receive(sizeof sent), std::vector<uint8_t>(sent, sent + sizeof sent));
    EXPECT_EQ(get_comm(), -1);
    EXPECT_EQ(pic_state().last_eoi, 0x64);
}

TEST_F(PtyLineTest, FullRingHoldsExactlyTheFirst8192Bytes)
{
    setup_comm(0x2F8, 0x08, 65535, pty.slave_path);
    const size_t sent = rx_ring_size + 1808;
    std::vector<uint8_t> bytes(sent);
    // i * 13 alone repeats every 256 bytes; mixing in i >> 8 makes neighbouring stretches of 256
    // differ, so a lost or shifted stretch is noticed.
    for (size_t i = 0; i < sent; i++)
        bytes[i] = uint8_t((i * 13) ^ (i >> 8));
    size_t written = 0;
    // The master does not block and takes only what fits. Servicing interrupts between writes
    // empties the device, without which the 10000 bytes might never all go in.
    while (written < sent) {
        ssize_t put = write(pty.master, bytes.data() + written, sent - written);
        if (put > 0)
            written += size_t(put);
        service_interrupts();
    }
    // Let the rest drain from the host device into the handler.
    uint32_t start = read_ticks();
    while (elapsed_ticks(start, read_ticks()) < 9)
        service_interrupts();
    EXPECT_EQ(pic_state().last_eoi, 0x63);
    // A full ring drops the newest bytes, so the first 8192 must come out unshifted. ASSERT stops
    // at the first mismatch instead of reporting thousands.
    for (int i = 0; i < rx_ring_size; i++) {
        ASSERT_EQ(get_comm(), bytes[size_t(i)]) << i;
    }
    EXPECT_EQ(get_comm(), -1);
    const uint8_t later[] = {0xAA, 0xFF};
    write_all(pty.master, later, sizeof later);
    EXPECT_EQ(receive(2), std::vector<uint8_t>(later, later + 2));
}

TEST_F(PlatformTest, RealDeviceThatIsNoTerminalIsRefused)
{
    set_host_serial(nullptr);
    std::string dir = make_temp_dir();
    std::string path = dir + "/plain";
    write_file(path, 3);
    // EXPECT_EXIT runs the call in a child process and matches its standard error; the ^ and $
    // also rule out further output.
    EXPECT_EXIT(setup_comm(0x3F8, 0x10, 9600, path), ::testing::ExitedWithCode(1),
                "^Can't open serial port " + path + ": Inappropriate ioctl for device\n$");
    EXPECT_EXIT(setup_comm(0x3F8, 0x10, 9600, dir + "/missing"), ::testing::ExitedWithCode(1),
                "^Can't open serial port " + dir + "/missing: No such file or directory\n$");
    remove_tree(dir);
}

} // namespace
