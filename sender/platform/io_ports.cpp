// The emulated 8250/16450 UARTs at 0x3F8 and 0x2F8, the 8259 at 0x20/0x21,
// the interrupt vectors and flag, and the synchronous interrupt dispatch.
#include <poll.h>
#include <time.h>

#include <cerrno>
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
// Waits for THR-empty shorter than this are polled, longer ones sleep.
constexpr int64_t min_yield_ns = 200000;
// Most interrupts taken at one poll point, so that a poll always ends.
constexpr int max_interrupts_per_poll = 16384;

// One emulated UART.
struct Uart {
    uint16_t base;
    int irq;
    uint8_t divisor_low, divisor_high, ier, lcr, mcr, scratch;
    uint8_t receive_buffer;
    bool receive_full;
    uint8_t transmit_byte;
    bool transmit_pending;   // written to THR, not yet taken by the host device
    int64_t line_busy_until; // monotonic ns when the last byte has left the line
    int handle;              // host device, -1 when none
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

// Hands a byte waiting in THR to the host device and starts its time on the line.
void push_transmit(Uart& u)
{
    if (!u.transmit_pending)
        return;
    if (u.handle >= 0 && !u.line_closed) {
        int taken = host_ops->write_byte(u.handle, u.transmit_byte);
        if (taken == 0)
            return;
        if (taken == host_line_closed)
            u.line_closed = true;
    }
    u.transmit_pending = false;
    // With no line behind it a byte takes no time.
    if (u.line_closed)
        return;
    int64_t now = monotonic_ns();
    int64_t start = u.line_busy_until > now ? u.line_busy_until : now;
    u.line_busy_until = start + character_time_ns(u);
}

// Takes the next byte from the host device into RBR once RBR has been read.
void fetch_receive(Uart& u)
{
    if (u.receive_full || u.handle < 0 || u.line_closed)
        return;
    int byte = host_ops->read_byte(u.handle);
    if (byte == host_line_closed)
        u.line_closed = true;
    if (byte < 0)
        return;
    u.receive_buffer = uint8_t(byte);
    u.receive_full = true;
}

void poll_devices()
{
    for (Uart& u : uarts) {
        push_transmit(u);
        fetch_receive(u);
    }
}

bool thr_empty(const Uart& u)
{
    if (u.line_closed)
        return true;
    return !u.transmit_pending && monotonic_ns() >= u.line_busy_until - character_time_ns(u);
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

// Pause while the program polls a busy transmitter, so a wait does not spin the processor.
void yield_while_busy(const Uart& u)
{
    int64_t left = u.line_busy_until - character_time_ns(u) - monotonic_ns();
    if (u.transmit_pending)
        left = 200000;
    // A sleep this short overshoots by the scheduler's slack and would leave
    // the line idle: the program polls again instead.
    if (left < min_yield_ns)
        return;
    if (left > 1000000)
        left = 1000000;
    timespec pause{0, long(left)};
    nanosleep(&pause, nullptr);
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
            if (monotonic_ns() >= u.line_busy_until)
                status |= lsr_transmitter_empty;
        } else {
            yield_while_busy(u);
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
            // A byte written while THR is full replaces the waiting one, as on the chip.
            u.transmit_byte = value;
            u.transmit_pending = true;
            push_transmit(u);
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
    poll_point();
}

void wait_for_input(int max_ms)
{
    poll_point();
    if (max_ms <= 0 || key_event_pending())
        return;
    pollfd waits[3];
    int count = 0;
    int timeout_ms = max_ms;
    for (const Uart& u : uarts) {
        if (u.handle < 0 || u.line_closed)
            continue;
        if (u.receive_full)
            return; // a byte waits for its handler
        int fd = host_ops->input_fd != nullptr ? host_ops->input_fd(u.handle) : -1;
        // A device with nothing to wait on, or a byte still waiting for the
        // device to take it, is looked at again within a millisecond.
        if (fd < 0 || u.transmit_pending)
            timeout_ms = 1;
        if (fd >= 0)
            waits[count++] = pollfd{fd, POLLIN, 0};
    }
    if (int key_fd = key_input_fd(); key_fd >= 0)
        waits[count++] = pollfd{key_fd, POLLIN, 0};
    poll(waits, nfds_t(count), timeout_ms);
    poll_point();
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
    u->transmit_pending = false;
    u->line_busy_until = 0;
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
    // A byte still in THR gets a short chance to reach the device.
    for (int tries = 0; u->transmit_pending && !u->line_closed && tries < 1000; tries++) {
        push_transmit(*u);
        if (u->transmit_pending) {
            timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    host_ops->close(u->handle);
    u->handle = -1;
    u->line_closed = false;
    u->receive_full = false;
    u->transmit_pending = false;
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
    host_ops = host_line_ops();
    tracing = false;
    open_error[0] = '\0';
    events.clear();
    set_midnight_clock(nullptr);
    set_allowed_peers({});
}
