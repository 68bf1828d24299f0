// sim_remote: a stand-in for a HALVIX machine in REMOTE mode with ULK on its
// RAM disk, reached over a pseudo-terminal, for tests, demos and benchmarks.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/remote_line.h"
#include "tools/remote_receiver.h"

namespace {

// Prints how to call the program.
void print_usage(const char* name)
{
    // Usage goes to stderr even for --help, so stdout carries nothing but the "line:" message that
    // main prints.
    fprintf(stderr,
            "Usage: %s [options]\n"
            "  --link PATH             make PATH a link to the new pseudo-terminal's line\n"
            "  --device PATH           use an existing terminal device instead of a new pty\n"
            "  --out DIR               folder for the received files (default .)\n"
            "  --log FILE              write one line per event to FILE\n"
            "  --modes LETTERS         go-ahead per header: C = CRC, N = checksum; the last repeats\n"
            "  --checksum              the same as --modes N\n"
            "  --quick                 answer at once instead of after a 6502's reaction time\n"
            "  --answer-delay-ms N     reaction time after a block (default 4)\n"
            "  --start-delay-ms N      time to load the receiver after the command (default 50)\n"
            "  --go-ahead-interval-ms N  repeat of an unanswered go-ahead (default 1000)\n"
            "  --mute                  never answer anything\n"
            "  --fault KIND:FILE:BLOCK[:COUNT]  inject a fault; KIND is nak, silent, can-can,\n"
            "                          can-quiet, can-byte or garbage (BLOCK 0 = header),\n"
            "                          or KIND:FILE for eot-late and eot-none\n"
            "  --hostile SEED          a hostile line drawn from SEED: late, lost, doubled and\n"
            "                          replaced answers, garbage, stray CAN bytes, rejected\n"
            "                          blocks, cancels; only complete files are kept, each\n"
            "                          logged as \"accepted\"\n"
            "  --timeout S             give up after S seconds (default 600)\n",
            name);
}

// Logs the seed and the temper of a hostile run.
void log_settings(const RemoteSettings& settings)
{
    // Without --log there is no file and the settings go unrecorded; the run itself is not
    // affected.
    if (settings.log == nullptr)
        return;
    fprintf(settings.log, "hostile seed %llu%s%s\n", static_cast<unsigned long long>(settings.hostile.seed),
            settings.hostile.rejects_every_block ? ", rejects every block" : "",
            settings.hostile.rejects_every_header ? ", rejects every header" : "");
    // Flushed at once because a process ended by a signal, such as the one alarm() raises, loses
    // what stdio still buffers.
    fflush(settings.log);
}

// Reads a non-negative number option; false when it is not one.
bool read_number(const char* text, int& value)
{
    // strtol leaves end at the first character it could not use: for "12x" that is the x, and for
    // "" it is text itself, so both are refused. A number too big for long comes back as LONG_MAX,
    // which the upper limit catches without a look at errno. The limit also keeps the cast to int
    // from overflowing. On failure value keeps its old content.
    char* end = nullptr;
    long number = strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > 100000000)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

// Works in a fixed order: options, output folder, log file, line, then the run. A wrong option or
// folder therefore ends the program before a terminal is opened or a log file is truncated.
int main(int argc, char** argv)
{
    RemoteSettings settings;
    std::string link_path;
    std::string device_path;
    std::string log_path;
    int timeout_seconds = 600;

    // Options apply from left to right and later ones win: "--quick --answer-delay-ms 9" gives 9
    // ms, the reverse order gives 0. Flags without a value end in continue; the others take the
    // next argument.
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool has_value = i + 1 < argc;
        const char* value = has_value ? argv[i + 1] : "";
        bool ok = true;
        if (option == "--quick") {
            settings.answer_delay_ms = 0;
            settings.start_delay_ms = 0;
            settings.close_delay_ms = 5;
            continue;
        }
        if (option == "--checksum") {
            settings.modes = "N";
            continue;
        }
        if (option == "--mute") {
            settings.mute = true;
            continue;
        }
        if (option == "--help" || option == "-h") {
            print_usage(argv[0]);
            return 0;
        }
        // An unknown word in last place also ends here, since it has no value either.
        if (!has_value) {
            print_usage(argv[0]);
            return remote_bad_usage;
        }
        // Steps over the value, whatever it looks like: "--out --mute" names a folder "--mute" and
        // does not mute.
        ++i;
        if (option == "--link")
            link_path = value;
        else if (option == "--device")
            device_path = value;
        else if (option == "--out")
            settings.out_dir = value;
        else if (option == "--log")
            log_path = value;
        else if (option == "--modes")
            settings.modes = value,
            ok = !settings.modes.empty() && settings.modes.find_first_not_of("CN") == std::string::npos;
        else if (option == "--answer-delay-ms")
            ok = read_number(value, settings.answer_delay_ms);
        else if (option == "--start-delay-ms")
            ok = read_number(value, settings.start_delay_ms);
        else if (option == "--go-ahead-interval-ms")
            ok = read_number(value, settings.go_ahead_interval_ms) && settings.go_ahead_interval_ms > 0;
        else if (option == "--hostile") {
            // The seed may use the full unsigned range, so read_number does not fit. errno is
            // cleared first because overflow shows only as ERANGE, and an old error would look the
            // same. The minus sign needs its own test: strtoull would turn "-1" into the largest
            // value.
            char* end = nullptr;
            errno = 0;
            unsigned long long seed = strtoull(value, &end, 10);
            ok = end != value && *end == '\0' && errno == 0 && value[0] != '-';
            if (ok)
                hostile_start(settings.hostile, seed);
        } else if (option == "--timeout")
            ok = read_number(value, timeout_seconds) && timeout_seconds > 0;
        else if (option == "--fault") {
            // The count is tested first, so parse_fault is never handed a slot past the end of the
            // array. A slot counts only once its text has parsed.
            ok = settings.fault_count < max_faults &&
                 parse_fault(value, settings.faults[settings.fault_count]);
            if (ok)
                ++settings.fault_count;
        } else
            ok = false;
        if (!ok) {
            fprintf(stderr, "%s: bad option %s %s\n", argv[0], option.c_str(), value);
            print_usage(argv[0]);
            return remote_bad_usage;
        }
    }

    struct stat folder {};
    if (stat(settings.out_dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        fprintf(stderr, "%s: no folder %s\n", argv[0], settings.out_dir.c_str());
        return remote_bad_usage;
    }
    // Mode "w" empties a log left by an earlier run.
    if (!log_path.empty()) {
        settings.log = fopen(log_path.c_str(), "w");
        if (settings.log == nullptr) {
            fprintf(stderr, "%s: cannot write %s\n", argv[0], log_path.c_str());
            return remote_bad_usage;
        }
    }

    RemoteLine line;
    std::string error;
    std::string line_path = device_path;
    // The link that the sender finds appears only after the line's settings
    // have been logged, so that they are the ones from before the sender.
    bool opened = device_path.empty() ? open_pty_line(line, "", line_path, error)
                                      : open_device_line(line, device_path, error);
    if (opened && settings.hostile.on) {
        log_settings(settings);
        hostile_log_termios(line, settings.log, "at start");
    }
    if (opened && device_path.empty() && !link_path.empty())
        opened = link_line(line_path, link_path, error);
    // One check serves both steps: a failed link clears opened just as a failed open does.
    if (!opened) {
        fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return remote_bad_usage;
    }
    printf("line: %s\n", line_path.c_str());
    // Stdout is fully buffered when it is a pipe, so without the flush a script waiting for the
    // path would see nothing while run_remote is busy.
    fflush(stdout);

    // A safety net for runs whose sender never comes or never leaves.
    signal(SIGPIPE, SIG_IGN);
    // The option check keeps this above 0, which matters because alarm(0) sets no alarm at all.
    alarm(static_cast<unsigned>(timeout_seconds));

    // The result is held until the end because the closing log entries and the cleanup still have
    // to follow.
    int result = run_remote(line, settings);
    if (settings.hostile.on) {
        // Both calls take the line and the log, so they come before either is closed.
        hostile_log_last_bytes(line, settings.log);
        hostile_log_termios(line, settings.log, "at end");
    }
    close_line(line);
    if (!link_path.empty())
        unlink(link_path.c_str());
    if (settings.log != nullptr)
        fclose(settings.log);
    return result;
}
