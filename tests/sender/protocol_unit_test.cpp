// The protocol against a scripted receiver and a fake clock: check values,
// block layouts, console text, tries, time-outs in ticks, the CAN and Ctrl-C
// rules and the skips, each scenario in a child process.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sender/console.h"
#include "sender/file_list.h"
#include "sender/protocol.h"
#include "tests/sender/scripted_line.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the sending protocol against scripted answers and checks what it printed, sent and
// returned, and at which tick. A test resets the scripted line, writes files, fills the file list
// and schedules answers with deliver or play; then run_scenario runs the call in a child and hands
// back a ScenarioOutcome. That order matters, because the child starts from the state the test has
// set up, and changes the child makes to globals do not come back. Tests of check values and
// header layout call the functions directly and set the global crc_mode themselves.
const Bytes ack{ack_byte};
const Bytes nak{nak_byte};
const Bytes silence{};

// The CRC-16 of the protocol computed bit by bit, independent of the table.
uint16_t bitwise_crc(const uint8_t* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // The byte enters at the high end of the register because bits are handled from the most
        // significant one down. The register starts at zero and is returned without a final
        // inversion.
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        // When the top bit is set, the shift pushes it out and the polynomial is folded in; the
        // cast drops the bit that moved past 16.
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The bytes of a file of a given size, different for every position and size.
Bytes file_bytes(size_t size, unsigned seed)
{
    Bytes bytes(size);
    // The same seed gives the same bytes, and a shorter file is the start of a longer one. Tests
    // rely on this to work out again what a file holds. The unsigned arithmetic wraps by
    // definition.
    uint32_t state = seed * 2654435761u + 12345;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the lowest bits of such a generator repeat after short
        // periods.
        bytes[i] = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// How the scripted receiver answers; an empty answer is silence.
struct ReceiverScript {
    std::string go_aheads = "C";       // before each header: C, N (NAK) or - (none); the last repeats
    char data_go_ahead = 'C';          // after an accepted header: C, N or -
    // The entries are used up per send, not per file: ten NAKs here answer ten sends of one
    // header.
    std::vector<Bytes> header_answers; // to successive header sends, then ACK
    std::vector<Bytes> block_answers;  // to successive data-block sends, then ACK
    std::vector<Bytes> eot_answers;    // to successive EOTs, then NAK and ACK in turn
    uint32_t delay = 2;                // ticks from a send to its answer
};

// Makes the scripted line answer as the script says, starting with the first go-ahead.
void play(const ReceiverScript& script)
{
    struct State {
        ReceiverScript script;
        size_t headers = 0, blocks = 0, eots = 0, go_aheads = 0;
    };
    // Shared ownership keeps the counters alive after play returns; the go-ahead lambda and the
    // send handler both hold the same State, so they advance one common script.
    auto state = std::make_shared<State>();
    state->script = script;
    auto go_ahead = [state](uint32_t delay) {
        const std::string& letters = state->script.go_aheads;
        // The index stops at the last letter, so "C-" gives one C and then nothing for the rest of
        // the run. The string must not be empty, as its size minus one would wrap around.
        char letter = letters[std::min(state->go_aheads, letters.size() - 1)];
        // A '-' moves the script on as well, although it delivers nothing.
        ++state->go_aheads;
        if (letter == 'C')
            deliver({'C'}, delay);
        if (letter == 'N')
            deliver({nak_byte}, delay);
    };
    // The first go-ahead has no send to react to, so it is scheduled here; the later ones are
    // triggered by EOTs in the handler below.
    go_ahead(script.delay);
    scripted_line().on_send = [state, go_ahead](const SentItem& item) {
        const ReceiverScript& s = state->script;
        if (item.block && item.bytes[0] == soh_byte) {
            Bytes answer = state->headers < s.header_answers.size() ? s.header_answers[state->headers] : ack;
            ++state->headers;
            deliver(answer, s.delay);
            // The header counts as accepted when its answer ends in ACK, so noise before the ACK
            // does not matter. The empty test comes first because back() needs at least one byte.
            bool accepted = !answer.empty() && answer.back() == ack_byte;
            // Byte 3 is the first byte of the name. It is zero in the end-of-batch header, after
            // which no data follows and no go-ahead is due. The go-ahead arrives one tick after
            // the ACK to keep the two in order.
            if (accepted && item.bytes[3] != 0 && s.data_go_ahead != '-')
                deliver({static_cast<uint8_t>(s.data_go_ahead == 'C' ? 'C' : nak_byte)}, s.delay + 1);
        } else if (item.block && item.bytes[0] == stx_byte) {
            Bytes answer = state->blocks < s.block_answers.size() ? s.block_answers[state->blocks] : ack;
            ++state->blocks;
            deliver(answer, s.delay);
        } else if (!item.block && item.bytes[0] == eot_byte) {
            // Past the script, the count before this EOT decides: an even count gives NAK, an odd
            // one ACK, so a file's two EOTs get NAK and then ACK.
            Bytes answer = state->eots < s.eot_answers.size() ? s.eot_answers[state->eots]
                                                              : (state->eots % 2 == 0 ? nak : ack);
            // The count runs over the whole batch. If a script ends a file at its first EOT, the
            // count stays odd and no next go-ahead is scheduled, so such a script serves a single
            // file.
            ++state->eots;
            deliver(answer, s.delay);
            // After the second EOT the next header is asked for, once an unanswered EOT wait is over.
            if (state->eots % 2 == 0)
                go_ahead(eot_answer_wait_ticks + s.delay + 1);
        }
    };
}

// The blocks of one kind among what was sent.
std::vector<Bytes> blocks_starting(const ScenarioOutcome& outcome, uint8_t first)
{
    // Resends are included, so the number of blocks found is the number of tries, not the number
    // of different blocks.
    std::vector<Bytes> found;
    for (const SentItem& item : outcome.sent)
        if (item.block && item.bytes[0] == first)
            found.push_back(item.bytes);
    return found;
}

// The single bytes sent with put_comm, in order.
Bytes single_bytes(const ScenarioOutcome& outcome)
{
    // In these scenarios the result shows the EOTs and the two CANs of an abort, so comparing it
    // whole also proves that no extra byte went out.
    Bytes found;
    for (const SentItem& item : outcome.sent)
        if (!item.block)
            found.push_back(item.bytes[0]);
    return found;
}

// The data of a file as the data blocks carried it, pads included.
Bytes carried_data(const std::vector<Bytes>& blocks)
{
    // Skips the three lead bytes (kind, number, complement) and leaves out the two check bytes
    // after the 1024 data bytes. A block sent twice would appear twice.
    Bytes data;
    for (const Bytes& block : blocks)
        data.insert(data.end(), block.begin() + 3, block.begin() + 3 + 1024);
    return data;
}

// The console text of one file sent without trouble, blocks given by their answers.
std::string block_lines(unsigned count, const std::string& answer = "ACK ")
{
    // Numbers are padded to four digits and start at 1. A count of 0 gives an empty string, which
    // the test of empty files uses.
    std::string text;
    char line[32];
    for (unsigned i = 1; i <= count; ++i) {
        snprintf(line, sizeof line, "\nBlock %04u  ", i);
        text += line + answer;
    }
    return text;
}

// Gives each test a fresh line, a fresh protocol state and a folder of its own. A test that runs
// several scenarios must call reset_scripted_line itself between them, or answers scheduled for
// one would still wait in the next.
class ProtocolTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_scripted_line();
        reset_protocol();
        // mkdtemp writes the chosen name over the six X's, so this must be an array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/protocol_unit_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The closing slash is needed because folder and name are joined directly, here as well as
        // in the expected console text.
        dir_ = std::string(pattern) + "/";
    }
    void TearDown() override
    {
        reset_scripted_line();
        std::error_code error;
        // The overload with an error code does not throw, so a failed clean-up is reported as a
        // test failure with the folder's name.
        std::filesystem::remove_all(dir_, error);
        EXPECT_FALSE(error) << dir_ << ": " << error.message();
    }
    // Writes a file into the folder and returns its bytes.
    Bytes make_file(const std::string& name, size_t size, unsigned seed = 1)
    {
        Bytes bytes = file_bytes(size, seed);
        // Opening with "wb" empties an existing file, so loops can write the same name again with
        // another size.
        FILE* out = fopen((dir_ + name).c_str(), "wb");
        EXPECT_NE(out, nullptr);
        // EXPECT does not leave the function, and ASSERT cannot be used where a value is returned;
        // this return keeps a null stream from being written to.
        if (out == nullptr)
            return bytes;
        bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        // fclose is called first in the condition, so the file is closed even after a short write.
        // It can also fail itself, when buffered bytes cannot be written out.
        EXPECT_TRUE(fclose(out) == 0 && written) << dir_ + name << ": " << strerror(errno);
        return bytes;
    }
    // Sends entries 0 to count - 1 of the list and ends the batch.
    static std::function<int()> batch(int32_t count)
    {
        // The value is that of the last file. The result of the end-of-batch call is dropped, as
        // that call returns -1 even when it succeeds.
        return [count] {
            int last = 0;
            for (int32_t i = 0; i < count; ++i)
                last = send_file(i);
            send_file(end_of_batch_index);
            return last;
        };
    }
    std::string dir_;
};

// ---- The scenario runner -----------------------------------------------------------

TEST(ScenarioRunner, AChildThatEndsOutsideTheProtocolIsNamedAsSuch)
{
    // A child killed from outside, or gone before it wrote its outcome, must
    // not pass for a scenario that printed nothing and sent nothing.
    EXPECT_NONFATAL_FAILURE(run_scenario([] { return raise(SIGTERM); }), "ended by signal 15");
    // An exit code of 0 looks like success, so here the missing outcome record is the one sign
    // that the scenario did not finish. The macro passes when its statement yields exactly one
    // non-fatal failure containing the given text.
    EXPECT_NONFATAL_FAILURE(run_scenario([]() -> int { _exit(0); }), "left no outcome record");
    EXPECT_NONFATAL_FAILURE(run_scenario([]() -> int { throw std::runtime_error("lost"); }), "child threw");
}

// ---- Check values ---------------------------------------------------------------

TEST(CheckValues, CrcTableIsTheTableOfPolynomial1021)
{
    // The table is compared entry by entry with the slow calculation, so a single mistyped value
    // is reported with its index.
    for (int i = 0; i < 256; ++i) {
        uint8_t byte = static_cast<uint8_t>(i);
        // One byte through a zero CRC yields the table entry at that byte.
        EXPECT_EQ(crc_table[i], bitwise_crc(&byte, 1)) << "entry " << i;
    }
}

// 0x31C3 is the published check value of this CRC for the digits 1 to 9. It is reached twice,
// through block_check and through crc_update byte by byte, so both must agree on start value and
// byte order.
TEST(CheckValues, CrcOfTheNineDigitsIs31C3)
{
    crc_mode = 1;
    const char* digits = "123456789";
    EXPECT_EQ(block_check(reinterpret_cast<const uint8_t*>(digits), 9), 0x31C3);
    uint16_t crc = 0;
    for (int i = 0; i < 9; ++i)
        crc = crc_update(static_cast<uint8_t>(digits[i]), crc);
    EXPECT_EQ(crc, 0x31C3);
}

TEST(CheckValues, CrcOfAFullBlockMatchesTheBitwiseOne)
{
    crc_mode = 1;
    Bytes data = file_bytes(1024, 7);
    EXPECT_EQ(block_check(data.data(), 1024), bitwise_crc(data.data(), 1024));
}

TEST(CheckValues, ChecksumIsA16BitSumWithCarriesDropped)
{
    // block_check chooses its method by this global, and these tests run in one process; setting
    // it back to 1 at the end keeps the mode from leaking into later tests.
    crc_mode = 0;
    Bytes ones(1024, 0xFF);
    // 1024 times 255 is 261120, or 0x3FC00; the cast to 16 bits leaves 0xFC00.
    EXPECT_EQ(block_check(ones.data(), 1024), static_cast<uint16_t>(1024 * 255)); // 0xFC00
    Bytes data = file_bytes(1024, 3);
    uint32_t sum = 0;
    for (uint8_t b : data)
        sum += b;
    EXPECT_EQ(block_check(data.data(), 1024), static_cast<uint16_t>(sum));
    crc_mode = 1;
}

TEST(CheckValues, CrcGoesHighByteFirstAndChecksumLowByteFirst)
{
    uint8_t block[header_block_size];
    crc_mode = 1;
    build_header_block(block, "A", 1);
    // The check covers the 128 bytes from offset 3 and not the three lead bytes; it is stored
    // right behind them at 131 and 132.
    uint16_t crc = bitwise_crc(block + 3, 128);
    EXPECT_EQ(block[131], crc >> 8);
    EXPECT_EQ(block[132], crc & 0xFF);
    crc_mode = 0;
    build_header_block(block, "A", 1);
    // The name "A" and the size digit "1" are 65 and 49, the rest is zero: the sum is 114, so byte
    // 131 holds 114 and byte 132 holds 0.
    unsigned sum = 'A' + '1';
    EXPECT_EQ(block[131], sum & 0xFF);
    EXPECT_EQ(block[132], sum >> 8);
    crc_mode = 1;
}

// ---- Header block ----------------------------------------------------------------

TEST(HeaderBlock, CarriesNameZeroSizeZeroAndZerosToTheEnd)
{
    crc_mode = 1;
    uint8_t block[header_block_size];
    // Filling with a value other than zero makes a byte that build_header_block leaves unwritten
    // show up in the checks below.
    memset(block, 0xEE, sizeof block);
    build_header_block(block, "GAME.PRG", 1500);
    EXPECT_EQ(block[0], soh_byte);
    EXPECT_EQ(block[1], 0x00);
    EXPECT_EQ(block[2], 0xFF);
    // The literal is split because \0 followed directly by 1500 would be read as the octal escape
    // \015. With its closing zero the array has 9 + 5 = 14 bytes, so the zeros are checked from
    // offset 17.
    const char expected[] = "GAME.PRG\0"
                            "1500";
    EXPECT_EQ(memcmp(block + 3, expected, sizeof expected), 0);
    for (size_t i = 3 + sizeof expected; i < 131; ++i)
        EXPECT_EQ(block[i], 0) << "offset " << i;
}

TEST(HeaderBlock, EmptyFileHasTheSingleDigitZero)
{
    uint8_t block[header_block_size];
    build_header_block(block, "E", 0);
    // Four bytes are compared: E, zero, the digit 0, zero. A size of 0 is written out as a digit
    // and not left empty.
    EXPECT_EQ(memcmp(block + 3,
                     "E\0"
                     "0\0",
                     4),
              0);
}

TEST(HeaderBlock, EndOfBatchIs128Zeros)
{
    uint8_t block[header_block_size];
    memset(block, 0xEE, sizeof block);
    crc_mode = 0;
    // A null name asks for the empty header. The loop runs to offset 132 and so covers the check
    // bytes too, which are zero because the sum of zeros is zero.
    build_header_block(block, nullptr, 0);
    for (int i = 3; i < 133; ++i)
        EXPECT_EQ(block[i], 0) << "offset " << i;
    crc_mode = 1;
}

TEST(HeaderBlock, NameAndSizeMustFitWithTheirTwoZeros)
{
    // Name, zero, digits and zero must fit into 128 bytes. For the largest size 116 + 1 + 10 + 1
    // is exactly 128, and one more letter is too many; for size 0 the limit is 125 letters.
    struct Case {
        size_t name_length;
        uint32_t size;
        bool fits;
    } cases[] = {
        {125, 0, true}, // 125 + 1 + 1 + 1 = 128
        {126, 0, false},
        {116, 4294967295u, true}, // ten digits
        {117, 4294967295u, false},
        {1, 0, true},
    };
    for (const Case& c : cases) {
        std::string name(c.name_length, 'N');
        EXPECT_EQ(header_fits(name.c_str(), c.size), c.fits) << c.name_length << " " << c.size;
    }
}

// ---- Responses ---------------------------------------------------------------------

TEST_F(ProtocolTest, ShowResponseNamesEachCode)
{
    // Known answers have names and -1 stands for a time-out; the other codes appear as three
    // lower-case hex digits, such as 0ff. The code is handed back unchanged, so a caller can show
    // and return it in one step.
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0x06, "ACK "}, {0x15, "NAK "}, {0x43, "'C' "}, {0x63, "'c' "}, {0x04, "EOT "},
        {-1, "TMO "},   {0x18, "018 "}, {0xFF, "0ff "}, {0x00, "000 "},
    };
    for (const Case& c : cases) {
        ScenarioOutcome outcome = run_scenario([&] { return show_response(c.code); });
        EXPECT_EQ(outcome.console, c.text);
        EXPECT_EQ(outcome.result, c.code);
    }
}

TEST_F(ProtocolTest, WaitResponseDropsBytesOutsideTheSetAndReturnsTheFirstInIt)
{
    // The whole row arrives at tick 3. The first call drops x, 0x00, 0xFF and C and returns the
    // NAK; the second call goes on right behind it and returns the ACK, which proves that bytes
    // after an answer stay in the queue.
    deliver({'x', 0x00, 0xFF, 'C', nak_byte, ack_byte, nak_byte}, 3);
    // The final zero ends the set and is not a member of it, so the 0x00 on the line must be
    // dropped like other noise.
    static const uint8_t set[] = {ack_byte, nak_byte, 0};
    ScenarioOutcome outcome = run_scenario([] {
        int first = wait_response(set, 3, 1);
        int second = wait_response(set, 3, 1);
        // A scenario returns one int, so both answers are packed into it.
        return first * 256 + second;
    });
    EXPECT_EQ(outcome.result, nak_byte * 256 + ack_byte);
    EXPECT_EQ(outcome.console, "");
}

TEST_F(ProtocolTest, WaitResponseRunsOutAfterSecondsTimes18TicksPerPeriod)
{
    static const uint8_t set[] = {ack_byte, 0};
    struct Case {
        int16_t seconds, periods;
        uint32_t ticks;
    } cases[] = {{20, 1, 360}, {3, 1, 54}, {6, 1, 108}, {3, 3, 162}};
    for (const Case& c : cases) {
        reset_scripted_line();
        ScenarioOutcome outcome = run_scenario([&] { return wait_response(set, c.seconds, c.periods); });
        EXPECT_EQ(outcome.result, -1);
        EXPECT_EQ(outcome.end_tick, c.ticks) << c.seconds << " s x " << c.periods;
    }
}

TEST_F(ProtocolTest, WaitResponseTakesABytePendingAtTheLastTick)
{
    static const uint8_t set[] = {ack_byte, 0};
    // Three seconds are 54 ticks, so tick 53 is the last one at which a byte can still be taken.
    deliver({ack_byte}, 53);
    ScenarioOutcome outcome = run_scenario([] { return wait_response(set, 3, 1); });
    EXPECT_EQ(outcome.result, ack_byte);
}

TEST_F(ProtocolTest, WaitByteReturnsAnyByteOrRunsOutAfter18Ticks)
{
    // Tick 17 is the last one inside the 18-tick wait. The CAN comes back as a plain byte: the
    // cancel rule belongs to wait_response, not to wait_byte.
    deliver({can_byte}, 17);
    ScenarioOutcome got = run_scenario([] { return wait_byte(); });
    EXPECT_EQ(got.result, can_byte);
    reset_scripted_line();
    ScenarioOutcome none = run_scenario([] { return wait_byte(); });
    EXPECT_EQ(none.result, -1);
    EXPECT_EQ(none.end_tick, 18u);
}

// A CAN and what follows it, against the accept set {ACK, NAK}.
struct CancelCase {
    const char* what;
    // An empty list means silence after the CAN.
    Bytes line;
    uint32_t gap; // ticks between the CAN and the rest
    bool cancels;
    int result; // when it does not cancel
};

// Names a case in failure messages.
void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.what;
}

class CancelRule : public ProtocolTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelRule, FollowsTheByteAfterTheCan)
{
    const CancelCase& c = GetParam();
    deliver({can_byte}, 2);
    // Delivered after the CAN even when the gap is 0, so both bytes may be due at the same tick
    // and still be read in this order.
    deliver(c.line, 2 + c.gap);
    static const uint8_t set[] = {ack_byte, nak_byte, 0};
    ScenarioOutcome outcome = run_scenario([] { return wait_response(set, 6, 1); });
    // A cancel ends the child with code 3 after two CANs went back. Otherwise the CAN leaves no
    // trace: nothing is shown or sent, and the answer is returned as if it had come alone.
    if (c.cancels) {
        EXPECT_EQ(outcome.exit_code, 3);
        EXPECT_EQ(outcome.console, "CAN\nRemote Cancelled.\n\n^C\n");
        EXPECT_EQ(single_bytes(outcome), (Bytes{can_byte, can_byte}));
    } else {
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.console, "");
        EXPECT_TRUE(outcome.sent.empty());
    }
}

// A second CAN or silence cancels. Another byte revokes the CAN and is then judged as usual: ACK
// and NAK are answers at once, while x is dropped and the ACK behind it is returned. The gap of 19
// ticks is one more than the 18 that wait_byte waits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CancelRule,
    ::testing::Values(CancelCase{"CanCan", {can_byte}, 5, true, 0}, CancelCase{"CanSilence", {}, 0, true, 0},
                      CancelCase{
                          "CanThenLateCan", {can_byte}, 19, true, 0}, // the first CAN already counted alone
                      CancelCase{"CanAck", {ack_byte}, 10, false, ack_byte},
                      CancelCase{"CanNakAtOnce", {nak_byte}, 0, false, nak_byte},
                      CancelCase{"CanOtherThenAck", {'x', ack_byte}, 3, false, ack_byte}),
    [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.what); });

TEST_F(ProtocolTest, CtrlCDuringAWaitAbortsWithTwoCans)
{
    // Tick 40 lies well inside the 108 ticks of the wait, and the end tick must also be 40, so the
    // key is noticed within the tick and not when the wait runs out.
    scripted_line().ctrl_c_tick = 40;
    static const uint8_t set[] = {ack_byte, 0};
    ScenarioOutcome outcome = run_scenario([] { return wait_response(set, 6, 1); });
    EXPECT_EQ(outcome.exit_code, 3);
    EXPECT_EQ(outcome.console, "^C\n\n^C\n");
    EXPECT_EQ(single_bytes(outcome), (Bytes{can_byte, can_byte}));
    EXPECT_EQ(outcome.end_tick, 40u);
}

// ---- Whole files -------------------------------------------------------------------

TEST_F(ProtocolTest, FileOf1500BytesInCrcMode)
{
    Bytes data = make_file("GAME.PRG", 1500);
    // The listed size must match the file written above; where it differs, the size tests further
    // down show what happens.
    set_file_list({{dir_, "GAME.PRG", 1500}});
    play(ReceiverScript{});
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.console,
              "Sending: " + dir_ + "GAME.PRG  CRC mode" + block_lines(2) + "\nEOT NAK EOT ACK \n");

    std::vector<Bytes> headers = blocks_starting(outcome, soh_byte);
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_EQ(headers[0].size(), 133u);
    // Fourteen bytes are the nine of the name with its zero and the five of 1500 with its zero.
    EXPECT_EQ(memcmp(headers[0].data() + 3,
                     "GAME.PRG\0"
                     "1500\0",
                     14),
              0);
    uint16_t header_crc = bitwise_crc(headers[0].data() + 3, 128);
    EXPECT_EQ(headers[0][131], header_crc >> 8);
    EXPECT_EQ(headers[0][132], header_crc & 0xFF);

    std::vector<Bytes> blocks = blocks_starting(outcome, stx_byte);
    ASSERT_EQ(blocks.size(), 2u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(blocks[i].size(), 1029u);
        // Numbers start at 1, and byte 2 is the complement, so the two add up to 255: block 2
        // carries 2 and 253.
        EXPECT_EQ(blocks[i][1], i + 1);
        EXPECT_EQ(blocks[i][2], 255 - (i + 1));
        uint16_t crc = bitwise_crc(blocks[i].data() + 3, 1024);
        EXPECT_EQ(blocks[i][1027], crc >> 8);
        EXPECT_EQ(blocks[i][1028], crc & 0xFF);
    }
    Bytes carried = carried_data(blocks);
    Bytes expected = data;
    // The first block takes 1024 bytes and the second the other 476, followed by 548 pads, to make
    // 2048 in all.
    expected.resize(2048, pad_byte);
    EXPECT_EQ(carried, expected);
    EXPECT_EQ(single_bytes(outcome), (Bytes{eot_byte, eot_byte}));
}

TEST_F(ProtocolTest, NakGoAheadMeansChecksumModeWithBothBytes)
{
    Bytes data = make_file("SUM", 700, 4);
    set_file_list({{dir_, "SUM", 700}});
    ReceiverScript script;
    // The header's go-ahead chooses the check method, the data go-ahead does not; both are NAK
    // here, as from a receiver that knows only checksums.
    script.go_aheads = "N";
    script.data_go_ahead = 'N';
    play(script);
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    EXPECT_EQ(outcome.console,
              "Sending: " + dir_ + "SUM  Checksum mode" + block_lines(1) + "\nEOT NAK EOT ACK \n");
    std::vector<Bytes> blocks = blocks_starting(outcome, stx_byte);
    ASSERT_EQ(blocks.size(), 1u);
    // The length stays 1029 because the checksum takes two bytes as well, low byte first, unlike
    // the CRC.
    ASSERT_EQ(blocks[0].size(), 1029u);
    uint32_t sum = 0;
    for (int i = 3; i < 1027; ++i)
        sum += blocks[0][i];
    EXPECT_EQ(blocks[0][1027], sum & 0xFF);
    EXPECT_EQ(blocks[0][1028], (sum >> 8) & 0xFF);
    std::vector<Bytes> headers = blocks_starting(outcome, soh_byte);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].size(), 133u);
}

TEST_F(ProtocolTest, DataGoAheadOfTheOtherKindKeepsTheHeadersMode)
{
    make_file("A", 10);
    set_file_list({{dir_, "A", 10}});
    ReceiverScript script;
    // The header went out in CRC mode after a C. The NAK that follows it starts the data but must
    // not switch the mode, so the block still has the CRC's high byte at 1027.
    script.data_go_ahead = 'N';
    play(script);
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    EXPECT_NE(outcome.console.find("CRC mode"), std::string::npos);
    std::vector<Bytes> blocks = blocks_starting(outcome, stx_byte);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][1027], bitwise_crc(blocks[0].data() + 3, 1024) >> 8);
}

// The number of the next block is printed before it turns out that no data is left. A size of 0
// thus shows Block 0001 without an answer, and 1024 shows Block 0002 the same way, while 1025 has
// no such line.
TEST_F(ProtocolTest, ExactMultiplesOf1024AndEmptyFilesShowABlockLineWithNoBlock)
{
    struct Case {
        size_t size;
        size_t blocks;
    } cases[] = {{0, 0}, {1024, 1}, {1025, 2}, {2048, 2}};
    for (const Case& c : cases) {
        reset_scripted_line();
        Bytes data = make_file("F", c.size, static_cast<unsigned>(c.size));
        set_file_list({{dir_, "F", static_cast<uint32_t>(c.size)}});
        play(ReceiverScript{});
        ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
        std::string expected =
            "Sending: " + dir_ + "F  CRC mode" + block_lines(static_cast<unsigned>(c.blocks));
        if (c.size % 1024 == 0) {
            char line[32];
            snprintf(line, sizeof line, "\nBlock %04zu  ", c.blocks + 1);
            expected += line;
        }
        expected += "\nEOT NAK EOT ACK \n";
        EXPECT_EQ(outcome.console, expected) << c.size;
        std::vector<Bytes> blocks = blocks_starting(outcome, stx_byte);
        ASSERT_EQ(blocks.size(), c.blocks) << c.size;
        Bytes padded = data;
        padded.resize(c.blocks * 1024, pad_byte);
        EXPECT_EQ(carried_data(blocks), padded) << c.size;
        if (c.size == 1025) {
            // Block 2 carries one data byte at offset 3, so the 1023 bytes from offset 4 up to the
            // check bytes must be pads.
            EXPECT_EQ(std::count(blocks[1].begin() + 4, blocks[1].begin() + 1027, pad_byte), 1023);
        }
    }
}

TEST_F(ProtocolTest, BlockNumbersWrapAfter255WhileTheDisplayCountsOn)
{
    // 257 full blocks and one byte make 258 blocks, enough to see the numbers pass 255, 0, 1 and
    // 2.
    const size_t size = 257 * 1024 + 1;
    Bytes data = make_file("BIG", size, 9);
    set_file_list({{dir_, "BIG", static_cast<uint32_t>(size)}});
    play(ReceiverScript{});
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    std::vector<Bytes> blocks = blocks_starting(outcome, stx_byte);
    ASSERT_EQ(blocks.size(), 258u);
    // Index 254 is block 255 with complement 0. The next block carries 0 and not 1, so the number
    // is simply the count modulo 256, while the console shows 0256.
    EXPECT_EQ(blocks[254][1], 255);
    EXPECT_EQ(blocks[254][2], 0);
    EXPECT_EQ(blocks[255][1], 0);
    EXPECT_EQ(blocks[255][2], 255);
    EXPECT_EQ(blocks[256][1], 1);
    EXPECT_EQ(blocks[257][1], 2);
    EXPECT_NE(outcome.console.find("\nBlock 0256  ACK \nBlock 0257  ACK \nBlock 0258  ACK \n"),
              std::string::npos);
    Bytes carried = carried_data(blocks);
    // Cutting to the file size removes the 1023 pads of the last block before the comparison.
    carried.resize(size);
    EXPECT_EQ(carried, data);
}

TEST_F(ProtocolTest, NineNaksThenAckGoOnAndTenNaksAbort)
{
    make_file("N", 100);
    set_file_list({{dir_, "N", 100}});
    ReceiverScript nine;
    // Nine refusals and the default ACK use all ten tries of a block, which is the most that still
    // succeeds.
    nine.block_answers = std::vector<Bytes>(9, nak);
    play(nine);
    ScenarioOutcome passed = run_scenario([] { return send_file(0); });
    EXPECT_EQ(passed.exit_code, 0);
    EXPECT_EQ(blocks_starting(passed, stx_byte).size(), 10u);
    std::string nine_naks;
    for (int i = 0; i < 9; ++i)
        nine_naks += "NAK ";
    EXPECT_NE(passed.console.find("\nBlock 0001  " + nine_naks + "ACK \nEOT"), std::string::npos);

    reset_scripted_line();
    set_file_list({{dir_, "N", 100}});
    ReceiverScript ten;
    ten.block_answers = std::vector<Bytes>(10, nak);
    play(ten);
    ScenarioOutcome failed = run_scenario([] { return send_file(0); });
    EXPECT_EQ(failed.exit_code, 3);
    std::vector<Bytes> sends = blocks_starting(failed, stx_byte);
    ASSERT_EQ(sends.size(), 10u);
    for (const Bytes& b : sends)
        EXPECT_EQ(b, sends[0]); // resent unchanged
    // The tenth NAK is still shown before the abort, so the console lists ten of them and no
    // eleventh send takes place.
    EXPECT_NE(failed.console.find(nine_naks + "NAK \nToo many errors. Aborting.\n\n^C\n"), std::string::npos);
    EXPECT_EQ(single_bytes(failed), (Bytes{can_byte, can_byte}));
}

TEST_F(ProtocolTest, UnansweredDataBlockIsSentTenTimesSixSecondsApart)
{
    make_file("T", 5);
    set_file_list({{dir_, "T", 5}});
    ReceiverScript script;
    // Ten silent answers cover the ten tries; an eleventh send would get the default ACK and the
    // transfer would go on.
    script.block_answers = std::vector<Bytes>(10, silence);
    play(script);
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    EXPECT_EQ(outcome.exit_code, 3);
    std::vector<uint32_t> ticks;
    for (const SentItem& item : outcome.sent)
        if (item.block && item.bytes[0] == stx_byte)
            ticks.push_back(item.tick);
    ASSERT_EQ(ticks.size(), 10u);
    // Six seconds are 108 ticks. The resend goes out at the tick at which the wait ends, and the
    // last try gets its full wait too before the abort.
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_EQ(ticks[i] - ticks[i - 1], 108u);
    EXPECT_EQ(outcome.end_tick - ticks.back(), 108u);
    std::string tmos;
    for (int i = 0; i < 10; ++i)
        tmos += "TMO ";
    EXPECT_NE(outcome.console.find("\nBlock 0001  " + tmos + "\n-> Time-Out. Aborting.\n\n^C\n"),
              std::string::npos);
}

TEST_F(ProtocolTest, ATimeOutIsRetriedLikeANak)
{
    make_file("R", 5);
    set_file_list({{dir_, "R", 5}});
    ReceiverScript script;
    // Time-outs and NAKs use up the same tries: three failures in mixed order, then the default
    // ACK at the fourth send.
    script.block_answers = {silence, nak, silence};
    play(script);
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_NE(outcome.console.find("\nBlock 0001  TMO NAK TMO ACK \n"), std::string::npos);
}

// A header is sent again after a NAK, up to ten times, but silence ends the transfer at once,
// unlike for a data block. The wait is 3 x 18 = 54 ticks; with ten NAKs the abort comes 2 ticks
// after the last send, the delay of the answer.
TEST_F(ProtocolTest, HeaderFailures)
{
    struct Case {
        const char* what;
        ReceiverScript script;
        size_t header_sends;
        std::string console_end;
        uint32_t last_wait_ticks; // from the last header send to the abort
    };
    ReceiverScript ten_naks;
    ten_naks.header_answers = std::vector<Bytes>(10, nak);
    ReceiverScript nine_naks_then_silence;
    nine_naks_then_silence.header_answers = std::vector<Bytes>(9, nak);
    nine_naks_then_silence.header_answers.push_back(silence);
    ReceiverScript no_answer;
    no_answer.header_answers = {silence};
    Case cases[] = {
        {"ten NAKs", ten_naks, 10, "CRC mode\nToo many errors. Aborting.\n\n^C\n", 2},
        {"nine NAKs, silence", nine_naks_then_silence, 10, "CRC mode\nTime-Out. Aborting.\n\n^C\n", 54},
        {"silence: not resent", no_answer, 1, "CRC mode\nTime-Out. Aborting.\n\n^C\n", 54},
    };
    for (const Case& c : cases) {
        reset_scripted_line();
        make_file("H", 5);
        set_file_list({{dir_, "H", 5}});
        play(c.script);
        ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
        EXPECT_EQ(outcome.exit_code, 3) << c.what;
        std::vector<Bytes> headers = blocks_starting(outcome, soh_byte);
        EXPECT_EQ(headers.size(), c.header_sends) << c.what;
        EXPECT_TRUE(blocks_starting(outcome, stx_byte).empty()) << c.what;
        // Without this check a shorter console would make the subtraction in substr wrap around.
        ASSERT_GE(outcome.console.size(), c.console_end.size());
        EXPECT_EQ(outcome.console.substr(outcome.console.size() - c.console_end.size()), c.console_end)
            << c.what;
        // The last two things sent are the CANs of the abort, so the third from the end is the
        // last header.
        EXPECT_EQ(outcome.end_tick - outcome.sent[outcome.sent.size() - 3].tick, c.last_wait_ticks) << c.what;
    }
}

TEST_F(ProtocolTest, MissingGoAheadsAbortAfterTheirWaits)
{
    struct Case {
        const char* what;
        ReceiverScript script;
        std::string console;
        uint32_t end_tick;
        size_t headers;
    };
    ReceiverScript no_first;
    // A lone '-' repeats, so no go-ahead comes. The sender waits 20 x 18 = 360 ticks without
    // sending a header.
    no_first.go_aheads = "-";
    ReceiverScript no_data;
    no_data.data_go_ahead = '-';
    Case cases[] = {
        {"before the header", no_first, "Sending: @X  No response from remote. Transfer aborted.\n\n^C\n",
         360, 0},
        // header wait of 2 ticks for the go-ahead and 2 for the ACK, then 3 x 54
        {"before the data", no_data, "Sending: @X  CRC modeNo response from Remote. Aborting.\n\n^C\n",
         4 + 162, 1},
    };
    for (Case& c : cases) {
        reset_scripted_line();
        make_file("X", 5);
        set_file_list({{dir_, "X", 5}});
        play(c.script);
        ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
        std::string console = c.console;
        // The table is written with @ in place of the folder, whose name is put in here, one
        // character replaced by the whole path.
        console.replace(console.find('@'), 1, dir_);
        EXPECT_EQ(outcome.exit_code, 3) << c.what;
        EXPECT_EQ(outcome.console, console) << c.what;
        EXPECT_EQ(outcome.end_tick, c.end_tick) << c.what;
        EXPECT_EQ(blocks_starting(outcome, soh_byte).size(), c.headers) << c.what;
        // The remote gets the two CANs even when it has not answered at all.
        EXPECT_EQ(single_bytes(outcome), (Bytes{can_byte, can_byte})) << c.what;
    }
}

TEST_F(ProtocolTest, EotAnswersAreShownNotChecked)
{
    // An ACK to the first EOT ends the file: the receiver has it complete.
    // Line noise is no answer.
    struct Case {
        std::vector<Bytes> answers;
        const char* shown;
        Bytes eots;
    } cases[] = {
        {{silence, silence}, "EOT TMO EOT TMO ", {eot_byte, eot_byte}},
        {{nak, nak}, "EOT NAK EOT NAK ", {eot_byte, eot_byte}},
        // A byte that cannot answer an EOT is shown and waited past.
        {{{'C'}, {0x7F}}, "EOT 'C' EOT 07f TMO ", {eot_byte, eot_byte}},
        {{{0x1C, nak_byte}, {0x0C, ack_byte}}, "EOT 01c NAK EOT 00c ACK ", {eot_byte, eot_byte}},
        {{ack, nak}, "EOT ACK ", {eot_byte}},
    };
    for (const Case& c : cases) {
        reset_scripted_line();
        make_file("E", 5);
        set_file_list({{dir_, "E", 5}});
        ReceiverScript script;
        script.eot_answers = c.answers;
        play(script);
        ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
        EXPECT_EQ(outcome.exit_code, 0) << c.shown;
        EXPECT_EQ(outcome.result, 0) << c.shown;
        // The line break on both sides makes the whole line match, so an extra answer before or
        // after would be noticed.
        EXPECT_NE(outcome.console.find(std::string("\n") + c.shown + "\n"), std::string::npos) << c.shown;
        EXPECT_EQ(single_bytes(outcome), c.eots) << c.shown;
    }
}

// A receiver of the standard kind: it acknowledges a file's first EOT and
// then asks for the next header at once, and asks only once.
void play_standard_receiver(uint32_t delay)
{
    deliver({'C'}, delay);
    scripted_line().on_send = [delay](const SentItem& item) {
        if (item.block && item.bytes[0] == soh_byte) {
            deliver(ack, delay);
            // A zero in the first name byte marks the end-of-batch header, which gets its ACK but
            // no request for data.
            if (item.bytes[3] != 0)
                deliver({'C'}, delay);
        } else if (item.block) {
            deliver(ack, delay);
        } else if (item.bytes[0] == eot_byte) {
            // The ACK and the C arrive at the same tick. If the sender emptied the line after the
            // ACK, the single C would be lost and the next header would wait in vain.
            deliver({ack_byte, 'C'}, delay);
        }
    };
}

TEST_F(ProtocolTest, GoAheadRightAfterAnAcknowledgedEotIsKeptForTheNextHeader)
{
    make_file("A", 10, 1);
    make_file("B", 2000, 2);
    set_file_list({{dir_, "A", 10}, {dir_, "B", 2000}});
    play_standard_receiver(2);
    ScenarioOutcome outcome = run_scenario(batch(2));
    EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
    EXPECT_EQ(outcome.console, "Sending: " + dir_ + "A  CRC mode" + block_lines(1) + "\nEOT ACK \n" +
                                   "Sending: " + dir_ + "B  CRC mode" + block_lines(2) + "\nEOT ACK \n" +
                                   "\nEnd of Batch.\n");
    EXPECT_EQ(single_bytes(outcome), (Bytes{eot_byte, eot_byte}));
    // Two files and the empty header that ends the batch.
    EXPECT_EQ(blocks_starting(outcome, soh_byte).size(), 3u);
    // No go-ahead is waited for: each header follows its EOT's answer within a few ticks.
    EXPECT_LT(outcome.end_tick, 60u);
}

TEST_F(ProtocolTest, GoAheadAnsweringTheSecondEotIsTheNextHeadersGoAhead)
{
    // The receiver took the file at the first EOT, but its ACK came too late;
    // the second EOT is answered by its request for the next header.
    make_file("A", 10, 1);
    set_file_list({{dir_, "A", 10}});
    ReceiverScript script;
    script.go_aheads = "C-"; // nothing more after the EOTs: the 'C' must be kept
    // The first EOT stays unanswered. The C that answers the second one is shown like an answer
    // and must also serve as the go-ahead for the empty header.
    script.eot_answers = {silence, {'C'}};
    play(script);
    ScenarioOutcome outcome = run_scenario(batch(1));
    EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
    EXPECT_EQ(outcome.console, "Sending: " + dir_ + "A  CRC mode" + block_lines(1) + "\nEOT TMO EOT 'C' \n" +
                                   "\nEnd of Batch.\n");
    EXPECT_EQ(blocks_starting(outcome, soh_byte).size(), 2u);
}

TEST_F(ProtocolTest, StaleBytesBeforeTheNextHeaderAreStillDroppedAfterTheUlkExchange)
{
    // After NAK and ACK a stale NAK must not pass for a checksum go-ahead.
    make_file("A", 10, 1);
    make_file("B", 10, 2);
    set_file_list({{dir_, "A", 10}, {dir_, "B", 10}});
    ReceiverScript script;
    // The NAK comes in one delivery with the ACK of the second EOT, well before the scripted C.
    // Were it kept, file B would start in checksum mode.
    script.eot_answers = {nak, {ack_byte, nak_byte}};
    play(script);
    ScenarioOutcome outcome = run_scenario(batch(2));
    EXPECT_EQ(outcome.exit_code, 0) << outcome.console;
    EXPECT_NE(outcome.console.find("EOT NAK EOT ACK \nSending: " + dir_ + "B  CRC mode"), std::string::npos)
        << outcome.console;
}

TEST_F(ProtocolTest, ALineThatClosesEndsTheTransferAtOnce)
{
    // Each case: after how many things sent the line closes (0: closed from
    // the start), and what is shown before the abort.
    struct Case {
        // The file has 3000 bytes, so header, three blocks and the first EOT are sends 1 to 5;
        // closing after 2 hits block 1 and closing after 5 hits the EOT.
        const char* what;
        size_t after_sends;
        std::string ending;
    } cases[] = {
        {"before the go-ahead", 0, "A  Line closed. Aborting.\n\n^C\n"},
        {"while a block waits for its answer", 2, "\nBlock 0001  Line closed. Aborting.\n\n^C\n"},
        {"while the first EOT waits for its answer", 5, "\nEOT Line closed. Aborting.\n\n^C\n"},
    };
    for (const Case& c : cases) {
        reset_scripted_line();
        make_file("A", 3000);
        set_file_list({{dir_, "A", 3000}});
        play(ReceiverScript{});
        // The handler set by play is saved and wrapped. At the chosen send the line closes one
        // tick later in place of an answer; the other sends still reach the receiver. With 0 sends
        // the count never matches, and the line is closed from the start instead.
        auto receiver = scripted_line().on_send;
        if (c.after_sends == 0)
            scripted_line().hang_up_tick = 0;
        scripted_line().on_send = [receiver, after = c.after_sends](const SentItem& item) {
            if (scripted_line().sent.size() == after)
                scripted_line().hang_up_tick = scripted_line().now + 1;
            else
                receiver(item);
        };
        ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
        EXPECT_EQ(outcome.exit_code, 3) << c.what;
        EXPECT_TRUE(outcome.console.ends_with(c.ending)) << c.what << ":\n" << outcome.console;
        // No time-out runs first: the abort follows the close within a few ticks.
        ASSERT_GE(outcome.sent.size(), 2u);
        uint32_t closed_at = c.after_sends == 0 ? 0 : outcome.sent[c.after_sends - 1].tick;
        EXPECT_LE(outcome.end_tick, closed_at + 3) << c.what;
        EXPECT_EQ(outcome.sent.back().bytes, Bytes{can_byte}) << c.what;
    }
}

TEST_F(ProtocolTest, ACancelFollowedByTheLineClosingIsTheRemoteCancelling)
{
    deliver({can_byte}, 2);
    // The line closes two ticks after the CAN, while the byte that could revoke it is awaited. The
    // cancel takes precedence over the message about the closed line, and the rest of the wait is
    // skipped.
    scripted_line().hang_up_tick = 4;
    static const uint8_t set[] = {ack_byte, nak_byte, 0};
    ScenarioOutcome outcome = run_scenario([] { return wait_response(set, 6, 1); });
    EXPECT_EQ(outcome.exit_code, 3);
    EXPECT_EQ(outcome.console, "CAN\nRemote Cancelled.\n\n^C\n");
    EXPECT_LT(outcome.end_tick, 10u);
}

TEST_F(ProtocolTest, EachEotWaitsAboutTwoSecondsForItsAnswer)
{
    make_file("E", 5);
    set_file_list({{dir_, "E", 5}});
    ReceiverScript script;
    script.eot_answers = {silence, silence};
    play(script);
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    std::vector<uint32_t> ticks;
    for (const SentItem& item : outcome.sent)
        if (!item.block)
            ticks.push_back(item.tick);
    ASSERT_EQ(ticks.size(), 2u);
    // Two seconds of 18 ticks each. Both waits are measured, the first up to the second EOT and
    // the other up to the end of the scenario.
    EXPECT_EQ(ticks[1] - ticks[0], 36u);
    EXPECT_EQ(outcome.end_tick - ticks[1], 36u);
}

TEST_F(ProtocolTest, SkippedEntriesSendNothing)
{
    // 126 letters, two zeros and one digit make 129 bytes, one more than the header holds. The
    // file does exist, so the refusal can only come from the name.
    std::string long_name(126, 'L');
    make_file(long_name, 3);
    struct Case {
        std::string name;
        uint32_t size;
        std::string message;
    } cases[] = {
        {"MISSING", 3, "<-- Error. Open failed\n"},
        {long_name, 3, "<-- Error. Name too long\n"},
    };
    for (const Case& c : cases) {
        reset_scripted_line();
        set_file_list({{dir_, c.name, c.size}});
        play(ReceiverScript{});
        ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
        // A skipped entry returns -1 but does not end the process, which lets a batch go on with
        // the next file. The mode is not shown either, because no go-ahead is awaited.
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_EQ(outcome.result, -1);
        EXPECT_EQ(outcome.console, "Sending: " + dir_ + c.name + "  " + c.message);
        EXPECT_TRUE(outcome.sent.empty());
    }
}

TEST_F(ProtocolTest, ReadErrorAbortsBeforeTheBlockGoesOut)
{
    // A directory opens for reading but fails on the first read.
    ASSERT_EQ(mkdir((dir_ + "DIR").c_str(), 0755), 0);
    // The header goes out, as it needs only the listed size. The read fails afterwards, when the
    // line for block 1 is already shown, so the error text follows on a new line.
    set_file_list({{dir_, "DIR", 4096}});
    play(ReceiverScript{});
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    EXPECT_EQ(outcome.exit_code, 3);
    EXPECT_EQ(outcome.console,
              "Sending: " + dir_ + "DIR  CRC mode\nBlock 0001  \nRead error. Aborting.\n\n^C\n");
    EXPECT_TRUE(blocks_starting(outcome, stx_byte).empty());
    EXPECT_EQ(single_bytes(outcome), (Bytes{can_byte, can_byte}));
}

TEST_F(ProtocolTest, HeaderSizeIsTheListedOneNotTheBytesRead)
{
    make_file("GREW", 3000);
    set_file_list({{dir_, "GREW", 10}});
    play(ReceiverScript{});
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    std::vector<Bytes> headers = blocks_starting(outcome, soh_byte);
    ASSERT_EQ(headers.size(), 1u);
    // Eight bytes: GREW and its zero, then 10 and its zero. The size comes from the list and not
    // from the 3000 bytes on disk.
    EXPECT_EQ(memcmp(headers[0].data() + 3,
                     "GREW\0"
                     "10\0",
                     8),
              0);
    // Only the announced bytes go out: a file that grew since it was listed is cut there.
    std::vector<Bytes> blocks = blocks_starting(outcome, stx_byte);
    ASSERT_EQ(blocks.size(), 1u);
    Bytes expected = file_bytes(3000, 1);
    // The first resize cuts the content to the ten announced bytes and the second pads it to a
    // full block; a single resize to 1024 would keep bytes the sender must not send.
    expected.resize(10);
    expected.resize(1024, pad_byte);
    EXPECT_EQ(carried_data(blocks), expected);
}

TEST_F(ProtocolTest, AFileThatShrankSinceItWasListedAbortsBeforeTheShortBlock)
{
    struct ShrinkCase {
        size_t real_size;
        uint32_t listed_size;
        size_t full_blocks; // blocks that go out before the file runs short
    };
    // With 2000 of 5000 bytes, block 1 is complete and block 2 finds 976 where 1024 are due. With
    // 2048 of 2049, two blocks go out and the third lacks its one byte. A block that comes up
    // short is not padded and sent.
    const ShrinkCase cases[] = {{2000, 5000, 1}, {0, 10, 0}, {2048, 2049, 2}, {1023, 1024, 0}};
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(c.real_size);
        reset_scripted_line();
        reset_protocol();
        make_file("SHRANK", c.real_size);
        set_file_list({{dir_, "SHRANK", c.listed_size}});
        play(ReceiverScript{});
        ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
        EXPECT_EQ(outcome.exit_code, 3);
        std::string expected = "Sending: " + dir_ + "SHRANK  CRC mode" + block_lines(unsigned(c.full_blocks));
        char last[32];
        // The number of the failing block is shown without an answer, because the line is printed
        // before the data is read.
        snprintf(last, sizeof last, "\nBlock %04u  ", unsigned(c.full_blocks + 1));
        expected += std::string(last) + "\nFile changed while it was sent. Aborting.\n\n^C\n";
        EXPECT_EQ(outcome.console, expected);
        EXPECT_EQ(blocks_starting(outcome, stx_byte).size(), c.full_blocks);
        EXPECT_EQ(single_bytes(outcome), (Bytes{can_byte, can_byte}));
    }
}

TEST_F(ProtocolTest, BytesLeftFromTheLastBlocksAnswerAreNoAnswerToTheEot)
{
    // Noise after the last block's ACK looked like the NAK and ACK of the two
    // EOTs; the receiver's own answer is a single ACK to the first EOT.
    make_file("A", 10);
    set_file_list({{dir_, "A", 10}});
    ReceiverScript script;
    // The two extra bytes arrive together with the block's ACK. Taken as EOT answers, they would
    // show as NAK and ACK and cause a second EOT, so exactly one EOT is expected.
    script.block_answers = {{ack_byte, nak_byte, ack_byte}};
    script.eot_answers = {ack};
    play(script);
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.console, "Sending: " + dir_ + "A  CRC mode" + block_lines(1) + "\nEOT ACK \n");
    EXPECT_EQ(single_bytes(outcome), (Bytes{eot_byte}));
}

TEST_F(ProtocolTest, BatchChoosesTheModeAnewBeforeEveryHeader)
{
    make_file("A", 10, 1);
    make_file("B", 10, 2);
    set_file_list({{dir_, "A", 10}, {dir_, "B", 10}});
    ReceiverScript script;
    // One letter is used per header, and each header's data blocks keep its mode.
    script.go_aheads = "CNC"; // A in CRC, B in checksum, the end in CRC
    play(script);
    ScenarioOutcome outcome = run_scenario(batch(2));
    EXPECT_EQ(outcome.exit_code, 0);
    std::string expected = "Sending: " + dir_ + "A  CRC mode" + block_lines(1) + "\nEOT NAK EOT ACK \n" +
                           "Sending: " + dir_ + "B  Checksum mode" + block_lines(1) + "\nEOT NAK EOT ACK \n" +
                           "\nEnd of Batch.\n";
    EXPECT_EQ(outcome.console, expected);
    std::vector<Bytes> headers = blocks_starting(outcome, soh_byte);
    ASSERT_EQ(headers.size(), 3u);
    std::vector<Bytes> blocks = blocks_starting(outcome, stx_byte);
    ASSERT_EQ(blocks.size(), 2u);
    uint16_t crc = bitwise_crc(blocks[0].data() + 3, 1024);
    // Byte 1027 is the high byte of the CRC in A's block but the low byte of the sum in B's, so
    // the two checks tell the modes apart.
    EXPECT_EQ(blocks[0][1027], crc >> 8);
    uint32_t sum = 0;
    for (int i = 3; i < 1027; ++i)
        sum += blocks[1][i];
    EXPECT_EQ(blocks[1][1027], sum & 0xFF);
    // The empty header in CRC mode: 128 zeros give a CRC of 0.
    EXPECT_EQ(headers[2][131], 0);
    EXPECT_EQ(headers[2][132], 0);
}

TEST_F(ProtocolTest, EndOfBatchTakesTheModeItsGoAheadAsksFor)
{
    make_file("A", 10);
    set_file_list({{dir_, "A", 10}});
    ReceiverScript script;
    script.go_aheads = "CN";
    play(script);
    ScenarioOutcome outcome = run_scenario([] {
        // The end-of-batch call returns -1 although it succeeds, so that value is the one expected
        // here.
        bool done = send_file(0) == 0 && send_file(end_of_batch_index) == -1;
        // The mode is a global of the child and has to travel back as the result; 99 is neither
        // mode, so it marks a failed step.
        return done ? static_cast<int>(crc_mode) : 99;
    });
    EXPECT_EQ(outcome.result, 0); // checksum mode for the empty header
    std::vector<Bytes> headers = blocks_starting(outcome, soh_byte);
    ASSERT_EQ(headers.size(), 2u);
    for (int i = 3; i < 133; ++i)
        EXPECT_EQ(headers[1][i], 0);
    EXPECT_TRUE(outcome.console.ends_with("\nEnd of Batch.\n"));
}

TEST_F(ProtocolTest, BytesWaitingBeforeAHeaderAreDropped)
{
    // A late answer from before and a stale 'C' must not decide the mode.
    make_file("A", 10);
    set_file_list({{dir_, "A", 10}});
    // Both bytes are due at tick 0 and so wait when send_file begins; the real go-ahead, a NAK,
    // comes at tick 2. A sender that kept the C would announce CRC mode.
    deliver({ack_byte, 'C'}, 0);
    ReceiverScript script;
    script.go_aheads = "N";
    play(script);
    ScenarioOutcome outcome = run_scenario([] { return send_file(0); });
    EXPECT_NE(outcome.console.find("Checksum mode"), std::string::npos);
}

TEST_F(ProtocolTest, UnopenableFileBetweenTwoGoodOnesIsSkipped)
{
    make_file("A", 10, 1);
    make_file("C", 10, 3);
    set_file_list({{dir_, "A", 10}, {dir_, "B", 10}, {dir_, "C", 10}});
    play(ReceiverScript{});
    ScenarioOutcome outcome = run_scenario([] {
        int results = 0;
        // Each result plus one becomes a decimal digit: sent files give 1 and the skipped one 0,
        // so 1, 0, 1 reads as 101. File B is listed but was not written above.
        for (int32_t i = 0; i < 3; ++i)
            results = results * 10 + (send_file(i) + 1);
        send_file(end_of_batch_index);
        return results;
    });
    EXPECT_EQ(outcome.result, 101);
    EXPECT_EQ(blocks_starting(outcome, soh_byte).size(), 3u); // A, C and the end
    EXPECT_NE(outcome.console.find("B  <-- Error. Open failed\nSending: " + dir_ + "C  CRC mode"),
              std::string::npos);
}

} // namespace
