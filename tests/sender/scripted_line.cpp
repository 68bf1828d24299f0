// The scripted line: the driver, console and file-list functions that the
// protocol calls, answered from a script, and the child process that keeps a
// scenario's abort from ending the test program.
#include "tests/sender/scripted_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sender/comm/serial_driver.h"
#include "sender/console.h"
#include "sender/file_list.h"
#include "sender/platform/pc_platform.h"

FileEntry* file_list = nullptr;
uint32_t file_count = 0;

namespace {

ScriptedLine the_line;

} // namespace

ScriptedLine& scripted_line()
{
    return the_line;
}

namespace {

// Releases the list's entries and the list.
void release_file_list()
{
    for (uint32_t i = 0; i < file_count; ++i) {
        free(file_list[i].dir);
        free(file_list[i].name);
    }
    free(file_list);
    file_list = nullptr;
    file_count = 0;
}

} // namespace

void reset_scripted_line()
{
    the_line = ScriptedLine();
    release_file_list();
}

void deliver(const std::vector<uint8_t>& bytes, uint32_t delay)
{
    for (uint8_t byte : bytes)
        the_line.incoming.push_back({the_line.now + delay, byte});
}

namespace {

// A copy of a text in storage of its own.
char* copy_text(const std::string& text)
{
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

void set_file_list(const std::vector<ListedFile>& files)
{
    release_file_list();
    file_list = static_cast<FileEntry*>(calloc(files.size() + 1, sizeof(FileEntry)));
    for (size_t i = 0; i < files.size(); ++i)
        file_list[i] = FileEntry{copy_text(files[i].dir), copy_text(files[i].name), files[i].size};
    file_count = static_cast<uint32_t>(files.size());
}

namespace {

// Records something sent and lets the receiver react to it.
void record(bool block, const uint8_t* data, size_t length)
{
    SentItem item{the_line.now, block, std::vector<uint8_t>(data, data + length)};
    the_line.sent.push_back(item);
    if (the_line.on_send)
        the_line.on_send(item);
}

// Exit code of a child that could not leave its console text or its outcome
// record; no scenario ends with it.
constexpr int exit_record_lost = 125;

// Writes the outcome of a child for its parent and ends the child.
[[noreturn]] void finish_child(int exit_code, int result)
{
    bool kept = fflush(stdout) == 0;
    FILE* out = fopen(the_line.result_path.c_str(), "wb");
    if (out == nullptr)
        _exit(exit_record_lost);
    uint32_t header[3] = {static_cast<uint32_t>(result), the_line.now,
                          static_cast<uint32_t>(the_line.sent.size())};
    kept = fwrite(header, sizeof header, 1, out) == 1 && kept;
    for (const SentItem& item : the_line.sent) {
        uint32_t fields[3] = {item.tick, item.block ? 1u : 0u, static_cast<uint32_t>(item.bytes.size())};
        kept = fwrite(fields, sizeof fields, 1, out) == 1 && kept;
        kept = fwrite(item.bytes.data(), 1, item.bytes.size(), out) == item.bytes.size() && kept;
    }
    kept = fclose(out) == 0 && kept;
    _exit(kept ? exit_code : exit_record_lost);
}

} // namespace

// ---- What the protocol calls -------------------------------------------------

uint32_t read_ticks()
{
    return the_line.now;
}

int32_t elapsed_ticks(uint32_t start, uint32_t now)
{
    int32_t elapsed = static_cast<int32_t>(now - start);
    if (elapsed < 0)
        elapsed += static_cast<int32_t>(ticks_per_day);
    return elapsed;
}

int16_t get_comm()
{
    // Nothing arrives once the line has closed.
    while (!the_line.incoming.empty() && the_line.incoming.front().tick >= the_line.hang_up_tick)
        the_line.incoming.pop_front();
    if (!the_line.incoming.empty() && the_line.incoming.front().tick <= the_line.now) {
        uint8_t byte = the_line.incoming.front().byte;
        the_line.incoming.pop_front();
        return byte;
    }
    ++the_line.now;
    return -1;
}

void flush_comm()
{
    while (!the_line.incoming.empty() && the_line.incoming.front().tick <= the_line.now)
        the_line.incoming.pop_front();
}

bool comm_line_closed()
{
    bool waiting = !the_line.incoming.empty() && the_line.incoming.front().tick <= the_line.now;
    return the_line.now >= the_line.hang_up_tick && !waiting;
}

int put_comm(uint8_t byte)
{
    record(false, &byte, 1);
    return byte;
}

void send_byte(uint8_t byte)
{
    put_comm(byte);
}

void wait_comm(int32_t) {}

void send_block(const uint8_t* data, uint16_t length)
{
    // Like the console's send_block: the ring is emptied before the last byte.
    flush_comm();
    record(true, data, length);
}

void poll_break()
{
    if (the_line.now >= the_line.ctrl_c_tick) {
        printf("^C\n");
        abort_transfer();
    }
}

void abort_transfer()
{
    put_comm(can_byte);
    put_comm(can_byte);
    printf("\n^C\n");
    finish_child(exit_aborted, 0);
}

// ---- Running a scenario -------------------------------------------------------

namespace {

// Reads a whole file into a string.
std::string read_file(const std::string& path)
{
    std::string text;
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    fclose(in);
    return text;
}

// Starts a child process; a fork the system refuses for the moment (no
// process or memory free under load) is tried again a few times.
pid_t fork_child()
{
    constexpr int fork_tries = 50;
    constexpr useconds_t fork_retry_pause_us = 20000;
    for (int tries = 1;; ++tries) {
        pid_t child = fork();
        if (child >= 0 || (errno != EAGAIN && errno != ENOMEM) || tries == fork_tries)
            return child;
        usleep(fork_retry_pause_us);
    }
}

// Waits for a child to end and returns its status, or -1 when waiting fails.
int wait_for(pid_t child)
{
    int status = 0;
    pid_t done;
    do
        done = waitpid(child, &status, 0);
    while (done < 0 && errno == EINTR);
    return done == child ? status : -1;
}

} // namespace

ScenarioOutcome run_scenario(const std::function<int()>& body)
{
    ScenarioOutcome outcome;
    char console_path[] = "/tmp/scripted_console_XXXXXX";
    char result_path[] = "/tmp/scripted_result_XXXXXX";
    int console_fd = mkstemp(console_path);
    int result_fd = mkstemp(result_path);
    if (console_fd < 0 || result_fd < 0) {
        ADD_FAILURE() << "no scenario file in /tmp: " << strerror(errno);
        for (int fd : {console_fd, result_fd})
            if (fd >= 0)
                close(fd);
        unlink(console_path);
        unlink(result_path);
        return outcome;
    }
    close(result_fd);
    the_line.result_path = result_path;

    fflush(stdout);
    pid_t child = fork_child();
    if (child == 0) {
        if (dup2(console_fd, STDOUT_FILENO) < 0)
            _exit(exit_record_lost);
        close(console_fd);
        // An exception must not carry the child back into the test program,
        // which would then run the remaining tests a second time.
        int result = 0;
        try {
            result = body();
        } catch (...) {
            _exit(exit_record_lost);
        }
        finish_child(0, result);
    }
    int fork_error = errno;
    close(console_fd);
    int status = child > 0 ? wait_for(child) : -1;
    if (child < 0)
        ADD_FAILURE() << "the scenario's child process could not start: " << strerror(fork_error);
    else if (status < 0)
        ADD_FAILURE() << "waiting for the scenario's child failed: " << strerror(errno);
    else if (WIFSIGNALED(status))
        // No scenario ends by a signal: something outside the test killed it.
        ADD_FAILURE() << "the scenario's child was ended by signal " << WTERMSIG(status) << " ("
                      << strsignal(WTERMSIG(status)) << ")";
    else if (WEXITSTATUS(status) == exit_record_lost)
        ADD_FAILURE() << "the scenario's child threw or could not write its console text or outcome";

    if (status >= 0)
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.console = read_file(console_path);
    std::string record = read_file(result_path);
    unlink(console_path);
    unlink(result_path);

    size_t pos = 0;
    auto take = [&](void* target, size_t length) {
        if (pos + length > record.size())
            return false;
        memcpy(target, record.data() + pos, length);
        pos += length;
        return true;
    };
    uint32_t header[3];
    if (!take(header, sizeof header)) {
        if (status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) != exit_record_lost)
            ADD_FAILURE() << "the scenario's child left no outcome record (exit code " << WEXITSTATUS(status)
                          << ")";
        return outcome;
    }
    outcome.result = static_cast<int32_t>(header[0]);
    outcome.end_tick = header[1];
    for (uint32_t i = 0; i < header[2]; ++i) {
        uint32_t fields[3];
        if (!take(fields, sizeof fields))
            break;
        SentItem item{fields[0], fields[1] != 0, std::vector<uint8_t>(fields[2])};
        if (!take(item.bytes.data(), item.bytes.size()))
            break;
        outcome.sent.push_back(item);
    }
    return outcome;
}
