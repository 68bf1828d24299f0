// The serial port driver: the UART set-up and restore, the receive interrupt
// handler and its ring, and the byte operations.
#include "sender/comm/serial_driver.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sender/platform/pc_platform.h"

// check_baud compares an entry before it tests for the end, so the closing 0 is itself an accepted
// value. 115200 does not fit in 16 bits, which is why 65535 stands in the list.
const uint16_t baud_table[] = {65535, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300, 0};

uint16_t comm_port = 0;
uint16_t comm_irq_mask = 0;
uint16_t comm_baud = 0;

namespace {

// UART register offsets and the values the driver writes.
constexpr uint16_t reg_data = 0, reg_ier = 1, reg_lcr = 3, reg_mcr = 4, reg_lsr = 5;
constexpr uint8_t lcr_dlab_8n1 = 0x87;
constexpr uint8_t lcr_8n1 = 0x03;
constexpr uint8_t lcr_dlab_clear = 0x7F;
constexpr uint8_t ier_receive_only = 0x01;
constexpr uint8_t mcr_out2_only = 0x08;
constexpr uint8_t lsr_thr_empty = 0x20;

// 8259 ports and the specific end-of-interrupt command.
constexpr uint16_t pic_command = 0x20, pic_mask = 0x21;
constexpr uint8_t specific_eoi = 0x60;

// Vector of hardware interrupt line 0, and the UART's rate at divisor 1.
constexpr uint8_t irq_vector_base = 8;
constexpr uint32_t uart_base_rate = 115200;

// Default host devices of the two ports.
constexpr const char* first_port_device = "/dev/ttyS0";
constexpr const char* second_port_device = "/dev/ttyS1";

// The ring and what the handler needs, reached without any other context.
uint8_t rx_ring[rx_ring_size];
// The handler writes at rx_head and get_comm reads at rx_tail. The two are equal both when the
// ring is empty and when it is full, so only rx_count tells these states apart.
int rx_head = 0;
int rx_tail = 0;
std::atomic<uint16_t> rx_count{0};
uint8_t handler_line = 0;
InterruptHandler saved_vector = nullptr;
bool port_open = false;

// Interrupt line of a mask bit: 4 for 0x10, 3 for 0x08.
uint8_t line_of_mask(uint16_t irq_mask)
{
    // The lowest set bit decides; a mask with none of bits 0 to 6 set gives 7.
    uint8_t line = 0;
    while (line < 7 && !(irq_mask & (1u << line)))
        line++;
    return line;
}

} // namespace

std::string device_for_port(uint16_t port, const std::string& device)
{
    if (!device.empty())
        return device;
    return port == second_port ? second_port_device : first_port_device;
}

void setup_comm(uint16_t port, uint16_t irq_mask, uint16_t baud, const std::string& device_name)
{
    comm_port = port;
    comm_irq_mask = irq_mask;
    comm_baud = baud;
    std::string device = device_for_port(port, device_name);
    if (open_serial_device(port, device.c_str()) != 0) {
        fprintf(stderr, "Can't open serial port %s: %s\n", device.c_str(), serial_open_error());
        exit(exit_bad_port);
    }
    handler_line = line_of_mask(irq_mask);
    // The divisor is the base rate over the chosen one: 9600 gives 12, and 300 gives 384, sent as
    // low byte 0x80 and high byte 0x01. A rate of 0 is replaced first, so it never divides.
    uint16_t divisor = baud == baud_115200 ? 1 : uint16_t(uart_base_rate / (baud == 0 ? default_baud : baud));

    // While bit 7 (DLAB) is set, offsets 0 and 1 reach the divisor latch instead of the data and
    // interrupt-enable registers, so both divisor bytes must go out before the next LCR write
    // clears it.
    port_out(uint16_t(port + reg_lcr), lcr_dlab_8n1);
    port_out(uint16_t(port + reg_data), uint8_t(divisor & 0xFF));
    port_out(uint16_t(port + reg_ier), uint8_t(divisor >> 8));
    port_out(uint16_t(port + reg_lcr), lcr_8n1);
    // This comes before the vector and the interrupt mask are touched, so closing the device is
    // all there is to undo.
    if (int error = serial_device_error(port); error != 0) {
        close_serial_device(port);
        fprintf(stderr, "Can't open serial port %s: %s\n", device.c_str(), strerror(error));
        exit(exit_bad_port);
    }

    // Interrupts stay off until vector, mask and UART agree. comm_port and handler_line are
    // already set, because comm_handler depends on both from its first call.
    disable_interrupts();
    uint8_t vector = uint8_t(irq_vector_base + handler_line);
    saved_vector = get_vector(vector);
    set_vector(vector, comm_handler);
    port_out(pic_mask, uint8_t(port_in(pic_mask) & ~irq_mask));
    port_out(uint16_t(port + reg_lcr), uint8_t(port_in(uint16_t(port + reg_lcr)) & lcr_dlab_clear));
    port_out(uint16_t(port + reg_ier), ier_receive_only);
    // On a PC, OUT2 gates the UART's interrupt output, so without this bit no receive interrupt
    // would reach the controller.
    port_out(uint16_t(port + reg_mcr), mcr_out2_only);
    port_open = true;
    enable_interrupts();
}

void restore_comm()
{
    // Makes a repeated call, or one before setup_comm, do nothing; otherwise a null saved_vector
    // could be installed.
    if (!port_open)
        return;
    uint16_t port = comm_port;
    disable_interrupts();
    port_out(pic_mask, uint8_t(port_in(pic_mask) | comm_irq_mask));
    port_out(uint16_t(port + reg_lcr), uint8_t(port_in(uint16_t(port + reg_lcr)) & lcr_dlab_clear));
    port_out(uint16_t(port + reg_ier), 0);
    port_out(uint16_t(port + reg_mcr), 0);
    set_vector(uint8_t(irq_vector_base + handler_line), saved_vector);
    enable_interrupts();
    close_serial_device(port);
    port_open = false;
}

void comm_handler()
{
    // The byte is read even when the ring is full, because reading the register is what clears the
    // UART's receive condition.
    uint8_t byte = port_in(uint16_t(comm_port + reg_data));
    if (rx_count.load() != rx_ring_size) {
        rx_ring[rx_head] = byte;
        // The count rises only after the byte is stored, so a reader that sees it finds the byte
        // in place.
        rx_count.fetch_add(1);
        rx_head = rx_head == rx_ring_size - 1 ? 0 : rx_head + 1;
    }
    port_out(pic_command, uint8_t(specific_eoi + handler_line));
}

int16_t get_comm()
{
    if (rx_count.load() == 0)
        service_interrupts();
    if (rx_count.load() == 0)
        return -1;
    // The byte is copied before the count drops, since a full ring would otherwise let the handler
    // overwrite this slot. The wider return type keeps 0xFF as 255, distinct from -1.
    uint8_t byte = rx_ring[rx_tail];
    rx_count.fetch_sub(1);
    rx_tail = rx_tail == rx_ring_size - 1 ? 0 : rx_tail + 1;
    return byte;
}

int put_comm(uint8_t byte)
{
    enable_interrupts();
    // This loop has no time limit; send_byte and abort_transfer bound the wait by polling
    // comm_can_send beforehand.
    while (!(port_in(uint16_t(comm_port + reg_lsr)) & lsr_thr_empty)) {}
    port_out(uint16_t(comm_port + reg_data), byte);
    return byte;
}

bool comm_can_send()
{
    enable_interrupts();
    return (port_in(uint16_t(comm_port + reg_lsr)) & lsr_thr_empty) != 0;
}

void wait_comm(int32_t max_ms)
{
    if (rx_count.load() != 0)
        return;
    wait_for_input(int(max_ms));
}

void flush_comm()
{
    // Keeps the handler from storing a byte between these three assignments, which would leave
    // indexes and count in disagreement.
    disable_interrupts();
    rx_head = 0;
    rx_tail = 0;
    rx_count.store(0);
    enable_interrupts();
}

bool comm_line_closed()
{
    return port_open && rx_count.load() == 0 && serial_device_closed(comm_port);
}

void reset_comm()
{
    // Only the variables change here, not the UART or the vector. An open port needs restore_comm
    // first, which returns at once when port_open is false.
    comm_port = 0;
    comm_irq_mask = 0;
    comm_baud = 0;
    rx_head = 0;
    rx_tail = 0;
    rx_count.store(0);
    handler_line = 0;
    saved_vector = nullptr;
    port_open = false;
}
