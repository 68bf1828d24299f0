// The choice of port, interrupt mask, rate and device from ZAR and the
// command line, the rate check, the trace line, the warning about options
// sender does not know, and the long options read by their table.
#include <cstdlib>
#include <string>
#include <vector>

#include "sender/comm/serial_driver.h"
#include "sender/command_line.h"
#include "sender/console.h"
#include "tests/sender_platform/test_support.h"

namespace {

// One row gives ZAR and the arguments, then the settings that must come of them.
struct ScanCase {
    const char* zar;               // null: ZAR not set
    std::vector<const char*> args; // after the program name
    uint16_t port;
    // The mask has the bit of the port's interrupt set: 0x10 is 1 << 4 for the first port, 0x08 is
    // 1 << 3 for the second.
    uint16_t mask;
    // Sixteen bits cannot hold 115200, so that rate is kept as 65535.
    uint16_t baud;
    // The divisor is 115200 divided by the rate, for instance 115200 / 9600 = 12; 65535 counts as
    // 115200 and gives 1.
    uint16_t divisor;
    const char* device;
    // A piece that must occur somewhere in the trace line. Rates above 32767 appear as signed
    // 16-bit numbers: 57600 - 65536 = -7936. The comma after a number keeps a longer one from
    // matching.
    const char* trace;
};

// A missing or zero rate means 9600, and any -p value here other than 2 means the first port. The
// last option of a kind wins, and the command line overrides ZAR setting by setting: ZAR "-p2
// -b2400" with -b9600 keeps port 2. Inside ZAR an option may follow other text without a blank, as
// in "-b19200x-p2". A slash there counts in "/p2" alone, but not in "/p2 -b2400".
const ScanCase scan_cases[] = {
    {nullptr, {}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "port = 03f8, baud = 9600, IRQ = 0010"},
    {nullptr, {"-b0"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "baud = 9600"},
    {nullptr, {"-b"}, 0x3F8, 0x10, 9600, 12, "/dev/ttyS0", "baud = 9600"},
    {nullptr, {"-b65535"}, 0x3F8, 0x10, 65535, 1, "/dev/ttyS0", "baud = -1,"},
    {nullptr, {"-b57600"}, 0x3F8, 0x10, 57600, 2, "/dev/ttyS0", "baud = -7936,"},
    // 115200 is another way to write 65535; 38400 has divisor 3.
    {nullptr, {"-b115200"}, 0x3F8, 0x10, 65535, 1, "/dev/ttyS0", "baud = -1,"},
    {"-b115200", {}, 0x3F8, 0x10, 65535, 1, "/dev/ttyS0", "baud = -1,"},
    {nullptr, {"-b38400"}, 0x3F8, 0x10, 38400, 3, "/dev/ttyS0", "baud = -27136,"},
    {"-p2 -b38400", {}, 0x2F8, 0x08, 38400, 3, "/dev/ttyS1", "baud = -27136,"},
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
    // A blank after -d: the next argument, or the next word of ZAR, is the device.
    {nullptr, {"-d", "/dev/ttyUSB0", "-p2"}, 0x2F8, 0x08, 9600, 12, "/dev/ttyUSB0", "port = 02f8"},
    {nullptr, {"/D", "-b2400"}, 0x3F8, 0x10, 9600, 12, "-b2400", "baud = 9600"},
    {nullptr, {"-b2400", "-d"}, 0x3F8, 0x10, 2400, 48, "/dev/ttyS0", "baud = 2400"},
    {"-d /dev/ttyUSB1 -p2", {}, 0x2F8, 0x08, 9600, 12, "/dev/ttyUSB1", "port = 02f8"},
    {"-d  /dev/x-p2 -b2400", {}, 0x3F8, 0x10, 2400, 48, "/dev/x-p2", "baud = 2400"},
    // A path that begins with '/' is a pattern, not an option.
    {"-b2400 -p2", {"/bin/x*", "/pub/y"}, 0x2F8, 0x08, 2400, 48, "/dev/ttyS1", "baud = 2400"},
    {"-b2400", {"/b300"}, 0x3F8, 0x10, 300, 384, "/dev/ttyS0", "baud = 300"},
};

class OptionScanTest : public PlatformTest, public ::testing::WithParamInterface<ScanCase> {};

// init_comm leaves its choice in the comm_ globals, the fake device and the simulated UART, and
// the test compares all three with the row.
TEST_P(OptionScanTest, ChoosesPortMaskRateAndDevice)
{
    const ScanCase& c = GetParam();
    // A null row sets nothing and so relies on ZAR being absent when the test starts.
    if (c.zar != nullptr)
        setenv("ZAR", c.zar, 1);
    std::vector<char*> argv;
    std::vector<std::string> texts = {"sender"};
    for (const char* a : c.args)
        texts.push_back(a);
    // The pointers are taken only after the last push_back. A growing vector moves its strings,
    // and short ones carry their characters inside the object, so earlier pointers would dangle.
    for (std::string& t : texts)
        argv.push_back(t.data());

    testing::internal::CaptureStdout();
    // No null pointer follows the last argument, unlike in main, so the count alone marks the end.
    init_comm(int(argv.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(comm_port, c.port);
    EXPECT_EQ(comm_irq_mask, c.mask);
    EXPECT_EQ(comm_baud, c.baud);
    EXPECT_EQ(fake_device.path, c.device);
    UartState uart = uart_state(c.port);
    // The rate sits in two byte registers: 300 bit/s needs 384, which is 0x80 in the low one and 1
    // in the high one, and 0x80 | 1 << 8 is 384 again.
    EXPECT_EQ(uart.divisor_low | uart.divisor_high << 8, c.divisor);
    EXPECT_TRUE(uart.attached);
    // Only a match at position 0 counts, so nothing may be printed before the trace line.
    EXPECT_EQ(out.rfind("init_comm -> ", 0), 0u) << out;
    EXPECT_NE(out.find(c.trace), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
}

// Each row becomes a test of its own, so a new case needs only a new row.
INSTANTIATE_TEST_SUITE_P(Table, OptionScanTest, ::testing::ValuesIn(scan_cases));

TEST_F(PlatformTest, TraceLineWithDefaultsIsExact)
{
    // An array and not a literal, because argv holds pointers to writable characters.
    char name[] = "sender";
    char* argv[] = {name};
    testing::internal::CaptureStdout();
    init_comm(1, argv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "init_comm -> port = 03f8, baud = 9600, IRQ = 0010\n");
}

TEST_F(PlatformTest, AcceptedRatesAreExactlyTheTable)
{
    // The loop needs no check of its own: a refused rate would end the whole test program with
    // code 1. Zero is accepted, as it stands for no rate given.
    for (uint16_t rate : {65535, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300, 0})
        check_baud(rate);
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the tests. 14400
    // divides 115200 evenly, by 8, and is still refused: the table decides, not the arithmetic.
    EXPECT_EXIT(check_baud(14400), ::testing::ExitedWithCode(1), "^Illegal baud rate : 14400\n$");
    EXPECT_EXIT(check_baud(110), ::testing::ExitedWithCode(1), "^Illegal baud rate : 110\n$");
}

struct IllegalCase {
    const char* zar;
    std::vector<const char*> args;
    // A regular expression for standard error; ^ and $ make it cover the whole output, so a second
    // message would fail.
    const char* message;
};

// Each rate is checked as it is read: 14400 is refused although a legal -b2400 follows, and one in
// ZAR is refused although the command line would override it. 230400 must not appear as its low 16
// bits, 33792. A negative number does wrap: -5 becomes 65536 - 5 = 65531. In ZAR the option is
// found even behind an x.
const IllegalCase illegal_cases[] = {
    // A rate beyond 16 bits is named as typed.
    {nullptr, {"-b230400"}, "^Illegal baud rate : 230400\n$"},
    {nullptr, {"-b9600", "-b14400", "-b2400"}, "^Illegal baud rate : 14400\n$"},
    {"-b14400", {"-b9600"}, "^Illegal baud rate : 14400\n$"},
    {"-b230400", {}, "^Illegal baud rate : 230400\n$"},
    {nullptr, {"-b-5"}, "^Illegal baud rate : 65531\n$"},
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
    // If init_comm returned, exit(0) would end the child with the wrong code, so a rate that slips
    // through fails the test.
    EXPECT_EXIT(
        {
            init_comm(int(argv.size()), argv.data());
            exit(0);
        },
        ::testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(Table, IllegalRateTest, ::testing::ValuesIn(illegal_cases));

// The default rate passes its check, so the failed open is the only message. Its reason is the
// system's text for the error number set in the fake device.
TEST_F(PlatformTest, DeviceThatCannotBeOpenedIsNamedWithTheReason)
{
    fake_device.open_errno = ENOENT;
    setenv("ZAR", "-d/dev/ttyUSB9", 1);
    char name[] = "sender";
    char* argv[] = {name};
    EXPECT_EXIT(init_comm(1, argv), ::testing::ExitedWithCode(1),
                "^Can't open serial port /dev/ttyUSB9: No such file or directory\n$");
}

// A leading dash settles it, whatever follows, even slashes. After a leading slash the rest
// decides: /p2 is an option, while /tmp is a path although it has no second slash. A dash further
// in does not count here, unlike in ZAR.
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

// The program name and the arguments as main would get them.
struct Arguments {
    // All strings are stored before the first pointer is taken, since a later push_back could move
    // them.
    explicit Arguments(const std::vector<const char*>& args)
    {
        texts.push_back("sender");
        for (const char* a : args)
            texts.push_back(a);
        for (std::string& t : texts)
            pointers.push_back(t.data());
    }
    int count() { return int(pointers.size()); }
    char** values() { return pointers.data(); }
    // Owns the characters that pointers refers to. A copy of the struct would have its own
    // strings, but pointers still aimed at those of the original.
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

// One row pairs the input with the warnings it must cause; the line report that follows them is
// added by the test.
struct WarningCase {
    const char* zar;
    std::vector<const char*> args;
    const char* warnings; // standard error, exactly
};

// Both ends of the pause range are legal, 0 and 1000000, and 1000001 is the first value refused.
// The number must be digits throughout, so 1e3 is not read as 1, and twenty nines, more than 64
// bits can hold, are refused instead of wrapping round. A missing "=" and an empty value have
// different messages. The word after a lone -d is taken as the device and never judged as an
// option.
const WarningCase warning_cases[] = {
    {nullptr, {"-x"}, "Unknown option -x ignored\n"},
    {nullptr, {"-b115200", "-d", "/dev/ttyUSB0"}, ""},
    {nullptr,
     {"game.prg", "-q7", "--frobnicate", "/z", "-b2400"},
     "Unknown option -q7 ignored\nUnknown option --frobnicate ignored\nUnknown option /z ignored\n"},
    {nullptr, {"--speed=100", "--hlp"}, "Unknown option --speed=100 ignored\nUnknown option --hlp ignored\n"},
    {nullptr, {"-", "--"}, "Unknown option - ignored\nUnknown option -- ignored\n"},
    {nullptr, {"--pause=0", "--pause=250", "--pause=1000000"}, ""},
    {nullptr,
     {"--pause", "--pause=", "--pause=-1", "--pause=1e3", "--pause=1000001", "--pause=99999999999999999999"},
     "Option --pause needs a value, ignored\n"
     "Option --pause= needs microseconds from 0 to 1000000, ignored\n"
     "Option --pause=-1 needs microseconds from 0 to 1000000, ignored\n"
     "Option --pause=1e3 needs microseconds from 0 to 1000000, ignored\n"
     "Option --pause=1000001 needs microseconds from 0 to 1000000, ignored\n"
     "Option --pause=99999999999999999999 needs microseconds from 0 to 1000000, ignored\n"},
    // The letters sender knows, in either case and with either mark, and patterns.
    {nullptr, {"-p2", "/P1", "-B9600", "-b", "-d/dev/ttyUSB0", "/D/dev/ttyS1", "/bin/x*"}, ""},
    // ZAR is read in silence.
    {"-x -q7 --pause=5 /z -b2400", {}, ""},
    {"-x", {"-y"}, "Unknown option -y ignored\n"},
};

class UnknownOptionTest : public PlatformTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(UnknownOptionTest, IsNamedOnStandardErrorAndTheTraceLineStaysExact)
{
    const WarningCase& c = GetParam();
    if (c.zar != nullptr)
        setenv("ZAR", c.zar, 1);
    Arguments arguments(c.args);
    // The two streams are captured apart, so a warning that strayed into the console output would
    // show.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    init_comm(arguments.count(), arguments.values());
    std::string errors = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    // The line in use follows the warnings.
    std::string line =
        "Line: " + fake_device.path + " at " + std::to_string(line_bit_rate(comm_baud)) + " bit/s\n";
    // Equality also fixes the order: all warnings first, then the line in use.
    EXPECT_EQ(errors, c.warnings + line);
    EXPECT_EQ(out.rfind("init_comm -> port = ", 0), 0u) << out;
    // The first newline must be the last character, so standard output holds exactly one line.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownOptionTest, ::testing::ValuesIn(warning_cases));

// What the rows of the test table were given, in order.
std::vector<std::string> applied;

// Records the call and changes the rate, so a test can see both that the row ran and when. The
// null check is needed because a std::string must not be built from a null pointer, and it keeps
// "no value" apart from an empty one.
void apply_flag(CommandLine& line, const char* value)
{
    applied.push_back(std::string("flag:") + (value == nullptr ? "null" : value));
    line.baud = 1200;
}

void apply_level(CommandLine& line, const char* value)
{
    applied.push_back(std::string("level:") + (value == nullptr ? "null" : value));
    // The device is also what -d sets, so the two can compete for it in one scan.
    line.device = value;
}

// The row with the null name ends the table.
const LongOption test_table[] = {
    {"flag", OptionValue::none, apply_flag},
    {"level", OptionValue::required, apply_level},
    {nullptr, OptionValue::none, nullptr},
};

struct LongCase {
    const char* argument;
    const char* applied; // what the row was given, or "" when it was not called
    const char* warning;
};

// The name runs to the first "=", so "a=b" arrives whole as a value. It must match in full and in
// the same case, unlike the single letters, where -B works as -b. An empty value still counts as
// given: "--level=" reaches its row, which has to judge the content itself. An empty name matches
// nothing.
const LongCase long_cases[] = {
    {"--flag", "flag:null", ""},
    {"--level=3", "level:3", ""},
    {"--level=", "level:", ""},
    {"--level=a=b", "level:a=b", ""},
    {"--level", "", "Option --level needs a value, ignored\n"},
    {"--flag=1", "", "Option --flag=1 takes no value, ignored\n"},
    {"--flagx", "", "Unknown option --flagx ignored\n"},
    {"--fla", "", "Unknown option --fla ignored\n"},
    {"--FLAG", "", "Unknown option --FLAG ignored\n"},
    {"--=3", "", "Unknown option --=3 ignored\n"},
    // A long option is written with two dashes only.
    {"/-flag", "", "Unknown option /-flag ignored\n"},
};

// No fake device is needed here, since scan_argument only fills a CommandLine.
class LongOptionTest : public ::testing::TestWithParam<LongCase> {};

TEST_P(LongOptionTest, IsFoundByItsWholeNameAndGetsItsValue)
{
    const LongCase& c = GetParam();
    // The list is shared by all tests in the file, so calls left from an earlier one must go
    // first.
    applied.clear();
    CommandLine line;
    testing::internal::CaptureStderr();
    scan_argument(c.argument, line, test_table);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    std::string expected = c.applied;
    // An empty text in the row means no call at all, so it becomes an empty list and not a list
    // with one empty string. Comparing whole lists also catches a row called twice.
    EXPECT_EQ(applied, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(Table, LongOptionTest, ::testing::ValuesIn(long_cases));

// Long options act at their place in the order. The rate goes 300, 1200 by --flag, then 2400; the
// device goes from ttyUSB1 by --level to ttyUSB2. Were the long ones applied after the letters,
// the result would be 1200 and ttyUSB1.
TEST_F(PlatformTest, LongOptionsTakeTheirTurnAmongTheLetters)
{
    applied.clear();
    CommandLine line;
    for (const char* argument : {"-b300", "--flag", "-b2400", "--level=/dev/ttyUSB1", "-d/dev/ttyUSB2"})
        scan_argument(argument, line, test_table);
    EXPECT_EQ(applied, (std::vector<std::string>{"flag:null", "level:/dev/ttyUSB1"}));
    EXPECT_EQ(line.baud, 2400);
    EXPECT_EQ(line.device, "/dev/ttyUSB2");
}

TEST_F(PlatformTest, PauseAfterEachByteIsTheLastOneGivenAndStaysWhenNoneIs)
{
    struct PauseCase {
        std::vector<const char*> args;
        int32_t pause_us;
    };
    // In the last row the illegal value is ignored and the 40 before it stays, so a bad option
    // does not bring the default back.
    const PauseCase cases[] = {
        {{"a.prg"}, default_byte_pause_us},
        {{"--pause=0", "a.prg"}, 0},
        {{"a.prg", "--pause=7", "--pause=250"}, 250},
        {{"--pause=40", "--pause=x"}, 40},
    };
    // All cases run within one test, so each pass has to start and undo the set-up itself:
    // reset_console before init_comm, restore_comm after it.
    for (const PauseCase& c : cases) {
        reset_console();
        Arguments arguments(c.args);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        init_comm(arguments.count(), arguments.values());
        // The text is not looked at, but the captures must end here: gtest allows only one per
        // stream at a time, and the next pass starts new ones.
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(byte_pause_us, c.pause_us) << c.args.size();
        restore_comm();
    }
    // The first case compares the default with itself and would not notice a new value; this line
    // pins the number that the usage text promises.
    EXPECT_EQ(default_byte_pause_us, 100);
}

// choose_settings makes the same choice from ZAR and the command line as init_comm, but only
// returns it. Here -b300 replaces ZAR's rate of 2400, while port and device still come from ZAR.
TEST_F(PlatformTest, SettingsAreChosenWithoutOpeningThePort)
{
    setenv("ZAR", "-p2 -b2400 -d/dev/ttyUSB0", 1);
    Arguments arguments({"-b300", "x.prg"});
    CommandLine line = choose_settings(arguments.count(), arguments.values());
    EXPECT_EQ(line.port, 0x2F8);
    EXPECT_EQ(line.irq_mask, 0x08);
    EXPECT_EQ(line.baud, 300);
    EXPECT_EQ(line.device, "/dev/ttyUSB0");
    // The port asked about is the one chosen, since that is where an attached UART would show.
    EXPECT_FALSE(uart_state(0x2F8).attached);
    EXPECT_EQ(fake_device.opens, 0);
}

} // namespace
