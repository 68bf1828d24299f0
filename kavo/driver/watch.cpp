// The watch loop: inotify on the folders that hold the source files (an
// editor that writes a new file and renames it over the old one replaces the
// inode, so the folder is watched, not the file), signals taken through a
// signalfd, and the process blocked in poll whenever nothing changes.
#include "kavo/driver/watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "kavo/driver/verify_step.h"
#include "kavo/model/files.h"
#include "kavo/model/names.h"
#include "kavo/model/settings.h"

namespace {

namespace fs = std::filesystem;

// A check follows a change once this long has passed without another.
constexpr int quiet_milliseconds = 100;
// How long a file that the last check read may be missing before the check
// runs without it (an editor's save takes it away for a moment).
constexpr int missing_file_milliseconds = 2000;

// What a file change in a watched folder can be.
constexpr uint32_t watch_mask =
    IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// One watched folder and the names in it that matter.
struct WatchedFolder {
    int descriptor;
    std::vector<std::string> names;
};

struct WatchState {
    int inotify_fd = -1;
    int signal_fd = -1;
    sigset_t signals;               // SIGINT and SIGTERM, blocked while the loop runs
    sigset_t old_signals;           // the mask before
    std::vector<std::string> files; // every file watched, as the checks name them
    std::vector<WatchedFolder> folders;
};

// What poll brought.
enum class WatchEvent { file_changed, other, quiet, signal };

int64_t now_milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Watches one name in one folder; a folder that cannot be watched is passed over.
void watch_name(WatchState& state, const fs::path& folder, const std::string& name)
{
    int descriptor = inotify_add_watch(state.inotify_fd, folder.empty() ? "." : folder.c_str(), watch_mask);
    if (descriptor < 0)
        return;
    for (WatchedFolder& watched : state.folders) {
        if (watched.descriptor == descriptor) {
            for (const std::string& known : watched.names)
                if (known == name)
                    return;
            watched.names.push_back(name);
            return;
        }
    }
    state.folders.push_back({descriptor, {name}});
}

// Watches the folder of a file, and the folder of the file a symbolic link leads to.
void watch_file(WatchState& state, const std::string& file)
{
    fs::path path(file);
    watch_name(state, path.parent_path(), path.filename().string());
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        fs::path target = fs::weakly_canonical(path, error);
        if (!error)
            watch_name(state, target.parent_path(), target.filename().string());
    }
}

// Adds a file to those watched (again, should its folder have gone and come back).
void add_file(WatchState& state, const std::string& file)
{
    bool known = false;
    for (const std::string& watched : state.files)
        known = known || watched == file;
    if (!known)
        state.files.push_back(file);
    watch_file(state, file);
}

// True when an inotify event names a watched file, or events were lost.
bool names_watched_file(WatchState& state, const inotify_event& event)
{
    if (event.mask & IN_Q_OVERFLOW)
        return true;
    for (size_t i = 0; i < state.folders.size(); ++i) {
        WatchedFolder& folder = state.folders[i];
        if (folder.descriptor != event.wd)
            continue;
        if (event.mask & IN_IGNORED) { // the folder went; the next check watches it again
            state.folders.erase(state.folders.begin() + long(i));
            return false;
        }
        if (event.len == 0)
            return false;
        for (const std::string& name : folder.names)
            if (name == event.name)
                return true;
        return false;
    }
    return false;
}

// Waits up to timeout milliseconds (-1: without end) for a signal or a file event.
WatchEvent poll_once(WatchState& state, int timeout)
{
    pollfd fds[2] = {{state.inotify_fd, POLLIN, 0}, {state.signal_fd, POLLIN, 0}};
    int ready = poll(fds, 2, timeout);
    if (ready < 0)
        return errno == EINTR ? WatchEvent::other : WatchEvent::signal;
    if (ready == 0)
        return WatchEvent::quiet;
    if (fds[1].revents != 0) {
        signalfd_siginfo info;
        if (read(state.signal_fd, &info, sizeof info) < 0) {
            // The signal stays counted as one: the loop ends all the same.
        }
        return WatchEvent::signal;
    }
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    ssize_t length = read(state.inotify_fd, buffer, sizeof buffer);
    if (length <= 0)
        return WatchEvent::other;
    bool changed = false;
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        changed = names_watched_file(state, *event) || changed;
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    return changed ? WatchEvent::file_changed : WatchEvent::other;
}

// Waits until a watched file has changed and then been left alone for the
// quiet time, with the source there; false when a signal came first. A file
// that the last check read is waited for while it is missing, the source
// without end, an included file for missing_file_milliseconds.
bool wait_for_change(WatchState& state, const std::string& source, const std::vector<std::string>& last_files)
{
    int64_t quiet_at = -1;   // when the quiet after the last change is over; -1: no change pending
    int64_t give_up_at = -1; // when the wait for a missing included file ends; -1: none missing
    for (;;) {
        int64_t deadline = quiet_at >= 0 ? quiet_at : give_up_at;
        int timeout = deadline < 0 ? -1 : int(std::max<int64_t>(0, deadline - now_milliseconds()));
        switch (poll_once(state, timeout)) {
        case WatchEvent::signal:
            return false;
        case WatchEvent::file_changed:
            quiet_at = now_milliseconds() + quiet_milliseconds;
            continue;
        case WatchEvent::other:
            continue;
        case WatchEvent::quiet:
            break;
        }
        if (now_milliseconds() < (quiet_at >= 0 ? quiet_at : give_up_at))
            continue;
        quiet_at = -1;
        if (!file_exists(source.c_str())) {
            give_up_at = -1; // its return is a change of its own
            continue;
        }
        bool missing = false;
        for (const std::string& file : last_files)
            missing = missing || !file_exists(file.c_str());
        if (missing && give_up_at < 0) {
            give_up_at = now_milliseconds() + missing_file_milliseconds;
            continue;
        }
        if (missing && now_milliseconds() < give_up_at)
            continue;
        return true;
    }
}

// The line of a --check report that gives its verdict: "Verified: ..." when
// the source rebuilds the program, else its first line that tells a fault.
std::string verdict_line(const std::string& report)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < report.size();) {
        size_t end = report.find('\n', at);
        if (end == std::string::npos)
            end = report.size();
        lines.push_back(report.substr(at, end - at));
        at = end + 1;
    }
    for (const std::string& line : lines)
        if (line.rfind("Verified: ", 0) == 0)
            return line;
    for (const std::string& line : lines)
        if (line.find(" bytes in skipped ranges ") == std::string::npos)
            return line;
    return lines.empty() ? std::string() : lines[0];
}

// Runs one check and writes its verdict line with the time of day; the files
// the assembly read go to files.
void check_once(std::vector<std::string>& files)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* report = open_memstream(&text, &size);
    Assembly assembly;
    check_source(report ? report : stderr, &assembly);
    std::string verdict;
    if (report) {
        std::fclose(report);
        verdict = verdict_line(std::string(text, size));
        std::free(text);
    }
    std::time_t now = std::time(nullptr);
    std::tm local;
    char clock[16] = "";
    if (localtime_r(&now, &local))
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    std::fprintf(stderr, "%s %s\n", clock, verdict.c_str());
    std::fflush(stderr);
    files = std::move(assembly.files);
}

// Blocks SIGINT and SIGTERM and opens the two descriptors; false, with errno, when that failed.
bool start_watching(WatchState& state)
{
    sigemptyset(&state.signals);
    sigaddset(&state.signals, SIGINT);
    sigaddset(&state.signals, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &state.signals, &state.old_signals) != 0)
        return false;
    state.signal_fd = signalfd(-1, &state.signals, SFD_CLOEXEC);
    state.inotify_fd = inotify_init1(IN_CLOEXEC);
    return state.signal_fd >= 0 && state.inotify_fd >= 0;
}

// Closes the descriptors and gives back the signal mask.
void stop_watching(WatchState& state)
{
    if (state.inotify_fd >= 0)
        close(state.inotify_fd);
    if (state.signal_fd >= 0)
        close(state.signal_fd);
    sigprocmask(SIG_SETMASK, &state.old_signals, nullptr);
}

} // namespace

int watch_source()
{
    WatchState state;
    if (!start_watching(state)) {
        std::fprintf(stderr, "Can't watch the source files: %s\n", std::strerror(errno));
        stop_watching(state);
        return check_source();
    }
    std::string source = make_name(settings.base_name.c_str(), ".a");
    add_file(state, source);
    add_file(state, make_name(settings.base_name.c_str(), ".lb"));
    std::vector<std::string> last_files;
    do {
        check_once(last_files);
        for (const std::string& file : last_files)
            add_file(state, file);
        for (const std::string& file : std::vector<std::string>(state.files))
            watch_file(state, file); // a folder that went and came back
    } while (wait_for_change(state, source, last_files));
    stop_watching(state);
    return 0;
}
