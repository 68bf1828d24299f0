// Seeded runs of the real sender against the hostile remote: the batch each
// seed sends, the watchdog its time-outs allow, the runs side by side, and
// the checks of every outcome against what the remote accepted.
#include "tests/sender_robustness/hostile_run.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>

#include "tests/sender/batch_run.h"
#include "tests/sender/serial_server.h"
#include "sender/protocol.h"
#include "tests/sender_robustness/seeded_random.h"

namespace {

// The protocol's longest wait before the data, and its tries per block.
constexpr double data_go_ahead_wait_total_seconds = data_go_ahead_wait_seconds * data_go_ahead_wait_periods;
constexpr int tries_per_block = max_tries_per_block;
// A CAN stretches a wait by about a second while sender looks for a second one.
constexpr double can_wait_seconds = 1.1;
// The wait for one answer to an EOT.
constexpr double eot_wait_seconds = double(eot_answer_wait_ticks) / 18.2 + 0.2;
// Time to put one block on the line, with room for a loaded machine.
constexpr double block_send_seconds = 1.0;
// Starting the programs and closing the line.
constexpr double start_and_end_seconds = 10;
// The telnet negotiation at the start of a run over telnet or rfc2217, at its longest.
constexpr double telnet_start_seconds = 3;

// Reaction time and go-ahead repeat of the quick hostile remote.
const char* const go_ahead_interval_ms = "300";

// Sizes a file of a seed may have: short files around the block edges.
constexpr size_t file_sizes[] = {0, 1, 127, 128, 1000, 1023, 1024, 1025, 2047, 2048, 2500, 3072};
// One seed in this many also lists a file whose name does not fit a header.
constexpr int skipped_file_one_in = 8;
// Length of that name: with its size it overflows the 128-byte field.
constexpr size_t too_long_name_length = 126;

// The messages an abort prints before "\n^C\n".
const char* const abort_reasons[] = {
    "No response from remote. Transfer aborted.\n",
    "\nToo many errors. Aborting.\n",
    "\nTime-Out. Aborting.\n",
    "No response from Remote. Aborting.\n",
    "\n-> Time-Out. Aborting.\n",
    "CAN\nRemote Cancelled.\n",
    "Line closed. Aborting.\n",
};

// One file of a seed's batch.
struct FilePlan {
    std::string name;
    size_t size = 0;
    unsigned content_seed = 0;
    bool too_long = false; // sender skips it
};

// Everything a seed decides besides the remote's own randomness.
struct SeedPlan {
    std::vector<FilePlan> files;
    std::string modes; // the remote's go-ahead per header
};

// A run in progress.
struct SeedRun {
    SeedResult result;
    SeedPlan plan;
    std::unique_ptr<BatchRun> batch;
    std::map<std::string, Bytes> contents;
    int terminal_master = -1;
    int terminal_slave = -1;
    termios terminal_before{};
    bool terminal_changed = false; // seen in the transfer's mode while sender ran
    int64_t started_ms = 0;
    int64_t deadline_ms = 0;
    SerialServer server; // ser2net between sender and the remote, for runs over a network line
    Child emulator;      // socat connecting the remote's line to sender, for runs over listen:
    bool listening = false;
};

int64_t clock_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

SeedPlan plan_for(uint64_t seed)
{
    uint64_t state = seed ^ 0x5EED5EED5EED5EEDull; // apart from the remote's own sequence
    SeedPlan plan;
    int count = 1 + int(seeded_random(state) % 3);
    for (int i = 0; i < count; i++) {
        FilePlan file;
        file.name = std::string(1, char('A' + i));
        file.size = file_sizes[seeded_random(state) % (sizeof file_sizes / sizeof file_sizes[0])];
        file.content_seed = unsigned(seed * 7 + uint64_t(i) + 1);
        plan.files.push_back(file);
    }
    if (seeded_random(state) % skipped_file_one_in == 0) {
        FilePlan file;
        file.name = std::string(too_long_name_length, 'L');
        file.size = 10;
        file.content_seed = 99;
        file.too_long = true;
        plan.files.push_back(file);
    }
    for (size_t i = 0; i <= plan.files.size(); i++)
        plan.modes += seeded_random(state) % 10 < 7 ? 'C' : 'N';
    return plan;
}

// Longest a header phase may take: its go-ahead and ten tries at its answer.
double header_phase_seconds()
{
    return go_ahead_wait_seconds + can_wait_seconds +
           tries_per_block * (header_answer_wait_seconds + can_wait_seconds + block_send_seconds);
}

// The longest a batch may take by the protocol's own time-outs.
double watchdog_seconds(const SeedPlan& plan)
{
    double total = start_and_end_seconds + header_phase_seconds(); // the end of the batch
    for (const FilePlan& file : plan.files) {
        if (file.too_long)
            continue;
        double blocks = double(file.size / 1024 + 1);
        total +=
            header_phase_seconds() + data_go_ahead_wait_total_seconds + can_wait_seconds +
            blocks * tries_per_block * (block_answer_wait_seconds + can_wait_seconds + block_send_seconds) +
            2 * eot_wait_seconds;
    }
    return total;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The text after "heading" on the first log line that starts with it, or "".
std::string log_value(const std::string& log, const std::string& heading)
{
    size_t at = log.rfind("\n" + heading);
    size_t start = at == std::string::npos ? (log.rfind(heading, 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (start == std::string::npos)
        return "";
    start += heading.size();
    size_t end = log.find('\n', start);
    return log.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The files the remote logged as accepted: name and size.
std::map<std::string, size_t> accepted_files(const std::string& log)
{
    std::map<std::string, size_t> files;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("accepted ", 0) != 0)
            continue;
        size_t colon = line.find(": ");
        size_t space = line.rfind(' ');
        if (colon == std::string::npos || space <= colon + 2)
            continue;
        files[line.substr(colon + 2, space - colon - 2)] = size_t(std::stoul(line.substr(space + 1)));
    }
    return files;
}

bool same_terminal(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b) && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void fail(SeedResult& result, const std::string& what)
{
    result.failures.push_back(what);
}

// Opens the pseudo-terminal that stands for sender's console, kept out of other children.
bool open_terminal(SeedRun& run)
{
    if (openpty(&run.terminal_master, &run.terminal_slave, nullptr, nullptr, nullptr) != 0)
        return false;
    fcntl(run.terminal_master, F_SETFD, FD_CLOEXEC);
    fcntl(run.terminal_slave, F_SETFD, FD_CLOEXEC);
    return tcgetattr(run.terminal_slave, &run.terminal_before) == 0;
}

void close_terminal(SeedRun& run)
{
    if (run.terminal_master >= 0)
        close(run.terminal_master);
    if (run.terminal_slave >= 0)
        close(run.terminal_slave);
    run.terminal_master = run.terminal_slave = -1;
}

// Connects socat to the port sender names while it waits, standing for the remote's line.
void connect_emulator(SeedRun& run)
{
    const std::string heading = "Waiting for a connection on 127.0.0.1:";
    std::string port;
    wait_until(
        [&] {
            std::string errors = run.batch->errors();
            size_t at = errors.find(heading);
            if (at == std::string::npos || errors.find('\n', at) == std::string::npos)
                return false;
            port = errors.substr(at + heading.size(), errors.find('\n', at) - at - heading.size());
            return true;
        },
        10000);
    if (port.empty()) {
        fail(run.result, "sender did not say where it waits: " + run.batch->errors());
        return;
    }
    run.emulator = start_child(
        {"/usr/bin/env", "socat", "TCP:127.0.0.1:" + port, "GOPEN:" + run.batch->line() + ",rawer"},
        run.batch->root() + "/socat.out", run.batch->root() + "/socat.err", false);
}

// Standard error without the lines of the wait for a connection.
std::string without_wait_lines(const std::string& errors)
{
    std::string rest = errors;
    for (const char* heading : {"Waiting for a connection on 127.0.0.1:", "Connection from 127.0.0.1:"}) {
        size_t end = rest.find('\n');
        if (rest.rfind(heading, 0) == 0 && end != std::string::npos)
            rest.erase(0, end + 1);
    }
    return rest;
}

// How ser2net speaks for a network line, and the device text that reaches it.
struct ServerFor {
    SeedLine line;
    ServerKind kind;
    const char* prefix;
};
constexpr ServerFor servers[] = {
    {SeedLine::tcp, ServerKind::raw, "tcp:"},
    {SeedLine::telnet, ServerKind::telnet, "telnet:"},
    {SeedLine::rfc2217, ServerKind::rfc2217, "rfc2217:"},
};

std::unique_ptr<SeedRun> start_run(uint64_t seed, SeedLine line)
{
    auto run = std::make_unique<SeedRun>();
    run->result.seed = seed;
    run->plan = plan_for(seed);
    run->result.files = int(run->plan.files.size());
    run->result.watchdog_seconds = watchdog_seconds(run->plan);
    run->batch = std::make_unique<BatchRun>();
    for (const FilePlan& file : run->plan.files)
        run->contents[file.name] = run->batch->add_file(file.name, file.size, file.content_seed);
    if (!open_terminal(*run)) {
        fail(run->result, "no pseudo-terminal for the console");
        return run;
    }
    int timeout = int(run->result.watchdog_seconds) + 60;
    run->batch->start_remote({"--quick", "--go-ahead-interval-ms", go_ahead_interval_ms, "--modes",
                              run->plan.modes, "--hostile", std::to_string(seed), "--timeout",
                              std::to_string(timeout)});
    std::string device;
    for (const ServerFor& server : servers) {
        if (server.line != line)
            continue;
        std::string error;
        if (!start_serial_server(run->server, server.kind, run->batch->line(), run->batch->root(), error)) {
            fail(run->result, error);
            return run;
        }
        device = server.prefix + std::string("127.0.0.1:") + std::to_string(run->server.port);
        if (line != SeedLine::tcp)
            run->result.watchdog_seconds += telnet_start_seconds;
    }
    run->listening = line == SeedLine::listen;
    if (run->listening)
        device = "listen:127.0.0.1:0";
    run->started_ms = clock_ms();
    run->deadline_ms = run->started_ms + int64_t(run->result.watchdog_seconds * 1000);
    run->batch->start_sender_on({"-b65535", run->batch->src() + "*"}, run->terminal_slave, device);
    if (run->listening)
        connect_emulator(*run);
    return run;
}

// Checks a run that has ended (or was killed: exit code -1) against sender's outcomes.
void check_run(SeedRun& run, int code)
{
    SeedResult& result = run.result;
    BatchRun& batch = *run.batch;
    result.exit_code = code;
    result.seconds = double(clock_ms() - run.started_ms) / 1000.0;
    std::string console = batch.console();
    std::string errors = run.listening ? without_wait_lines(batch.errors()) : batch.errors();
    std::string log = batch.remote_log();

    if (code == -1)
        fail(result,
             "sender outlived its watchdog of " + std::to_string(int(result.watchdog_seconds)) + " s");
    else if (code != 0 && code != 3 && code != 4)
        fail(result, "sender exit code " + std::to_string(code));
    // Standard error holds only the line in use.
    if (errors.find('\n') != errors.size() - 1 || errors.rfind("Line: ", 0) != 0)
        fail(result, "sender wrote to standard error: " + errors);
    if (batch.remote_exit() != 0 && batch.remote_exit() != 3)
        fail(result, "remote exit code " + std::to_string(batch.remote_exit()));

    // Every file the remote accepted is the file that was sent, and nothing else was kept.
    std::map<std::string, size_t> accepted = accepted_files(log);
    result.accepted = int(accepted.size());
    std::vector<std::string> kept_names;
    for (const auto& [name, size] : accepted) {
        kept_names.push_back(name);
        auto sent = run.contents.find(name);
        if (sent == run.contents.end()) {
            fail(result, "remote accepted a file never sent: " + name);
            continue;
        }
        if (size != sent->second.size())
            fail(result, "remote accepted " + name + " with the wrong size");
        if (batch.received(name) != sent->second)
            fail(result, "remote accepted " + name + " with wrong contents");
    }
    if (folder_names(batch.out()) != kept_names)
        fail(result, "received folder differs from the accepted files");

    // The console terminal and the serial line are as they were found.
    termios terminal_after{};
    if (tcgetattr(run.terminal_slave, &terminal_after) != 0 ||
        !same_terminal(run.terminal_before, terminal_after))
        fail(result, "console terminal not restored");
    // Seen only when a poll of the runner fell inside the transfer, so counted, not required.
    result.terminal_seen_changed = run.terminal_changed;
    std::string line_start = log_value(log, "termios at start: ");
    std::string line_during = log_value(log, "termios with sender: ");
    std::string line_end = log_value(log, "termios at end: ");
    // Over listen: the remote's line is socat's, never sender's.
    if (!run.listening && (line_start.empty() || line_end != line_start))
        fail(result, "serial line settings not restored");
    if (!run.listening && !line_during.empty() && line_during == line_start)
        fail(result, "sender never set up the serial line");
    std::string last_bytes = log_value(log, "last bytes: ");

    int sendable = 0;
    bool has_skipped = false;
    for (const FilePlan& file : run.plan.files) {
        if (file.too_long)
            has_skipped = true;
        else
            sendable++;
    }

    if (code == 0 || code == 4) {
        result.outcome = code == 0 ? Outcome::finished : Outcome::skipped_files;
        if ((code == 4) != has_skipped)
            fail(result, "exit code 4 does not match the skipped files");
        // Answers are not tied to blocks: noise left in the ring can be taken
        // for the unchecked EOT answers, the real ones then pass for the next
        // header's go-ahead and answer, and a file the remote rejected counts
        // as sent. No sender can tell, so this is counted, not failed.
        result.lost_silently = sendable - int(accepted.size());
        std::string tail = "\n" + std::to_string(sendable) + " File(s) sent.\n";
        if (has_skipped)
            tail += "1 file(s) skipped.\n";
        if (!ends_with(console, tail))
            fail(result, "console does not end with the count of files");
        if (has_skipped && console.find("<-- Error. Name too long\n") == std::string::npos)
            fail(result, "skipped file not reported");
        if (console.find("\n^C\n") != std::string::npos)
            fail(result, "finished batch shows an abort");
        // The end-of-batch header, all zeros with zero check bytes, went last.
        if (!ends_with(last_bytes, "00 00"))
            fail(result, "end of the batch is not the last thing sent");
    } else if (code == 3) {
        result.outcome = Outcome::aborted;
        for (const char* reason : abort_reasons)
            if (ends_with(console, std::string(reason) + "\n^C\n"))
                result.abort_reason = reason;
        if (result.abort_reason.empty())
            fail(result, "abort without one of its messages");
        if (!ends_with(last_bytes, "18 18"))
            fail(result, "the two CAN bytes are not the last thing sent");
    }
    if (!result.failures.empty() || result.lost_silently > 0)
        result.evidence = "console:\n" + console + "\nerrors:\n" + errors + "\nremote log:\n" + log;
}

} // namespace

std::vector<SeedResult> run_hostile_seeds(const std::vector<uint64_t>& seeds, int parallel, SeedLine line)
{
    std::vector<SeedResult> results;
    std::vector<std::unique_ptr<SeedRun>> running;
    size_t next = 0;
    while (next < seeds.size() || !running.empty()) {
        while (int(running.size()) < parallel && next < seeds.size())
            running.push_back(start_run(seeds[next++], line));
        for (size_t i = 0; i < running.size();) {
            SeedRun& run = *running[i];
            int code = -1;
            bool ended = run.result.failures.empty() ? run.batch->sender_ended(code) : true;
            if (!ended && clock_ms() < run.deadline_ms) {
                termios now{};
                if (!run.terminal_changed && tcgetattr(run.terminal_slave, &now) == 0)
                    run.terminal_changed = !same_terminal(run.terminal_before, now);
                i++;
                continue;
            }
            if (run.result.failures.empty()) {
                if (!ended)
                    code = run.batch->finish(0); // the watchdog: killed, -1
                else
                    run.batch->finish(10000); // the remote leaves once the line is closed
                check_run(run, ended ? code : -1);
            }
            stop_serial_server(run.server);
            if (run.emulator.pid > 0)
                wait_child(run.emulator, 10000);
            close_terminal(run);
            results.push_back(run.result);
            running.erase(running.begin() + long(i));
        }
        usleep(20000);
    }
    std::sort(results.begin(), results.end(),
              [](const SeedResult& a, const SeedResult& b) { return a.seed < b.seed; });
    return results;
}

std::string outcome_summary(const std::vector<SeedResult>& results)
{
    int finished = 0, skipped = 0, aborted = 0, broken = 0, terminal_changed = 0, lost = 0;
    double longest = 0;
    std::map<std::string, int> reasons;
    for (const SeedResult& r : results) {
        if (r.outcome == Outcome::finished)
            finished++;
        if (r.outcome == Outcome::skipped_files)
            skipped++;
        if (r.outcome == Outcome::aborted)
            aborted++, reasons[r.abort_reason]++;
        if (r.outcome == Outcome::broken)
            broken++;
        longest = std::max(longest, r.seconds);
        if (r.terminal_seen_changed)
            terminal_changed++;
        if (r.lost_silently > 0)
            lost++;
    }
    std::string text = std::to_string(results.size()) + " seeds: " + std::to_string(finished) + " exit 0, " +
                       std::to_string(skipped) + " exit 4, " + std::to_string(aborted) + " exit 3, " +
                       std::to_string(broken) + " other";
    for (const auto& [reason, count] : reasons) {
        std::string shown = reason;
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        shown.erase(0, shown.find_first_not_of(' '));
        shown.erase(shown.find_last_not_of(' ') + 1);
        text += "; " + std::to_string(count) + "x \"" + shown + "\"";
    }
    char longest_text[48];
    snprintf(longest_text, sizeof longest_text, "; longest run %.1f s", longest);
    if (lost > 0)
        text += "; " + std::to_string(lost) + " finished batches without every file accepted";
    return text + longest_text + "; console terminal seen in its transfer mode in " +
           std::to_string(terminal_changed) + " runs";
}
