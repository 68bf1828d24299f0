// The keyboard on standard input, read without echo and without waiting, with
// the escape sequences of function and arrow keys turned into 0 and a scan
// code; and the break handling while a receive handler is installed.
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "sender/platform/platform_internal.h"

namespace {

constexpr uint8_t escape = 0x1B;
constexpr uint8_t ctrl_c = 3;
constexpr uint8_t ctrl_z = 0x1A;
// How long the rest of an escape sequence may take to arrive.
constexpr int escape_wait_ms = 40;
// Longest escape sequence read; longer ones are read on and dropped.
constexpr int escape_limit = 16;
// Exit code when a later break signal forces the program out.
constexpr int exit_forced = 3;
// A break signal forces the program out only once an earlier one has waited
// this long unseen: the program looks at least ten times a second, so a
// signal that soon after the first still lets the abort send its CAN bytes.
constexpr int64_t forced_exit_after_ns = 2000000000;

const int break_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int break_signal_count = int(sizeof break_signals / sizeof break_signals[0]);

bool have_saved_terminal = false;
termios saved_terminal{};
bool terminal_changed = false;
bool capturing = false;
bool exit_hook_set = false;
struct sigaction saved_actions[break_signal_count];

volatile sig_atomic_t break_pending = 0;
// When the pending break signal came, in monotonic seconds and nanoseconds.
volatile sig_atomic_t pending_since_s = 0;
volatile sig_atomic_t pending_since_ns = 0;
volatile sig_atomic_t terminal_saved_for_signal = 0;

// Bytes already made: 0 and a scan code, or a character read ahead.
uint8_t queue[escape_limit + 2];
int queue_length = 0;
bool input_ended = false;

// A terminal that belongs to another job: touching or reading it would stop
// the program (SIGTTOU, SIGTTIN), so a program in the background reads no keys.
bool terminal_in_background()
{
    pid_t foreground = tcgetpgrp(STDIN_FILENO); // fails unless it is our controlling terminal
    return foreground >= 0 && foreground != getpgrp();
}

void restore_terminal()
{
    if (terminal_changed && have_saved_terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    terminal_changed = false;
}

// Applies no echo, no line editing and, while capturing, no break signals.
void apply_terminal_mode()
{
    if (!have_saved_terminal) {
        if (!isatty(STDIN_FILENO) || terminal_in_background())
            return;
        if (tcgetattr(STDIN_FILENO, &saved_terminal) != 0)
            return;
        have_saved_terminal = true;
        terminal_saved_for_signal = 1;
        if (!exit_hook_set) {
            exit_hook_set = true;
            atexit(restore_terminal);
        }
    }
    termios mode = saved_terminal;
    mode.c_lflag &= ~(ICANON | ECHO | ECHONL);
    mode.c_iflag &= ~(ICRNL | INLCR | IGNCR); // Enter arrives as CR, as on the PC
    if (capturing) {
        mode.c_lflag &= ~(ISIG | IEXTEN);
        mode.c_iflag &= ~(IXON | IXOFF);
    }
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    terminal_changed = true;
}

void ensure_terminal_mode()
{
    if (!terminal_changed)
        apply_terminal_mode();
}

// A break signal becomes key 3; one that comes while an earlier one has
// waited unseen for forced_exit_after_ns ends the program at once with the
// terminal and the serial line put back.
void on_break_signal(int)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (break_pending) {
        int64_t waited =
            (int64_t(now.tv_sec) - pending_since_s) * 1000000000 + (now.tv_nsec - pending_since_ns);
        if (waited < forced_exit_after_ns)
            return;
        if (terminal_saved_for_signal)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
        emergency_restore_serial();
        _exit(exit_forced);
    }
    pending_since_s = sig_atomic_t(now.tv_sec);
    pending_since_ns = sig_atomic_t(now.tv_nsec);
    break_pending = 1;
}

// True when standard input has a byte within the time given (-1 waits for ever).
bool input_ready(int timeout_ms)
{
    pollfd request{STDIN_FILENO, POLLIN, 0};
    return poll(&request, 1, timeout_ms) > 0 && (request.revents & (POLLIN | POLLHUP | POLLERR));
}

// One byte of standard input if one comes within the time given, else -1.
int read_raw(int timeout_ms)
{
    if (input_ended || terminal_in_background() || !input_ready(timeout_ms))
        return -1;
    unsigned char byte = 0;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1)
        return byte;
    // End of a file or pipe, or a terminal that hung up.
    if (got == 0 || (errno != EAGAIN && errno != EINTR))
        input_ended = true;
    return -1;
}

// Scan code of a "ESC [ number ~" key, or 0.
uint8_t tilde_key_code(int number)
{
    switch (number) {
    case 1:
    case 7:
        return 0x47; // Home
    case 2:
        return 0x52; // Insert
    case 3:
        return 0x53; // Delete
    case 4:
    case 8:
        return 0x4F; // End
    case 5:
        return 0x49; // Page Up
    case 6:
        return 0x51; // Page Down
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return uint8_t(0x3B + number - 11); // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
        return uint8_t(0x40 + number - 17); // F6-F10
    case 23:
        return 0x85; // F11
    case 24:
        return 0x86; // F12
    default:
        return 0;
    }
}

// Scan code of a sequence ending in a letter, or 0.
uint8_t letter_key_code(uint8_t final)
{
    switch (final) {
    case 'A':
        return 0x48; // Up
    case 'B':
        return 0x50; // Down
    case 'C':
        return 0x4D; // Right
    case 'D':
        return 0x4B; // Left
    case 'H':
        return 0x47; // Home
    case 'F':
        return 0x4F; // End
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        return uint8_t(0x3B + final - 'P'); // F1-F4
    default:
        return 0;
    }
}

// Reads the rest of an escape sequence after ESC and queues what it stands for.
void read_escape_sequence()
{
    int next = read_raw(escape_wait_ms);
    if (next < 0) {
        queue[queue_length++] = escape;
        return;
    }
    if (next != '[' && next != 'O') {
        queue[queue_length++] = escape; // Alt and a key: ESC, then the key itself
        queue[queue_length++] = uint8_t(next);
        return;
    }
    int number = 0;
    uint8_t code = 0;
    for (int length = 0; length < escape_limit; length++) {
        int byte = read_raw(escape_wait_ms);
        if (byte < 0)
            break;
        if (byte == '[' && length == 0) { // the Linux console's F1 to F5: ESC [ [ A to E
            int letter = read_raw(escape_wait_ms);
            if (letter >= 'A' && letter <= 'E')
                code = uint8_t(0x3B + letter - 'A');
            break;
        }
        if (byte >= '0' && byte <= '9') {
            if (number < 1000)
                number = number * 10 + (byte - '0');
            continue;
        }
        if (byte == ';') { // modifiers after the key number are read and dropped
            while ((byte = read_raw(escape_wait_ms)) >= '0' && byte <= '9') {}
            if (byte < 0)
                break;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            code = byte == '~' ? tilde_key_code(number) : letter_key_code(uint8_t(byte));
            if (code == 0)
                code = uint8_t(byte);
            break;
        }
    }
    queue[queue_length++] = 0;
    queue[queue_length++] = code;
}

uint8_t take_queued()
{
    uint8_t byte = queue[0];
    queue_length--;
    memmove(queue, queue + 1, size_t(queue_length));
    return byte;
}

} // namespace

bool dos_key_status()
{
    service_interrupts();
    if (break_pending || queue_length > 0)
        return true;
    ensure_terminal_mode();
    int byte = read_raw(0);
    if (byte < 0)
        return false;
    queue[queue_length++] = uint8_t(byte);
    return true;
}

uint8_t dos_direct_input()
{
    ensure_terminal_mode();
    for (;;) {
        service_interrupts();
        if (break_pending) {
            break_pending = 0;
            return ctrl_c;
        }
        if (queue_length > 0) {
            uint8_t byte = take_queued();
            if (byte != escape || !isatty(STDIN_FILENO) || queue_length > 0)
                return byte;
            read_escape_sequence();
            return take_queued();
        }
        if (input_ended)
            return ctrl_z;
        int byte = read_raw(10);
        if (byte >= 0)
            queue[queue_length++] = uint8_t(byte);
    }
}

void hold_break_signals()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : break_signals)
        sigaddset(&held, signal_number);
    sigprocmask(SIG_BLOCK, &held, nullptr);
}

int key_input_fd()
{
    if (input_ended || terminal_in_background())
        return -1;
    return STDIN_FILENO;
}

bool key_event_pending()
{
    return break_pending || queue_length > 0;
}

void set_break_capture(bool on)
{
    if (on == capturing)
        return;
    capturing = on;
    if (on) {
        struct sigaction action {};
        action.sa_handler = on_break_signal;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < break_signal_count; i++)
            sigaction(break_signals[i], &action, &saved_actions[i]);
        apply_terminal_mode();
    } else {
        restore_terminal();
        for (int i = 0; i < break_signal_count; i++)
            sigaction(break_signals[i], &saved_actions[i], nullptr);
    }
}

void reset_keyboard()
{
    set_break_capture(false);
    restore_terminal();
    have_saved_terminal = false;
    terminal_saved_for_signal = 0;
    break_pending = 0;
    queue_length = 0;
    input_ended = false;
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : break_signals)
        sigaddset(&held, signal_number);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}
