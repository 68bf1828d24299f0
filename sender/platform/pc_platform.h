// What the PC and MS-DOS give sender, built on POSIX: I/O ports reaching an
// emulated 8250 UART and 8259 controller bound to a host serial device,
// interrupt vectors and flag, the BIOS clock, the keyboard, directory search,
// and which peers a listen: line accepts.
#pragma once

// Interrupts are dispatched synchronously. A received byte is fetched from the
// host device into the UART's receive buffer at the layer's poll points:
// port_in, port_out, enable_interrupts, service_interrupts, read_ticks and the
// keyboard calls. If IER bit 0, OUT2, the 8259 mask and the in-service state
// let the line through and the interrupt flag is set, the installed handler is
// called right there with the flag cleared and the line marked in service, and
// the flag is set again after it returns, as IRET does. Nothing runs in the
// background, so no lock is needed; a byte stays in the host device until the
// handler has read RBR, so the layer itself never loses one.
//
// While a handler is installed on a hardware vector (0x08 to 0x0F) the terminal
// on standard input has its break handling, echo and line editing off, so
// Ctrl-C arrives as key 3; SIGINT, SIGTERM and SIGHUP then also arrive as key 3
// and take the same abort path, as does SIGQUIT. A signal that comes while an
// earlier one has waited two seconds unread puts the terminal and the serial
// line back at once and exits with code 3.
//
// The transmitter holds one byte in THR behind the one on the line; THR-empty
// follows the character time at the programmed rate, and a byte the host device
// cannot take yet stays in THR. Only the received-data interrupt is emulated.
//
// Time on the line is the program's clock. It runs ahead of the host's while
// the program puts bytes faster than they are due (a wait for THR-empty or a
// pause moves it on), by at most two groups' time: each byte goes to the host
// device when the program put it into THR on that clock, bytes that follow
// each other without a pause in small groups, the first of a group when it is
// due. Where the program would run further ahead it sleeps until the next
// byte is due, so no processor is kept busy. service_interrupts, and the
// reads of the clock and the keyboard through it, first let the host's clock
// catch up, so every byte that came in by the program's time is taken.

#include <cstdint>
#include <string>
#include <vector>

// Reads one byte from an I/O port (UARTs at 0x3F8 and 0x2F8, 8259 at 0x20/0x21).
uint8_t port_in(uint16_t port);
// Writes one byte to an I/O port.
void port_out(uint16_t port, uint8_t value);

// An interrupt handler, called with interrupts disabled.
using InterruptHandler = void (*)();

// The handler on a vector; null when nothing has been installed there.
InterruptHandler get_vector(uint8_t vector);
// Replaces the handler on a vector.
void set_vector(uint8_t vector, InterruptHandler handler);
// Clears the interrupt flag (CLI); idempotent.
void disable_interrupts();
// Sets the interrupt flag (STI) and takes any pending interrupt; idempotent.
void enable_interrupts();
// True while the interrupt flag is set.
bool interrupts_enabled();
// Lets a pending interrupt be taken now, as the hardware would between two instructions.
void service_interrupts();
// Sleeps until a host device has a byte, a key or a break signal comes, or
// at most max_ms milliseconds have passed; pending interrupts are taken
// before and after. Returns at once when a received byte or a key waits.
void wait_for_input(int max_ms);
// Lets the program's clock run on by a pause, sleeping as far as the line's
// look-ahead asks, or with catch_up until the host's clock has reached the
// program's. Received bytes and keys wait for the next poll point.
void line_pause(int64_t nanoseconds, bool catch_up);

// Binds the UART at a base port to a host device; 0, or -1 with errno set.
int open_serial_device(uint16_t port, const char* path);
// Why the host device refused the line settings last programmed, or 0.
int serial_device_error(uint16_t port);
// True once the host device's line has closed and its last byte has been read from RBR.
bool serial_device_closed(uint16_t port);
// Why the last open_serial_device failed, as a text naming the reason.
const char* serial_open_error();
// Closes the host device of a UART, its settings restored.
void close_serial_device(uint16_t port);

// A peer that a listen: line accepts: an IPv4 or IPv6 address and how many
// of its leading bits a peer's address must share with it.
struct PeerRule {
    bool six = false;        // an IPv6 address; IPv4 otherwise
    uint8_t address[16] = {}; // the address, its bits past the prefix cleared
    int prefix = 0;           // 0 to 32 for IPv4, 0 to 128 for IPv6
};

// Reads ADDRESS or ADDRESS/PREFIX (an IPv6 address with or without brackets;
// a mapped IPv4 address as IPv4); false when the text is neither.
bool parse_peer_rule(const char* text, PeerRule& rule);
// From now on listen: lines accept only peers that match one of the rules;
// with none, every peer, as at the start.
void set_allowed_peers(const std::vector<PeerRule>& rules);

// Clock ticks in one day; the count restarts at 0 at midnight.
constexpr uint32_t ticks_per_day = 0x1800B0;

// Ticks since local midnight at 1193182/65536 Hz.
uint32_t read_ticks();

// True when standard input has a character waiting; never waits (DOS function 0x0B).
bool dos_key_status();
// Holds the break signals back from now on, so that the way out, once
// taken, runs to its end; they stay pending until the program ends.
void hold_break_signals();
// One character without echo, waiting for it; function and arrow keys come as
// 0 followed by their scan code (DOS function 0x07).
uint8_t dos_direct_input();

// One match of a directory search and the state of the search.
struct FindData {
    std::string name;       // file name without directory
    uint32_t size = 0;      // file size in bytes
    std::string dir;        // directory searched (internal)
    std::string pattern;    // name pattern (internal)
    void* handle = nullptr; // open directory (internal)
};

// Starts a search for regular, not hidden files matching a pattern with * and
// ?; 0 with the first match in found, -1 when none.
int find_first(const char* pattern, FindData* found);
// The host's form of a path typed the DOS way: every '\' becomes '/'.
std::string host_path(const std::string& path);
// The next match of the search; -1 when there is none more (the search is then closed).
int find_next(FindData* found);
// Ends a search early.
void find_close(FindData* found);
// True when a name matches a pattern with * and ?; "*.*" and "x.*" also match names without a dot.
bool name_matches(const char* pattern, const char* name);
// True when a file or directory of that name exists.
bool path_exists(const char* path);
// The value of an environment variable, or null.
const char* get_environment(const char* name);
