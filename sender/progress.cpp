// The progress line on standard error: drawn in place on a terminal, at most
// a few times a second, and never when standard error is not a terminal.
#include "sender/progress.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// How the line is drawn: not at all, alone on a terminal line of its own,
// or to the right of the console text on a terminal shared with standard output.
enum class ProgressMode { off, own_line, beside_console };

// Shortest time between two redraws during a block.
constexpr int64_t redraw_interval_ns = 250000000;
// Longest file name shown; longer ones are cut.
constexpr size_t shown_name_limit = 24;

ProgressMode mode = ProgressMode::off;
bool drawn = false;
char name_shown[shown_name_limit + 1] = "";
uint32_t total_bytes = 0;
uint32_t confirmed_bytes = 0;
uint32_t block_bytes = 0;
int64_t begin_ns = 0;
int64_t last_draw_ns = 0;

int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// True when standard output and standard error are the same terminal.
bool same_terminal()
{
    struct stat out {
    }, err{};
    if (!isatty(STDOUT_FILENO) || fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0)
        return false;
    return out.st_rdev == err.st_rdev;
}

void put_text(const char* text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void draw()
{
    if (mode == ProgressMode::off)
        return;
    uint32_t sent = confirmed_bytes + block_bytes;
    if (sent > total_bytes)
        sent = total_bytes;
    char text[160];
    format_progress(text, sizeof text, name_shown, sent, total_bytes,
                    double(monotonic_ns() - begin_ns) / 1e9);
    char line[200];
    if (mode == ProgressMode::own_line)
        snprintf(line, sizeof line, "\r%s\x1b[K", text);
    else
        snprintf(line, sizeof line,
                 "\x1b"
                 "7  %s\x1b[K\x1b"
                 "8",
                 text);
    put_text(line);
    drawn = true;
    last_draw_ns = monotonic_ns();
}

} // namespace

void format_progress(char* text, unsigned long size, const char* name, uint32_t sent, uint32_t total,
                     double seconds)
{
    unsigned percent = total == 0 ? 100 : unsigned(uint64_t(sent) * 100 / total);
    double rate = seconds > 0.0 ? sent / seconds : 0.0;
    if (sent == 0 || rate <= 0.0) {
        snprintf(text, size, "%s  %lu of %lu bytes  %u%%", name, (unsigned long)sent, (unsigned long)total,
                 percent);
        return;
    }
    unsigned long left = (unsigned long)((total - sent) / rate + 0.5);
    snprintf(text, size, "%s  %lu of %lu bytes  %u%%  %lu B/s  %lu:%02lu left", name, (unsigned long)sent,
             (unsigned long)total, percent, (unsigned long)(rate + 0.5), left / 60, left % 60);
}

void progress_begin(const char* name, uint32_t total)
{
    mode = ProgressMode::off;
    drawn = false;
    if (!isatty(STDERR_FILENO))
        return;
    mode = same_terminal() ? ProgressMode::beside_console : ProgressMode::own_line;
    snprintf(name_shown, sizeof name_shown, "%s", name);
    total_bytes = total;
    confirmed_bytes = 0;
    block_bytes = 0;
    begin_ns = monotonic_ns();
    last_draw_ns = begin_ns; // the first drawing waits for a rate worth showing
}

void progress_block_start()
{
    block_bytes = 0;
}

void progress_byte_out()
{
    if (mode == ProgressMode::off)
        return;
    if (block_bytes < 1024)
        block_bytes++;
    if (monotonic_ns() - last_draw_ns >= redraw_interval_ns)
        draw();
}

void progress_block_done(uint32_t data_bytes)
{
    if (mode == ProgressMode::off)
        return;
    confirmed_bytes += data_bytes;
    block_bytes = 0;
    draw();
}

void progress_hide()
{
    if (mode != ProgressMode::beside_console || !drawn)
        return;
    put_text("\x1b[K");
    drawn = false;
}

void progress_end()
{
    if (mode == ProgressMode::own_line && drawn)
        put_text("\n");
    progress_hide();
    mode = ProgressMode::off;
    drawn = false;
}

void reset_progress()
{
    mode = ProgressMode::off;
    drawn = false;
    name_shown[0] = '\0';
    total_bytes = confirmed_bytes = block_bytes = 0;
    begin_ns = last_draw_ns = 0;
}
