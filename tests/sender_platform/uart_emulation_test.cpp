// The emulated UART and interrupt controller, register by register, with the
// recording host device: what setup_comm and restore_comm program, the
// interrupt gating, the handler's ring, and the transmitter's timing: bytes
// after a pause one by one, bytes without one in groups.
#include <time.h>

#include <vector>

#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "tests/sender_platform/test_support.h"

namespace {

using Kind = PlatformEventKind;

// An event as a test writes it down: kind, port or vector, value, interrupt flag.
struct Step {
    Kind kind;
    uint16_t port;
    uint8_t value;
    bool interrupts_on;
};

std::vector<Step> recorded_steps()
{
    std::vector<Step> steps;
    // Copies only the fields the tables spell out, so expected and recorded steps have the same
    // shape.
    for (const PlatformEvent& e : trace_events())
        steps.push_back(Step{e.kind, e.port, e.value, e.interrupts_on});
    return steps;
}

void expect_steps(const std::vector<Step>& expected)
{
    std::vector<Step> actual = recorded_steps();
    // A differing length ends the comparison here, because the loop indexes both lists with the
    // same i.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(int(actual[i].kind), int(expected[i].kind));
        EXPECT_EQ(actual[i].port, expected[i].port);
        // Only port accesses carry a value worth comparing; the tables write 0 for the other
        // kinds.
        if (expected[i].kind == Kind::port_read || expected[i].kind == Kind::port_write) {
            EXPECT_EQ(actual[i].value, expected[i].value);
        }
        EXPECT_EQ(actual[i].interrupts_on, expected[i].interrupts_on);
    }
}

// Never meant to run. Its address only has to differ from comm_handler, so that saving and
// restoring the vector can be seen.
void sentinel_handler() {}

struct SetupCase {
    uint16_t port, mask, baud;
    uint8_t divisor_low, divisor_high, vector, pic_before, pic_during, eoi;
    uint32_t host_rate;
};

const SetupCase setup_cases[] = {
    {0x3F8, 0x10, 9600, 12, 0, 0x0C, 0xB8, 0xA8, 0x64, 9600},
    {0x2F8, 0x08, 2400, 48, 0, 0x0B, 0xB8, 0xB0, 0x63, 2400},
    {0x3F8, 0x10, 300, 0x80, 1, 0x0C, 0xB8, 0xA8, 0x64, 300},
    {0x2F8, 0x08, 65535, 1, 0, 0x0B, 0xB8, 0xB0, 0x63, 115200},
};

class SetupTest : public PlatformTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupTest, ProgramsTheRegistersInOrderAndRestoresThem)
{
    const SetupCase& c = GetParam();
    // Installed before setup_comm, which has to save this handler for restore_comm to put back.
    set_vector(c.vector, sentinel_handler);
    start_trace();
    setup_comm(c.port, c.mask, c.baud, "");
    stop_trace();
    // dll shares its address with the data register and dlm with ier. Bit 7 of lcr, DLAB, decides
    // which one an access reaches.
    uint16_t lcr = c.port + 3, dll = c.port, dlm = c.port + 1, ier = c.port + 1, mcr = c.port + 4;
    // 0x87 sets DLAB so that the next two writes load the divisor, and 0x03 clears it so that ier
    // is reachable again. The vector, the mask and the UART's interrupt enable change between cli
    // and sti, so no interrupt can meet a half-finished setup. The recorded flag is the one after
    // the step, hence false on cli itself.
    expect_steps({
        {Kind::port_write, lcr, 0x87, true},
        {Kind::port_write, dll, c.divisor_low, true},
        {Kind::port_write, dlm, c.divisor_high, true},
        {Kind::port_write, lcr, 0x03, true},
        {Kind::cli, 0, 0, false},
        {Kind::get_vector, c.vector, 0, false},
        {Kind::set_vector, c.vector, 0, false},
        {Kind::port_read, 0x21, c.pic_before, false},
        {Kind::port_write, 0x21, c.pic_during, false},
        {Kind::port_read, lcr, 0x03, false},
        {Kind::port_write, lcr, 0x03, false},
        {Kind::port_write, ier, 0x01, false},
        {Kind::port_write, mcr, 0x08, false},
        {Kind::sti, 0, 0, true},
    });
    EXPECT_EQ(get_vector(c.vector), comm_handler);
    UartState uart = uart_state(c.port);
    EXPECT_EQ(uart.ier, 0x01);
    EXPECT_EQ(uart.mcr, 0x08);
    EXPECT_EQ(uart.lcr, 0x03);
    EXPECT_EQ(uart.bit_rate, c.host_rate);
    // Several register writes lead to just one host configuration: the states in between, such as
    // a half-loaded divisor, are not passed on.
    ASSERT_EQ(fake_device.configures.size(), 1u);
    EXPECT_EQ(fake_device.configures[0], (ConfigureCall{c.host_rate, 8, 'N', 1}));

    // A received byte goes through the handler, which ends the interrupt on its own line.
    fake_device.incoming = {0x5A};
    service_interrupts();
    EXPECT_EQ(pic_state().last_eoi, c.eoi);
    // An end of interrupt for the wrong line would leave this bit set and block later bytes.
    EXPECT_EQ(pic_state().in_service, 0);
    EXPECT_EQ(get_comm(), 0x5A);

    start_trace();
    restore_comm();
    stop_trace();
    expect_steps({
        {Kind::cli, 0, 0, false},
        {Kind::port_read, 0x21, c.pic_during, false},
        {Kind::port_write, 0x21, uint8_t(c.pic_during | c.mask), false},
        {Kind::port_read, lcr, 0x03, false},
        {Kind::port_write, lcr, 0x03, false},
        {Kind::port_write, ier, 0x00, false},
        {Kind::port_write, mcr, 0x00, false},
        {Kind::set_vector, c.vector, 0, false},
        {Kind::sti, 0, 0, true},
    });
    EXPECT_EQ(get_vector(c.vector), sentinel_handler);
    EXPECT_FALSE(uart_state(c.port).attached);
    EXPECT_FALSE(fake_device.is_open);
    EXPECT_EQ(fake_device.closes, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SetupTest, ::testing::ValuesIn(setup_cases));

TEST_F(PlatformTest, RestoreSetsTheMaskBitWhateverItWasBefore)
{
    // The line starts out unmasked, so putting back a saved mask would give 0x00. The 0x10
    // expected at the end shows that the bit is set regardless.
    port_out(0x21, 0x00);
    setup_comm(0x3F8, 0x10, 9600, "");
    EXPECT_EQ(pic_state().mask, 0x00);
    restore_comm();
    EXPECT_EQ(pic_state().mask, 0x10);
}

TEST_F(PlatformTest, EveryTableRateReachesTheHostDevice)
{
    const uint32_t host_rates[] = {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300};
    // baud_table ends with 0 and is walked in step with host_rates, so a rate added to the table
    // needs its entry at the same position here.
    for (int i = 0; baud_table[i] != 0; i++) {
        // The list grows with every setup and would otherwise hold the earlier rates as well.
        fake_device.configures.clear();
        setup_comm(0x3F8, 0x10, baud_table[i], "");
        ASSERT_EQ(fake_device.configures.size(), 1u);
        EXPECT_EQ(fake_device.configures[0].bit_rate, host_rates[i]) << baud_table[i];
        restore_comm();
    }
}

TEST_F(PlatformTest, LineFormatBitsReachTheHostDevice)
{
    // Opened directly, without setup_comm, so that the configurations counted below come only from
    // the writes in this test.
    ASSERT_EQ(open_serial_device(0x2F8, "/dev/fake"), 0);
    port_out(0x2FB, 0x80);
    port_out(0x2F8, 0x60); // divisor 0x60: 1200 bit/s
    port_out(0x2F9, 0x00);
    // 0x1E is binary 00011110: the low bits 10 choose 7 data bits, then come the second stop bit,
    // parity on and even parity. Bit 7 is clear, which ends the divisor access.
    port_out(0x2FB, 0x1E); // 7 data bits, even parity, 2 stop bits
    port_out(0x2FB, 0x1E); // the same again changes nothing
    ASSERT_EQ(fake_device.configures.size(), 1u);
    EXPECT_EQ(fake_device.configures[0], (ConfigureCall{1200, 7, 'E', 2}));
    EXPECT_EQ(port_in(0x2FB), 0x1E);
    port_out(0x2FB, 0x80);
    EXPECT_EQ(port_in(0x2F8), 0x60); // the divisor latch reads back while DLAB is set
    EXPECT_EQ(port_in(0x2F9), 0x00);
    port_out(0x2FB, 0x03);
    // Two and not three: writing 0x80 to reach the divisor latch did not count as a new line
    // format.
    ASSERT_EQ(fake_device.configures.size(), 2u);
    EXPECT_EQ(fake_device.configures[1], (ConfigureCall{1200, 8, 'N', 1}));
    close_serial_device(0x2F8);
}

TEST_F(PlatformTest, ReceivedBytesIncludingFFComeBackThroughTheRing)
{
    setup_comm(0x3F8, 0x10, 9600, "");
    fake_device.incoming = {0xFF, 0x00, 0x18, 0x7F, 0xFF};
    // No call to service_interrupts is needed here, as waiting bytes are taken in on the way
    // through get_comm.
    EXPECT_EQ(get_comm(), 0xFF);
    EXPECT_EQ(get_comm(), 0x00);
    EXPECT_EQ(get_comm(), 0x18);
    EXPECT_EQ(get_comm(), 0x7F);
    EXPECT_EQ(get_comm(), 255);
    EXPECT_EQ(get_comm(), -1);
    // One interrupt, and so one end of interrupt, for each of the five bytes.
    EXPECT_EQ(pic_state().eoi_count, 5u);
}

TEST_F(PlatformTest, FullRingKeepsTheFirst8192Bytes)
{
    setup_comm(0x3F8, 0x10, 9600, "");
    const int sent = rx_ring_size + 500;
    // The i / 256 term shifts the pattern after every 256 bytes, so bytes from another part of the
    // stream do not match by chance.
    for (int i = 0; i < sent; i++)
        fake_device.incoming.push_back(uint8_t(i * 7 + i / 256));
    service_interrupts();
    EXPECT_TRUE(fake_device.incoming.empty()); // every byte was read from RBR
    // The 500 bytes that find no room are acknowledged too, 8692 in all. Without that the line
    // would stay in service and receiving would stop.
    EXPECT_EQ(pic_state().eoi_count, uint32_t(sent));
    for (int i = 0; i < rx_ring_size; i++) {
        ASSERT_EQ(get_comm(), uint8_t(i * 7 + i / 256)) << i;
    }
    EXPECT_EQ(get_comm(), -1);
    // Room again: the ring wraps and takes new bytes.
    fake_device.incoming = {1, 2, 3};
    EXPECT_EQ(get_comm(), 1);
    EXPECT_EQ(get_comm(), 2);
    EXPECT_EQ(get_comm(), 3);
    EXPECT_EQ(get_comm(), -1);
}

TEST_F(PlatformTest, FlushDropsWaitingBytesAndKeepsLaterOnes)
{
    setup_comm(0x3F8, 0x10, 9600, "");
    fake_device.incoming = {1, 2, 3};
    // Moves the three bytes into the ring first, so that the flush has something to drop there.
    service_interrupts();
    flush_comm();
    // Code that turns interrupts off around the flush must turn them on again, or nothing would be
    // received afterwards.
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_EQ(get_comm(), -1);
    fake_device.incoming = {4};
    EXPECT_EQ(get_comm(), 4);
}

// A probe handler that notes the interrupt flag and behaves like a driver.
struct ProbeLog {
    int calls = 0;
    // Stays set once any call has seen the flag on, so one check at the end covers all calls.
    bool flag_seen_on = false;
    std::vector<uint8_t> bytes;
    // Cleared by tests that need the line to stay in service after the handler returns.
    bool send_eoi = true;
};
ProbeLog probe;

void probe_handler()
{
    probe.calls++;
    if (interrupts_enabled())
        probe.flag_seen_on = true;
    // Reading the data register empties it for the next byte, and this happens even when no end of
    // interrupt is sent.
    probe.bytes.push_back(port_in(0x3F8));
    if (probe.send_eoi)
        port_out(0x20, 0x64);
}

// Opens 0x3F8 on the stand-in device with the probe installed and the line open.
void open_probe_port(uint8_t ier, uint8_t mcr, uint8_t pic_mask)
{
    // The log is global, so it is cleared here of what an earlier test left.
    probe = ProbeLog{};
    ASSERT_EQ(open_serial_device(0x3F8, "/dev/fake"), 0);
    // The probe goes in before ier, mcr and the mask open the line, so that the first interrupt
    // already finds it.
    set_vector(0x0C, probe_handler);
    port_out(0x3F9, ier);
    port_out(0x3FC, mcr);
    port_out(0x21, pic_mask);
}

struct GateCase {
    uint8_t ier, mcr, pic_mask;
    bool delivered;
};

// Delivery needs bit 0 of ier, bit 3 of mcr (OUT2) and a clear bit 4 in the mask. 0xA8 and 0xEF
// leave bit 4 clear while 0xB8 and 0x10 set it. Each undelivered case breaks one condition only.
const GateCase gate_cases[] = {
    {0x01, 0x08, 0xA8, true},  {0x01, 0x0B, 0x00, true},  {0x00, 0x08, 0xA8, false},
    {0x02, 0x08, 0xA8, false}, {0x01, 0x03, 0xA8, false}, {0x01, 0x08, 0xB8, false},
    {0x01, 0x08, 0x10, false}, {0x0F, 0x08, 0xEF, true},
};

class GateTest : public PlatformTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTest, LineRaisedOnlyWhenIerOut2AndMaskAllow)
{
    const GateCase& c = GetParam();
    open_probe_port(c.ier, c.mcr, c.pic_mask);
    fake_device.incoming = {0x42};
    service_interrupts();
    EXPECT_EQ(probe.calls, c.delivered ? 1 : 0);
    // An undelivered byte waits in RBR and is reported by the line status.
    EXPECT_EQ(uart_state(0x3F8).receive_full, !c.delivered);
    // Bit 0 of the line status is data ready. It reports the byte by polling even when no
    // interrupt is raised.
    EXPECT_EQ((port_in(0x3FD) & 0x01) != 0, !c.delivered);
    close_serial_device(0x3F8);
}

INSTANTIATE_TEST_SUITE_P(Table, GateTest, ::testing::ValuesIn(gate_cases));

TEST_F(PlatformTest, HandlerRunsWithInterruptsDisabledAndOnlyWhenTheFlagIsSet)
{
    open_probe_port(0x01, 0x08, 0xA8);
    disable_interrupts();
    fake_device.incoming = {0x31, 0x32};
    service_interrupts();
    // A port access is another point where a pending interrupt could be delivered, so it too must
    // respect the cleared flag.
    port_in(0x3FD);
    EXPECT_EQ(probe.calls, 0);
    enable_interrupts();
    // Both bytes are handled inside enable_interrupts: the end of interrupt for the first lets the
    // second through.
    EXPECT_EQ(probe.calls, 2);
    EXPECT_FALSE(probe.flag_seen_on);
    EXPECT_TRUE(interrupts_enabled());
    EXPECT_EQ(probe.bytes, (std::vector<uint8_t>{0x31, 0x32}));
    close_serial_device(0x3F8);
}

TEST_F(PlatformTest, NoFurtherInterruptUntilEndOfInterruptAndNoByteLost)
{
    open_probe_port(0x01, 0x08, 0xA8);
    probe.send_eoi = false;
    fake_device.incoming = {1, 2, 3};
    service_interrupts();
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(pic_state().in_service, 0x10);
    service_interrupts();
    EXPECT_EQ(probe.calls, 1);
    // The next byte waits in RBR, the one after it in the host device.
    EXPECT_TRUE(uart_state(0x3F8).receive_full);
    EXPECT_EQ(fake_device.incoming.size(), 1u);
    probe.send_eoi = true;
    // The test sends the missing end of interrupt itself. Within this one write the probe runs for
    // bytes 2 and 3, now acknowledging each, which takes the calls from 1 to 3.
    port_out(0x20, 0x64);
    EXPECT_EQ(probe.calls, 3);
    EXPECT_EQ(probe.bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(pic_state().in_service, 0);
    close_serial_device(0x3F8);
}

TEST_F(PlatformTest, NonSpecificEndOfInterruptClearsTheHighestLine)
{
    open_probe_port(0x01, 0x08, 0xA8);
    probe.send_eoi = false;
    fake_device.incoming = {9};
    service_interrupts();
    EXPECT_EQ(pic_state().in_service, 0x10);
    port_out(0x20, 0x20);
    EXPECT_EQ(pic_state().in_service, 0);
    EXPECT_EQ(pic_state().last_eoi, 0x20);
    close_serial_device(0x3F8);
}

int64_t now_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST_F(PlatformTest, TransmitterHonoursTheCharacterTime)
{
    setup_comm(0x3F8, 0x10, 300, ""); // 10 bits at 300 bit/s: 33.3 ms a character
    // Bit 0x20 says THR is empty and bit 0x40 that the shift register is idle as well.
    EXPECT_EQ(port_in(0x3FD) & 0x60, 0x60);
    port_out(0x3F8, 'a'); // straight into the shift register: THR empty again
    EXPECT_EQ(port_in(0x3FD) & 0x60, 0x20);
    int64_t start = now_ns();
    port_out(0x3F8, 'b'); // waits in THR behind 'a'
    EXPECT_EQ(port_in(0x3FD) & 0x20, 0);
    while (!(port_in(0x3FD) & 0x20)) {}
    int64_t waited = now_ns() - start;
    // The clock starts a little after 'a' went out, so slightly less than its 33.3 ms remains; 30
    // ms allows for that.
    EXPECT_GE(waited, 30000000);
    EXPECT_EQ(fake_device.written, (std::vector<uint8_t>{'a', 'b'}));
}

TEST_F(PlatformTest, PutCommKeepsPaceWithTheLine)
{
    setup_comm(0x3F8, 0x10, 1200, ""); // 8.33 ms a character
    int64_t start = now_ns();
    for (int i = 0; i < 11; i++)
        put_comm(uint8_t('0' + i));
    // The first byte finds the line idle and one more may wait in THR, so at least 9 of the 11
    // cost a character time: 75 ms.
    EXPECT_GE(now_ns() - start, 9 * 8333333);
    EXPECT_EQ(fake_device.written.size(), 11u);
}

TEST_F(PlatformTest, ByteRefusedByTheDeviceStaysInTheTransmitter)
{
    setup_comm(0x3F8, 0x10, 65535, "");
    // Each attempt to pass the byte on uses up one refusal. Three outlast the attempts made up to
    // the status read below, so THR is still full there.
    fake_device.refuse_writes = 3;
    port_out(0x3F8, 0x55);
    EXPECT_EQ(port_in(0x3FD) & 0x20, 0); // not yet taken: THR stays full
    EXPECT_TRUE(fake_device.written.empty());
    put_comm(0x66); // waits until the first byte went out
    EXPECT_EQ(fake_device.written, (std::vector<uint8_t>{0x55, 0x66}));
}

TEST_F(PlatformTest, SendBlockKeepsTheAnswerAndDropsWhatCameBefore)
{
    setup_comm(0x3F8, 0x10, 65535, "");
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    // These two are waiting before the block is sent and must not be taken for the answer to it.
    fake_device.incoming = {'C', 'C'};
    // The answer comes in with the last of the six bytes, the earliest it can. Dropping input
    // after that byte would lose it, so stale bytes have to go before.
    fake_device.reply_after_written = 6;
    fake_device.reply = {0x06};
    send_block(block, sizeof block);
    EXPECT_EQ(fake_device.written, std::vector<uint8_t>(block, block + 6));
    EXPECT_EQ(get_comm(), 0x06);
    EXPECT_EQ(get_comm(), -1);
}

TEST_F(PlatformTest, BytesSeparatedByAPauseReachTheDeviceOneByOne)
{
    setup_comm(0x3F8, 0x10, 65535, "");
    byte_pause_us = 2000;
    const uint8_t block[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    send_block(block, sizeof block);
    // The pause after the block ends on the host's clock: every byte is out.
    ASSERT_EQ(fake_device.written, std::vector<uint8_t>(block, block + 12));
    // A wake-up that comes late is made up by at most 50 us of the next pause.
    for (size_t i = 1; i < fake_device.written_at.size(); i++)
        EXPECT_GE(fake_device.written_at[i] - fake_device.written_at[i - 1], 1950000) << "byte " << i;
}

TEST_F(PlatformTest, BytesWithoutAPauseGoInGroupsNeverAheadOfTheLine)
{
    setup_comm(0x3F8, 0x10, 65535, ""); // 86.8 us a character
    byte_pause_us = 0;
    std::vector<uint8_t> block(200);
    for (size_t i = 0; i < block.size(); i++)
        block[i] = uint8_t(i);
    send_block(block.data(), uint16_t(block.size()));
    ASSERT_EQ(fake_device.written, block);
    const std::vector<int64_t>& at = fake_device.written_at;
    // Byte k goes into THR when byte k-1 starts on the line; a group of at
    // most 16 reaches the device when its first byte is due.
    const int64_t character_ns = 86805;
    for (size_t k = 16; k < at.size(); k++)
        EXPECT_GE(at[k] - at[0], int64_t(k - 16) * character_ns) << "byte " << k;
    // Far fewer hand-overs than bytes: one a group, not one a byte.
    int hand_overs = 1;
    for (size_t k = 1; k < at.size(); k++)
        hand_overs += at[k] - at[k - 1] > 20000 ? 1 : 0;
    EXPECT_LE(hand_overs, 50);
}

TEST_F(PlatformTest, SendStringTypesEveryCharacter)
{
    setup_comm(0x3F8, 0x10, 65535, "");
    send_string("\rulk\r");
    EXPECT_EQ(std::string(fake_device.written.begin(), fake_device.written.end()), "\rulk\r");
}

TEST_F(PlatformTest, DeviceThatRefusesTheLineSettingsIsNamedWithTheReason)
{
    // Opening succeeds and only configuring fails, yet the message has the same form as for a
    // failed open. The child process started by EXPECT_EXIT inherits this setting.
    fake_device.configure_errno = EINVAL;
    EXPECT_EXIT(setup_comm(0x3F8, 0x10, 9600, "/dev/ttyUSB9"), ::testing::ExitedWithCode(1),
                "^Can't open serial port /dev/ttyUSB9: Invalid argument\n$");
}

} // namespace
