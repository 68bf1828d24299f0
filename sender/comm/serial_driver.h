// The serial port driver: the UART programmed for 8N1 at the chosen port and
// rate, and the receive interrupt handler with its ring.
#pragma once

#include <cstdint>
#include <string>

// I/O bases of the two serial ports and their interrupt-controller bits.
constexpr uint16_t first_port = 0x3F8;
constexpr uint16_t second_port = 0x2F8;
constexpr uint16_t first_port_irq_mask = 0x10;
constexpr uint16_t second_port_irq_mask = 0x08;

// Rate used when none is chosen, and the value that stands for 115200 bit/s.
constexpr uint16_t default_baud = 9600;
constexpr uint16_t baud_115200 = 65535;

// Size of the receive ring in bytes.
constexpr int rx_ring_size = 8192;

// Exit code of an illegal rate or a serial device that cannot be opened.
constexpr int exit_bad_port = 1;

// The accepted rates in order, ended by 0.
extern const uint16_t baud_table[];

// The settings of the open port, kept by setup_comm; the receive handler and
// the byte operations reach the UART through comm_port.
extern uint16_t comm_port;
extern uint16_t comm_irq_mask;
extern uint16_t comm_baud;

// Host device used for a port: the device named, if any, else /dev/ttyS0 or /dev/ttyS1.
std::string device_for_port(uint16_t port, const std::string& device);

// Opens the host device (empty: the port's default), programs the UART,
// installs comm_handler and enables the receive interrupt; exits with code 1
// when the device cannot be opened or refuses the line settings.
void setup_comm(uint16_t port, uint16_t irq_mask, uint16_t baud, const std::string& device);
// Masks the interrupt, clears IER and MCR, puts the saved vector back and
// closes the host device with its own settings restored.
void restore_comm();
// The next received byte as 0 to 255, or -1 when the ring is empty; never waits.
int16_t get_comm();
// Waits until the UART can take the byte, sends it and returns it.
int put_comm(uint8_t byte);
// True when the UART can take a byte now (THR empty); may wait a little for
// the line, never longer than 20 milliseconds.
bool comm_can_send();
// Sleeps until a byte may have arrived, a key or break signal came, or
// max_ms milliseconds passed; returns at once when the ring holds a byte.
void wait_comm(int32_t max_ms);
// Discards every byte waiting in the ring.
void flush_comm();
// True when the line has closed (hung up, connection ended) and the ring is
// empty: nothing more will arrive.
bool comm_line_closed();
// Receive interrupt handler: takes RBR into the ring (dropped when full) and
// sends the specific end-of-interrupt.
void comm_handler();

// Puts the settings back to 0 and empties the ring, for a fresh start.
void reset_comm();
