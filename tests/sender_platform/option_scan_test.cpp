// The choice of port, interrupt mask, rate and device from ZAR and the
// command line, the rate check and the trace line.
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/serial_driver.h"
#include "test_support.h"

namespace {

// Runs init_comm on tables of ZAR texts and arguments and compares the globals it sets, the device
// path it opens, the emulated port's divisor and the line it prints. ZAR is read first and the
// command line after it, so a later option replaces an earlier one. A rejected rate or device ends
// the process with code 1, so those cases run in a child process through EXPECT_EXIT and match its
// error output. Most tests use fake_device, whose errno fields force failures; one goes to the
// real file system.
struct ScanCase {
    const char* zar;               // null: ZAR not set
    std::vector<const char*> args; // after the program name
    uint16_t port;
    uint16_t mask;
    uint16_t baud;
    // 115200 / baud, rounded down: 12 for 9600, and 1 for 65535.
    uint16_t divisor;
    const char* device;
    // Text that must occur somewhere in the printed line, not the whole line.
    const char* trace;
};

// The trace prints the rate as a signed 16-bit number, so 57600 shows as 57600 - 65536 = -7936. A
// bare -p or -b goes back to the default. In ZAR an option may start inside a word, as in
// "-b19200x-p2", and '/' introduces one only when the text has no '-': "/p2" selects the second
// port, "/p2 -b2400" does not.
const ScanCase scan_cases[] = {
    {nullptr, {}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "port = 03f8, baud = 9600, IRQ = 0010"},
    {nullptr, {"-b0"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "baud = 9600"},
    {nullptr, {"-b"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "baud = 9600"},
    {nullptr, {"-b65535"}, 0x3F8, 0x10, 65535, 1, "/dev/ttyS0", "baud = -1,"},
    {nullptr, {"-b57600"}, 0x3F8, 0x10, 57600, 2, "/dev/ttyS0", "baud = -7936,"},
    {nullptr, {"-B300"}, 0x3F8, 0x10, 300, 384, "/dev/ttyS0", "baud = 300,"},
    {nullptr, {"-b 1200"}, 0x3F8, 0x10, 1200, 96, "/dev/ttyS0", "baud = 1200,"},
    {nullptr, {"-p2"}, 0x2F8, 0x08, 9600, 12, "/dev/ttyS1", "port = 02f8, baud = 9600, IRQ = 0008"},
    {nullptr, {"/P2"}, 0x2F8, 0x08, 9600, 12, "/dev/ttyS1", "port = 02f8"},
    {nullptr, {"-p2", "-p"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "port = 03f8"},
    {nullptr, {"-p1"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "port = 03f8"},
    {nullptr, {"-px"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "port = 03f8"},
    {nullptr, {"game.prg", "-x", "-q7", "*.o"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "port = 03f8"},
    {"-p2 -b2400", {}, 0x2F8, 0x08, 2400, 48, "/dev/ttyS1", "port = 02f8, baud = 2400, IRQ = 0008"},
    {"-p2 -b2400", {"-b9600"}, 0x2F8, 0x08, 9600, 12, "/dev/ttyS1", "baud = 9600"},
    {"-p2 -b2400", {"-p1"}, 0x3F8, 0x10, 2400, 48, "/dev/ttyS0", "port = 03f8"},
    {"/p2 -b2400", {}, 0x3F8, 0x10, 2400, 48, "/dev/ttyS0", "port = 03f8, baud = 2400"},
    {"/p2", {}, 0x2F8, 0x08, 9600, 12, "/dev/ttyS1", "port = 02f8"},
    {"-P2 -B4800", {}, 0x2F8, 0x08, 4800, 24, "/dev/ttyS1", "baud = 4800"},
    {"-b19200x-p2", {}, 0x2F8, 0x08, 19200, 6, "/dev/ttyS1", "baud = 19200"},
    {"-b", {}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "baud = 9600"},
    {"-", {}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "port = 03f8"},
    // Only nine digits are kept: the first nine zeros read as 0, the rest is not read.
    {"-b0000000002400", {}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "baud = 9600"},
    {"-b000000300", {}, 0x3F8, 0x10, 300, 384, "/dev/ttyS0", "baud = 300"},
    // The device text runs to the next blank, so the -p2 inside it is no option.
    {"-d/dev/x-p2 -b2400", {}, 0x3F8, 0x10, 2400, 48, "/dev/x-p2", "baud = 2400"},
    {"-D/dev/ttyUSB0 -p2", {}, 0x2F8, 0x08, 9600, 12, "/dev/ttyUSB0", "port = 02f8"},
    {"-d/dev/ttyUSB0", {"-d/dev/ttyACM1"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyACM1", "port = 03f8"},
    {nullptr, {"-p2", "-d/dev/ttyUSB3"}, 0x2F8, 0x08, 9600, 12, "/dev/ttyUSB3", "port = 02f8"},
    // A path that begins with '/' is a pattern, not an option.
    {"-b2400 -p2", {"/bin/x*", "/pub/y"}, 0x2F8, 0x08, 2400, 48, "/dev/ttyS1", "baud = 2400"},
    {"-b2400", {"/b300"}, 0x3F8, 0x10, 300, 384, "/dev/ttyS0", "baud = 300"},
};

class OptionScanTest : public PlatformTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(OptionScanTest, ChoosesPortMaskRateAndDevice)
{
    const ScanCase& c = GetParam();
    if (c.zar != nullptr)
        setenv("ZAR", c.zar, 1);
    std::vector<char*> argv;
    std::vector<std::string> texts = {"sender"};
    for (const char* a : c.args)
        texts.push_back(a);
    // The pointers are taken only once texts is complete. Another push_back could move the
    // strings, and short ones hold their characters inside the object, so earlier pointers would
    // dangle. No null pointer closes argv here; the count passed to init_comm is the only limit.
    for (std::string& t : texts)
        argv.push_back(t.data());

    testing::internal::CaptureStdout();
    init_comm(int(argv.size()), argv.data());
    // Capturing ends before the checks, so that their failure messages are not swallowed.
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(comm_port, c.port);
    EXPECT_EQ(comm_irq_mask, c.mask);
    EXPECT_EQ(comm_baud, c.baud);
    EXPECT_EQ(fake_device.path, c.device);
    UartState uart = uart_state(c.port);
    // The shift binds tighter than the |. For 300 baud the high byte 1 and the low byte 0x80 give
    // 384.
    EXPECT_EQ(uart.divisor_low | uart.divisor_high << 8, c.divisor);
    EXPECT_TRUE(uart.attached);
    EXPECT_EQ(out.rfind("init_comm -> ", 0), 0u) << out;
    EXPECT_NE(out.find(c.trace), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(Table, OptionScanTest, ::testing::ValuesIn(scan_cases));

TEST_F(PlatformTest, TraceLineWithDefaultsIsExact)
{
    char name[] = "sender";
    char* argv[] = {name};
    testing::internal::CaptureStdout();
    init_comm(1, argv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "init_comm -> port = 03f8, baud = 9600, IRQ = 0010\n");
}

TEST_F(PlatformTest, AcceptedRatesAreExactlyTheTable)
{
    // A refused rate would end the whole test program, so returning from each call is the check. 0
    // passes too, in line with -b0 selecting 9600 in the table above.
    for (uint16_t rate : {65535, 57600, 19200, 9600, 4800, 2400, 1200, 300, 0})
        check_baud(rate);
    EXPECT_EXIT(check_baud(38400), ::testing::ExitedWithCode(1), "^Illegal baud rate : 38400\n$");
    EXPECT_EXIT(check_baud(110), ::testing::ExitedWithCode(1), "^Illegal baud rate : 110\n$");
}

struct IllegalCase {
    const char* zar;
    std::vector<const char*> args;
    const char* message;
};

// 115200 does not fit 16 bits and is reported as 115200 - 65536 = 49664. A bad rate is fatal even
// when a good one follows it, on the command line or after ZAR, so each rate is checked when it is
// read and not just the final one.
const IllegalCase illegal_cases[] = {
    {nullptr, {"-b115200"}, "^Illegal baud rate : 49664\n$"},
    {nullptr, {"-b9600", "-b38400", "-b2400"}, "^Illegal baud rate : 38400\n$"},
    {"-b38400", {"-b9600"}, "^Illegal baud rate : 38400\n$"},
    {"-b115200", {}, "^Illegal baud rate : 49664\n$"},
    {"-b2400 x-b7", {}, "^Illegal baud rate : 7\n$"},
};

class IllegalRateTest : public PlatformTest, public ::testing::WithParamInterface<IllegalCase> {};

TEST_P(IllegalRateTest, EndsWithCodeOneBeforeTheDeviceIsOpened)
{
    const IllegalCase& c = GetParam();
    if (c.zar != nullptr)
        setenv("ZAR", c.zar, 1);
    std::vector<std::string> texts = {"sender"};
    for (const char* a : c.args)
        texts.push_back(a);
    std::vector<char*> argv;
    for (std::string& t : texts)
        argv.push_back(t.data());
    // A device that cannot be opened would add its own message, so the rate is checked first.
    fake_device.open_errno = ENOENT;
    // Reaching exit(0) means the rate was accepted, and the wrong code fails the test. The pattern
    // is anchored at both ends, so an added message about the device would fail it as well.
    EXPECT_EXIT(
        {
            init_comm(int(argv.size()), argv.data());
            exit(0);
        },
        ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(Table, IllegalRateTest, ::testing::ValuesIn(illegal_cases));

TEST_F(PlatformTest, DeviceThatCannotBeOpenedIsNamedWithTheReason)
{
    fake_device.open_errno = ENOENT;
    setenv("ZAR", "-d/dev/ttyUSB9", 1);
    char name[] = "sender";
    char* argv[] = {name};
    EXPECT_EXIT(init_comm(1, argv), ::testing::ExitedWithCode(1),
                "^Can't open serial port /dev/ttyUSB9: No such file or directory\n$");
}

// Here the open succeeds and applying the settings fails; the message has the same form with the
// other reason.
TEST_F(PlatformTest, DeviceThatRefusesTheLineSettingsIsNamedWithTheReason)
{
    fake_device.configure_errno = EINVAL;
    comm_device = "/dev/ttyUSB9";
    EXPECT_EXIT(setup_comm(0x3F8, 0x10, 9600), ::testing::ExitedWithCode(1),
                "^Can't open serial port /dev/ttyUSB9: Invalid argument\n$");
}

TEST_F(PlatformTest, RealDeviceThatIsNoTerminalIsRefused)
{
    // Turns from the fake device to the program's own host side, so the two paths below are really
    // opened.
    set_host_serial(nullptr);
    std::string dir = make_temp_dir();
    std::string path = dir + "/plain";
    // A plain file can be opened but has no terminal settings, which gives a different reason from
    // the missing file further down.
    write_file(path, 3);
    comm_device = path;
    EXPECT_EXIT(setup_comm(0x3F8, 0x10, 9600), ::testing::ExitedWithCode(1),
                "^Can't open serial port " + path + ": Inappropriate ioctl for device\n$");
    comm_device = dir + "/missing";
    EXPECT_EXIT(setup_comm(0x3F8, 0x10, 9600), ::testing::ExitedWithCode(1),
                "^Can't open serial port " + dir + "/missing: No such file or directory\n$");
    remove_tree(dir);
}

// A leading '-' is enough, whatever follows. After '/', "/tmp" is refused although it has no
// second slash, so the slash count alone does not decide.
TEST(OptionArgument, SlashArgumentsAreOptionsOnlyWhenNoPath)
{
    EXPECT_TRUE(is_option_argument("-p2"));
    EXPECT_TRUE(is_option_argument("-/x/y"));
    EXPECT_TRUE(is_option_argument("/p2"));
    EXPECT_FALSE(is_option_argument("/home/me/game.prg"));
    EXPECT_FALSE(is_option_argument("/tmp"));
    EXPECT_FALSE(is_option_argument("game.prg"));
    EXPECT_FALSE(is_option_argument("a-b"));
}

} // namespace
