// The emulated 8250/16450 UARTs at 0x3F8 and 0x2F8 with their transmit
// schedule, the 8259 at 0x20/0x21, the interrupt vectors and flag, the
// synchronous interrupt dispatch, and the program's clock and its sleeps.
#include <poll.h>
#include <time.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sender/platform/platform_internal.h"
#include "sender/platform/platform_testing.h"

namespace {

// UART register offsets and bits.
constexpr uint16_t reg_data = 0, reg_ier = 1, reg_iir = 2, reg_lcr = 3, reg_mcr = 4, reg_lsr = 5, reg_msr = 6,
                   reg_scratch = 7;
constexpr uint8_t lcr_dlab = 0x80;
constexpr uint8_t ier_receive = 0x01;
constexpr uint8_t mcr_out2 = 0x08;
constexpr uint8_t lsr_data_ready = 0x01, lsr_thr_empty = 0x20, lsr_transmitter_empty = 0x40;

// 8259 ports and commands.
constexpr uint16_t pic_command = 0x20, pic_data = 0x21;
constexpr uint8_t pic_specific_eoi = 0x60, pic_nonspecific_eoi = 0x20;
constexpr uint8_t pic_start_mask = 0xB8; // lines 3, 4, 5 and 7 masked, as the BIOS leaves them

// Vector of the first hardware interrupt line.
constexpr int irq_vector_base = 8;
// The UART's clock divided by 16: the bit rate of divisor 1.
constexpr uint32_t uart_base_rate = 115200;
// Most interrupts taken at one poll point, so that a poll always ends.
constexpr int max_interrupts_per_poll = 16384;

// Bytes the transmitter holds for the host device: the one in THR and those
// the program has put ahead of the host's clock.
constexpr int tx_queue_size = 64;
// Bytes that follow each other on the line without a pause go to the host
// device in groups: at most group_bytes, all due within group_span_ns (at
// 115200 bit/s 16 bytes, at 9600 3, from 4800 down each byte on its own).
// The device's own driver then paces a real serial port.
constexpr int group_bytes = 16;
constexpr int64_t group_span_ns = 4000000;
// How late the host may wake for a byte that follows a pause before the
// line's schedule moves on: up to this much is made up by the next pauses,
// so the rate holds; beyond it the pauses keep their length.
constexpr int64_t late_allowance_ns = 50000;
// A host device that could not take a byte is tried again after this.
constexpr int64_t device_retry_ns = 200000;
// Devices without a descriptor to wait on are looked at this often.
constexpr int64_t undescribed_poll_ns = 1000000;
// A host device whose last read found nothing is read again at a poll point
// only after this, or when a sleep found its descriptor readable: a read
// for every access to a port would cost more than the pacing itself.
constexpr int64_t input_recheck_ns = 500000;
// Longest single sleep: signals and closed lines are looked at again after it.
constexpr int64_t max_sleep_ns = 50000000;
// Longest a read of LSR waits for THR to empty.
constexpr int64_t max_transmitter_wait_ns = 20000000;
// How long a closing device gets for the bytes still in the transmitter.
constexpr int64_t close_drain_ns = 1000000000;
// Timer slack asked of the host: its default (50 us) would lengthen every
// pause of 100 us by half.
constexpr unsigned long timer_slack_ns = 1000;

// One byte in the transmitter: when the program put it into THR (its time
// to go to the host device), and whether it entered THR while the line was
// still busy, so that it follows the byte before it without a gap.
struct TxSlot {
    uint8_t byte;
    bool follows;
    int64_t due_ns;
};

// One emulated UART.
struct Uart {
    uint16_t base;
    int irq;
    uint8_t divisor_low, divisor_high, ier, lcr, mcr, scratch;
    uint8_t receive_buffer;
    bool receive_full;
    TxSlot tx[tx_queue_size]; // written to THR, not yet taken by the host device
    int tx_head, tx_count;
    int64_t last_start_ns; // when the last byte written to THR starts on the line
    int64_t line_free_ns;  // when it has left the line
    bool device_full;      // the host device could not take the first byte
    int64_t retry_ns;      // when to try it again
    bool input_ready;      // a byte may wait in the host device
    int64_t input_checked_ns; // when a read last found nothing
    int handle;            // host device, -1 when none
    uint32_t bit_rate;       // rate given to the host device, 0 before
    uint8_t applied_lcr;     // line format given to the host device
    int configure_errno;     // why the host device refused the last settings, or 0
    bool line_closed;        // the host device's line has closed for good
};

// The emulated 8259.
struct Pic {
    uint8_t mask;
    uint8_t in_service;
    uint32_t eoi_count;
    uint8_t last_eoi;
};

Uart uarts[2];
Pic pic;
InterruptHandler vectors[256];
bool interrupt_flag = true;
const HostSerialOps* host_ops = nullptr;
bool tracing = false;
std::vector<PlatformEvent> events;
char open_error[256] = ""; // why the last open_serial_device failed
// The program's clock in monotonic ns: it runs ahead of the host's while the
// program puts bytes and pauses faster than the line takes them, and the
// sleeps keep it within the line's look-ahead.
int64_t program_ns = 0;

// Start values of the UART at a base port.
Uart fresh_uart(uint16_t base, int irq)
{
    Uart u{};
    u.base = base;
    u.irq = irq;
    u.divisor_low = 12;
    u.lcr = 0x03;
    u.handle = -1;
    return u;
}

void ensure_started()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    uarts[0] = fresh_uart(0x3F8, 4);
    uarts[1] = fresh_uart(0x2F8, 3);
    pic = Pic{pic_start_mask, 0, 0, 0};
    host_ops = host_line_ops();
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, timer_slack_ns);
#endif
}

void record(PlatformEventKind kind, uint16_t port, uint8_t value)
{
    if (tracing)
        events.push_back(PlatformEvent{kind, port, value, interrupt_flag});
}

int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The UART whose registers include a port, or null.
Uart* uart_at(uint16_t port)
{
    for (Uart& u : uarts) {
        if (port >= u.base && port < u.base + 8)
            return &u;
    }
    return nullptr;
}

uint32_t divisor(const Uart& u)
{
    uint32_t value = uint32_t(u.divisor_high) << 8 | u.divisor_low;
    return value == 0 ? 65536 : value;
}

uint32_t programmed_rate(const Uart& u)
{
    uint32_t rate = uart_base_rate / divisor(u);
    return rate == 0 ? 1 : rate;
}

// Bits on the line for one character in the current format.
int bits_per_character(const Uart& u)
{
    int data_bits = 5 + (u.lcr & 0x03);
    int parity_bits = (u.lcr & 0x08) ? 1 : 0;
    int stop_bits = (u.lcr & 0x04) ? 2 : 1;
    return 1 + data_bits + parity_bits + stop_bits;
}

int64_t character_time_ns(const Uart& u)
{
    return int64_t(bits_per_character(u)) * 1000000000 / programmed_rate(u);
}

// Gives the programmed rate and format to the host device when they changed.
void apply_line_settings(Uart& u)
{
    if (u.handle < 0)
        return;
    uint32_t rate = programmed_rate(u);
    uint8_t format = u.lcr & 0x3F;
    if (rate == u.bit_rate && format == u.applied_lcr)
        return;
    static constexpr char parity_names[] = {'O', 'E', 'M', 'S'};
    char parity = (format & 0x08) ? parity_names[(format >> 4) & 0x03] : 'N';
    errno = 0;
    if (host_ops->configure(u.handle, rate, 5 + (format & 0x03), parity, (format & 0x04) ? 2 : 1) != 0)
        u.configure_errno = errno != 0 ? errno : EINVAL;
    u.bit_rate = rate;
    u.applied_lcr = format;
}

// The program's clock: never behind the host's.
int64_t program_now()
{
    int64_t now = monotonic_ns();
    if (program_ns < now)
        program_ns = now;
    return program_ns;
}

// True while a UART's bytes can reach a host device.
bool transmitting(const Uart& u)
{
    return u.handle >= 0 && !u.line_closed;
}

// How far ahead of its due time a byte may go to the host device with the
// group it follows in.
int64_t group_ahead_ns(const Uart& u)
{
    int64_t character = character_time_ns(u);
    int64_t fitting = group_span_ns / character;
    if (fitting > group_bytes)
        fitting = group_bytes;
    return fitting > 1 ? (fitting - 1) * character : 0;
}

// How far the program's clock may run ahead of the host's on this line: two
// groups, so that the next group is in the transmitter when the last one is
// handed over. Nothing where bytes go one by one.
int64_t lookahead_ns(const Uart& u)
{
    return 2 * group_ahead_ns(u);
}

// The look-ahead that every open line allows.
int64_t program_lookahead_ns()
{
    int64_t allowed = -1;
    for (const Uart& u : uarts) {
        if (transmitting(u) && (allowed < 0 || lookahead_ns(u) < allowed))
            allowed = lookahead_ns(u);
    }
    return allowed < 0 ? 0 : allowed;
}

TxSlot& tx_slot(Uart& u, int index)
{
    return u.tx[(u.tx_head + index) % tx_queue_size];
}

// Moves the rest of the transmit schedule and the program's clock later.
void slip_schedule(Uart& u, int64_t delay_ns)
{
    for (int i = 1; i < u.tx_count; i++)
        tx_slot(u, i).due_ns += delay_ns;
    u.last_start_ns += delay_ns;
    u.line_free_ns += delay_ns;
    program_ns += delay_ns;
}

// Hands the bytes that are due to the host device: every byte whose time has
// come, and with it the bytes that follow it on the line within a group.
void hand_due_bytes(Uart& u, int64_t now)
{
    if (u.tx_count == 0 || !transmitting(u) || u.tx[u.tx_head].due_ns > now)
        return;
    int64_t group_end = u.tx[u.tx_head].due_ns + group_ahead_ns(u);
    while (u.tx_count > 0) {
        TxSlot& slot = u.tx[u.tx_head];
        if (slot.due_ns > now && !(slot.follows && slot.due_ns <= group_end))
            return;
        bool refused_before = u.device_full;
        int taken = host_ops->write_byte(u.handle, slot.byte);
        if (taken == 0) {
            u.device_full = true;
            u.retry_ns = now + device_retry_ns;
            return;
        }
        if (taken == host_line_closed) {
            u.line_closed = true;
            u.tx_count = 0;
            return;
        }
        u.device_full = false;
        // A byte after a pause that went out late because the host woke late
        // moves the rest of the schedule, so that the next pause on the line
        // keeps its length. (A device that held the line up has had the
        // program wait for it already.)
        if (!slot.follows && !refused_before && now - slot.due_ns > late_allowance_ns)
            slip_schedule(u, now - slot.due_ns - late_allowance_ns);
        u.tx_head = (u.tx_head + 1) % tx_queue_size;
        u.tx_count--;
    }
}

// When a UART next has to hand bytes to its device, or INT64_MAX.
int64_t device_deadline(const Uart& u)
{
    if (u.tx_count == 0 || !transmitting(u))
        return INT64_MAX;
    return u.device_full ? u.retry_ns : u.tx[u.tx_head].due_ns;
}

int64_t next_device_deadline()
{
    int64_t next = INT64_MAX;
    for (const Uart& u : uarts)
        next = std::min(next, device_deadline(u));
    return next;
}

// Puts a byte written to THR into the transmit schedule at the program's time.
void transmit(Uart& u, uint8_t value)
{
    if (u.line_closed)
        return; // with no line behind it a byte takes no time
    int64_t now = program_now();
    bool busy = u.device_full || u.last_start_ns > now;
    if (busy && u.tx_count > 0) {
        // A byte written while THR is full replaces the waiting one, as on the chip.
        tx_slot(u, u.tx_count - 1).byte = value;
        return;
    }
    int64_t start = std::max(now, u.line_free_ns);
    u.last_start_ns = start;
    u.line_free_ns = start + character_time_ns(u);
    if (u.handle < 0 || u.tx_count == tx_queue_size)
        return;
    tx_slot(u, u.tx_count) = TxSlot{value, start > now, now};
    u.tx_count++;
}

// The descriptor a sleep waits on for a UART's received bytes, or -1.
int input_fd_of(const Uart& u)
{
    return host_ops->input_fd != nullptr ? host_ops->input_fd(u.handle) : -1;
}

// Takes the next byte from the host device into RBR once RBR has been read.
void fetch_receive(Uart& u, int64_t now)
{
    if (u.receive_full || u.handle < 0 || u.line_closed)
        return;
    if (!u.input_ready && now - u.input_checked_ns < input_recheck_ns && input_fd_of(u) >= 0)
        return;
    int byte = host_ops->read_byte(u.handle);
    if (byte == host_line_closed)
        u.line_closed = true;
    // After a byte, more may wait, also in the device's own buffer.
    u.input_ready = byte >= 0;
    if (byte < 0) {
        u.input_checked_ns = now;
        return;
    }
    u.receive_buffer = uint8_t(byte);
    u.receive_full = true;
}

void poll_devices()
{
    int64_t now = monotonic_ns();
    for (Uart& u : uarts) {
        hand_due_bytes(u, now);
        fetch_receive(u, now);
    }
}

// THR as the program sees it at its own time.
bool thr_empty(const Uart& u)
{
    if (u.line_closed)
        return true;
    if (u.device_full || u.tx_count == tx_queue_size)
        return false;
    return u.last_start_ns <= program_now();
}

// True when a UART drives its interrupt line: received data, IER bit 0, OUT2.
bool line_raised(const Uart& u)
{
    return u.receive_full && (u.ier & ier_receive) && (u.mcr & mcr_out2);
}

// The highest-priority line the 8259 passes to the processor, or -1.
int requesting_line()
{
    for (int line = 0; line < 8; line++) {
        uint8_t bit = uint8_t(1 << line);
        if (pic.in_service & bit)
            return -1; // this and every lower-priority line wait
        if (pic.mask & bit)
            continue;
        if (vectors[irq_vector_base + line] == nullptr)
            continue;
        for (const Uart& u : uarts) {
            if (u.irq == line && line_raised(u))
                return line;
        }
    }
    return -1;
}

// Calls the handlers of pending interrupts while the interrupt flag allows it.
void take_interrupts()
{
    for (int taken = 0; taken < max_interrupts_per_poll && interrupt_flag; taken++) {
        int line = requesting_line();
        if (line < 0)
            return;
        pic.in_service |= uint8_t(1 << line);
        interrupt_flag = false;
        vectors[irq_vector_base + line]();
        interrupt_flag = true;
        poll_devices();
    }
}

void poll_point()
{
    ensure_started();
    poll_devices();
    take_interrupts();
}

void end_of_interrupt(uint8_t command)
{
    if ((command & 0xF8) == pic_specific_eoi) {
        pic.in_service &= uint8_t(~(1 << (command & 0x07)));
    } else if (command == pic_nonspecific_eoi) {
        for (int line = 0; line < 8; line++) {
            if (pic.in_service & (1 << line)) {
                pic.in_service &= uint8_t(~(1 << line));
                break;
            }
        }
    } else {
        return; // initialisation and other commands are not emulated
    }
    pic.eoi_count++;
    pic.last_eoi = command;
}

// Hands every UART's due bytes to its host device.
void hand_all_due()
{
    int64_t now = monotonic_ns();
    for (Uart& u : uarts)
        hand_due_bytes(u, now);
}

// True when a received byte waits in RBR for its handler, or a key or break
// signal waits to be read.
bool input_waiting()
{
    for (const Uart& u : uarts) {
        if (transmitting(u) && u.receive_full)
            return true;
    }
    return key_event_pending();
}

// Sleeps until the host's clock reaches a time, handing bytes to the host
// devices when they are due. A pause leaves received bytes in the host
// device, as the program's own loop would, until the next poll point. With
// for_input the sleep takes received bytes and their interrupts and returns
// early, false, once a byte has come, a key waits or a signal arrived.
bool sleep_until(int64_t wake_ns, bool for_input)
{
    for (;;) {
        int64_t now = monotonic_ns();
        if (now >= wake_ns)
            return true;
        if (for_input && input_waiting())
            return false;
        pollfd waits[3];
        Uart* waited[3] = {};
        nfds_t count = 0;
        int64_t until = std::min({wake_ns, next_device_deadline(), now + max_sleep_ns});
        if (for_input) {
            for (Uart& u : uarts) {
                if (!transmitting(u))
                    continue;
                if (int fd = input_fd_of(u); fd >= 0) {
                    waited[count] = &u;
                    waits[count++] = pollfd{fd, POLLIN, 0};
                } else {
                    until = std::min(until, now + undescribed_poll_ns);
                }
            }
            if (int key_fd = key_input_fd(); key_fd >= 0)
                waits[count++] = pollfd{key_fd, POLLIN, 0};
        }
        int ready = 0;
        if (until > now) {
            timespec timeout{time_t((until - now) / 1000000000), long((until - now) % 1000000000)};
            ready = ppoll(waits, count, &timeout, nullptr);
        }
        bool interrupted = ready < 0 && errno == EINTR;
        if (!for_input) {
            hand_all_due();
            continue;
        }
        for (nfds_t i = 0; i < count; i++) {
            if (waited[i] != nullptr && waits[i].revents != 0)
                waited[i]->input_ready = true;
        }
        poll_point();
        if (ready > 0 || interrupted)
            return false;
    }
}

// The moment to wake so that the host's clock is within a look-ahead of a
// time on the program's clock: once it is, at the devices' next handing, so
// that the program then puts a group as the device takes one, and at the
// latest when half the look-ahead is left.
int64_t catch_up_time(int64_t program_time, int64_t ahead)
{
    int64_t wake = program_time - ahead;
    if (ahead > 0)
        wake = std::max(wake, std::min(next_device_deadline(), program_time - ahead / 2));
    return wake;
}

// After a read of LSR found THR full: lets the program's clock run on to the
// moment THR empties while that stays within the line's look-ahead, else
// sleeps until it does, at most a little while.
void wait_transmitter(Uart& u)
{
    int64_t now = monotonic_ns();
    if (u.device_full) {
        sleep_until(now + device_retry_ns, false);
        return;
    }
    int64_t ahead = lookahead_ns(u);
    if (u.last_start_ns > now + ahead) {
        sleep_until(std::min(catch_up_time(u.last_start_ns, ahead), now + max_transmitter_wait_ns), false);
        now = monotonic_ns();
    }
    if (u.last_start_ns <= now + ahead && u.last_start_ns > program_ns)
        program_ns = u.last_start_ns;
}

uint8_t read_uart(Uart& u, uint16_t offset)
{
    bool dlab = u.lcr & lcr_dlab;
    switch (offset) {
    case reg_data:
        if (dlab)
            return u.divisor_low;
        u.receive_full = false;
        return u.receive_buffer;
    case reg_ier:
        return dlab ? u.divisor_high : u.ier;
    case reg_iir:
        return line_raised(u) ? 0x04 : 0x01;
    case reg_lcr:
        return u.lcr;
    case reg_mcr:
        return u.mcr;
    case reg_lsr: {
        uint8_t status = 0;
        if (u.receive_full)
            status |= lsr_data_ready;
        if (thr_empty(u)) {
            status |= lsr_thr_empty;
            if (u.line_closed || program_now() >= u.line_free_ns)
                status |= lsr_transmitter_empty;
        } else {
            wait_transmitter(u);
        }
        return status;
    }
    case reg_msr:
        return 0;
    default:
        return u.scratch;
    }
}

void write_uart(Uart& u, uint16_t offset, uint8_t value)
{
    bool dlab = u.lcr & lcr_dlab;
    switch (offset) {
    case reg_data:
        if (dlab) {
            u.divisor_low = value;
        } else {
            transmit(u, value);
        }
        break;
    case reg_ier:
        if (dlab)
            u.divisor_high = value;
        else
            u.ier = value & 0x0F;
        break;
    case reg_lcr:
        u.lcr = value;
        if (!(value & lcr_dlab))
            apply_line_settings(u);
        break;
    case reg_mcr:
        u.mcr = value & 0x1F;
        break;
    case reg_scratch:
        u.scratch = value;
        break;
    default:
        break; // FIFO control and the status registers take no writes
    }
}

} // namespace

uint8_t port_in(uint16_t port)
{
    poll_point();
    uint8_t value = 0xFF;
    if (Uart* u = uart_at(port))
        value = read_uart(*u, uint16_t(port - u->base));
    else if (port == pic_command)
        value = pic.in_service;
    else if (port == pic_data)
        value = pic.mask;
    record(PlatformEventKind::port_read, port, value);
    return value;
}

void port_out(uint16_t port, uint8_t value)
{
    ensure_started();
    record(PlatformEventKind::port_write, port, value);
    if (Uart* u = uart_at(port))
        write_uart(*u, uint16_t(port - u->base), value);
    else if (port == pic_command)
        end_of_interrupt(value);
    else if (port == pic_data)
        pic.mask = value;
    poll_point();
}

InterruptHandler get_vector(uint8_t vector)
{
    ensure_started();
    record(PlatformEventKind::get_vector, vector, 0);
    return vectors[vector];
}

void set_vector(uint8_t vector, InterruptHandler handler)
{
    ensure_started();
    record(PlatformEventKind::set_vector, vector, 0);
    vectors[vector] = handler;
    bool any_installed = false;
    for (int v = irq_vector_base; v < irq_vector_base + 8; v++) {
        if (vectors[v] != nullptr)
            any_installed = true;
    }
    set_break_capture(any_installed);
}

void disable_interrupts()
{
    ensure_started();
    interrupt_flag = false;
    record(PlatformEventKind::cli, 0, 0);
}

void enable_interrupts()
{
    ensure_started();
    interrupt_flag = true;
    record(PlatformEventKind::sti, 0, 0);
    poll_point();
}

bool interrupts_enabled()
{
    return interrupt_flag;
}

void service_interrupts()
{
    ensure_started();
    sleep_until(program_ns, false);
    poll_point();
}

void wait_for_input(int max_ms)
{
    ensure_started();
    poll_point();
    if (max_ms <= 0)
        return;
    sleep_until(program_now() + int64_t(max_ms) * 1000000, true);
}

void line_pause(int64_t nanoseconds, bool catch_up)
{
    ensure_started();
    program_ns = program_now() + (nanoseconds > 0 ? nanoseconds : 0);
    int64_t ahead = catch_up ? 0 : program_lookahead_ns();
    if (program_ns > monotonic_ns() + ahead)
        sleep_until(catch_up_time(program_ns, ahead), false);
    else
        hand_all_due();
}

void set_host_serial(const HostSerialOps* ops)
{
    ensure_started();
    host_ops = ops != nullptr ? ops : host_line_ops();
}

int open_serial_device(uint16_t port, const char* path)
{
    ensure_started();
    Uart* u = uart_at(port);
    if (u == nullptr) {
        errno = ENODEV;
        return -1;
    }
    if (u->handle >= 0)
        close_serial_device(port);
    open_error[0] = '\0';
    errno = 0;
    int handle = host_ops->open(path);
    if (handle < 0) {
        int error = errno != 0 ? errno : ENODEV;
        if (open_error[0] == '\0')
            set_open_error_text(strerror(error));
        errno = error;
        return -1;
    }
    u->handle = handle;
    u->bit_rate = 0;
    u->applied_lcr = 0xFF;
    u->configure_errno = 0;
    u->line_closed = false;
    u->receive_full = false;
    u->tx_count = 0;
    u->device_full = false;
    u->input_ready = true;
    u->last_start_ns = 0;
    u->line_free_ns = 0;
    return 0;
}

int serial_device_error(uint16_t port)
{
    ensure_started();
    Uart* u = uart_at(port);
    return u == nullptr ? ENODEV : u->configure_errno;
}

bool serial_device_closed(uint16_t port)
{
    ensure_started();
    Uart* u = uart_at(port);
    return u != nullptr && u->handle >= 0 && u->line_closed && !u->receive_full;
}

const char* serial_open_error()
{
    return open_error;
}

void set_open_error_text(const char* text)
{
    snprintf(open_error, sizeof open_error, "%s", text);
}

void close_serial_device(uint16_t port)
{
    ensure_started();
    Uart* u = uart_at(port);
    if (u == nullptr || u->handle < 0)
        return;
    // The bytes still in the transmitter go out at their times, a device
    // that takes nothing more getting a short chance.
    int64_t give_up = monotonic_ns() + close_drain_ns;
    while (u->tx_count > 0 && transmitting(*u) && monotonic_ns() < give_up)
        sleep_until(std::min(device_deadline(*u), give_up), false);
    host_ops->close(u->handle);
    u->handle = -1;
    u->line_closed = false;
    u->receive_full = false;
    u->tx_count = 0;
    u->device_full = false;
}

void emergency_restore_serial()
{
    if (host_ops == nullptr)
        return;
    for (const Uart& u : uarts) {
        if (u.handle >= 0)
            host_ops->restore_now(u.handle);
    }
}

void start_trace()
{
    events.clear();
    tracing = true;
}

void stop_trace()
{
    tracing = false;
}

const std::vector<PlatformEvent>& trace_events()
{
    return events;
}

UartState uart_state(uint16_t port)
{
    ensure_started();
    Uart* u = uart_at(port);
    if (u == nullptr)
        return UartState{};
    return UartState{u->divisor_low, u->divisor_high, u->ier,         u->lcr,
                     u->mcr,         u->receive_full, u->handle >= 0, u->bit_rate};
}

PicState pic_state()
{
    ensure_started();
    return PicState{pic.mask, pic.in_service, pic.eoi_count, pic.last_eoi};
}

void reset_platform()
{
    ensure_started();
    for (Uart& u : uarts)
        close_serial_device(u.base);
    for (InterruptHandler& handler : vectors)
        handler = nullptr;
    set_break_capture(false);
    reset_keyboard();
    uarts[0] = fresh_uart(0x3F8, 4);
    uarts[1] = fresh_uart(0x2F8, 3);
    pic = Pic{pic_start_mask, 0, 0, 0};
    interrupt_flag = true;
    program_ns = 0;
    host_ops = host_line_ops();
    tracing = false;
    open_error[0] = '\0';
    events.clear();
    set_midnight_clock(nullptr);
    set_allowed_peers({});
}
