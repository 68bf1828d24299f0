// Runs of the real sender against the simulated remote: processes, folders, files.
#include "tests/sender/batch_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the sender and the simulated remote as child processes around a fresh temporary folder
// and collects what they leave there: console text, the remote's log, received files and exit
// codes. For a transfer start_remote comes first, since it waits for the pseudo-terminal link that
// the sender is then given with -d; finish afterwards waits for the sender and then for the
// remote. Program starts go through spawn_child, and child_ended or wait_child reap the process
// and set its pid and stdin_fd back to -1, which later calls read as nothing left to wait for. The
// remaining helpers build file contents and the console text a test expects.
std::string read_text(const std::string& path)
{
    std::string text;
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    fclose(in);
    return text;
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    // An empty vector's data() may be null, so the write is skipped; fopen has already created or
    // emptied the file, which leaves a file of zero bytes.
    if (!bytes.empty())
        fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

Bytes sample_bytes(size_t size, unsigned seed)
{
    Bytes bytes(size);
    // Unsigned arithmetic wraps modulo 2^32, so the same seed gives the same bytes on every run,
    // and a shorter file is the beginning of a longer one with that seed.
    uint32_t state = seed * 2654435761u + 977u;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat quickly (the lowest one merely alternates), so
        // the byte is taken from bits 16 to 23.
        bytes[i] = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

bool file_exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> folder_names(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir gives entries in no fixed order; sorting lets a test compare the result with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string sent_file_text(const std::string& path, size_t size, const std::string& mode)
{
    std::string text = "Sending: " + path + "  " + mode;
    size_t blocks = size / 1024 + 1; // the last block line may have no block behind it
    char line[32];
    for (size_t i = 1; i <= blocks; ++i) {
        snprintf(line, sizeof line, "\nBlock %04zu  ", i);
        text += line;
        // Size 1500 gives two block lines, both with an ACK. Size 2048 gives three, the third
        // without one because 2048 % 1024 is 0. Size 0 gives a single line without an ACK.
        if (i < blocks || size % 1024 != 0)
            text += "ACK ";
    }
    return text + "\nEOT NAK EOT ACK \n";
}

std::string trace_line(int shown_baud)
{
    return "init_comm -> port = 03f8, baud = " + std::to_string(shown_baud) + ", IRQ = 0010\n";
}

namespace {

// Milliseconds of a monotonic clock.
int64_t clock_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

bool wait_until(const std::function<bool()>& condition, int timeout_ms)
{
    int64_t deadline = clock_ms() + timeout_ms;
    for (;;) {
        // The condition is tested before the clock, so it runs at least once even with a timeout
        // of 0.
        if (condition())
            return true;
        if (clock_ms() >= deadline)
            return false;
        usleep(5000);
    }
}

namespace {

// Starts a program with standard input from a new pipe, from stdin_fd when
// it is not -1, or else from /dev/null.
Child spawn_child(const std::vector<std::string>& argv, const std::string& stdout_path,
                  const std::string& stderr_path, bool stdin_pipe, int stdin_fd, const std::string& cwd)
{
    int input[2] = {-1, -1};
    if (stdin_pipe && pipe(input) != 0)
        return Child{};
    // execv wants a null-terminated array of char pointers. They point into the strings of argv,
    // which must stay unchanged until the fork has copied them.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int in = stdin_pipe ? input[0] : stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        // Both output files are opened before the chdir below, so relative paths count from the
        // test's own folder and not from cwd.
        int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // If the child kept its copy of the write end, the program would never see end of file on
        // its standard input after the test closes stdin_fd.
        if (stdin_pipe)
            close(input[1]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // The sender's options must come from the test alone.
        unsetenv("ZAR");
        // execv does not search PATH, so argv[0] must be a path; start_rb_receiver goes through
        // /usr/bin/env for that reason.
        execv(args[0], args.data());
        // _exit leaves out the exit handlers and stdio buffers copied from the test process. The
        // caller sees a failed start as an ordinary exit code, 127 here or 126 for a failed chdir.
        _exit(127);
    }
    Child child;
    child.pid = pid;
    if (stdin_pipe) {
        close(input[0]);
        child.stdin_fd = input[1];
    }
    return child;
}

} // namespace

Child start_child(const std::vector<std::string>& argv, const std::string& stdout_path,
                  const std::string& stderr_path, bool stdin_pipe, const std::string& cwd)
{
    return spawn_child(argv, stdout_path, stderr_path, stdin_pipe, -1, cwd);
}

Child start_child_on(const std::vector<std::string>& argv, const std::string& stdout_path,
                     const std::string& stderr_path, int stdin_fd, const std::string& cwd)
{
    return spawn_child(argv, stdout_path, stderr_path, false, stdin_fd, cwd);
}

bool child_ended(Child& child, int& code)
{
    if (child.pid <= 0)
        return false;
    int status = 0;
    // With WNOHANG the result is 0 while the program still runs. Once it returns the pid the
    // process is reaped, so the pid must be forgotten at once.
    if (waitpid(child.pid, &status, WNOHANG) != child.pid)
        return false;
    child.pid = -1;
    if (child.stdin_fd >= 0)
        close(child.stdin_fd);
    child.stdin_fd = -1;
    // A program ended by SIGKILL, signal 9, is reported as 137.
    code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

int wait_child(Child& child, int timeout_ms)
{
    if (child.pid <= 0)
        return -1;
    int64_t deadline = clock_ms() + timeout_ms;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(child.pid, &status, WNOHANG);
        if (done == child.pid)
            break;
        // The deadline is checked after waitpid, so a timeout of 0 still collects the code of a
        // program that has already ended and kills one that has not.
        if (clock_ms() >= deadline) {
            kill(child.pid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait is short; it keeps the killed
            // process from staying behind as a zombie.
            waitpid(child.pid, &status, 0);
            child.pid = -1;
            if (child.stdin_fd >= 0)
                close(child.stdin_fd);
            child.stdin_fd = -1;
            return -1;
        }
        usleep(5000);
    }
    child.pid = -1;
    if (child.stdin_fd >= 0)
        close(child.stdin_fd);
    child.stdin_fd = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool have_program(const std::string& name)
{
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // For "/usr/bin:/bin", 13 characters long, start takes the values 0, 9 and 14, and 14 ends the
    // loop after the last folder.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// rb's second of silence before its first go-ahead, with room for a loaded machine.
Child start_rb_receiver(const std::string& line, const std::string& folder, const std::string& log_prefix)
{
    // socat -v logs each transfer: the first is rb's first go-ahead, which it
    // sends after a second of silence on the line. Only then may sender
    // come: the command it types is noise to rb, and while rb still waits for
    // that silence the noise would make it send the 'C' at once and then eat
    // the header as noise too.
    Child socat = start_child({"/usr/bin/env", "socat", "-v", "PTY,link=" + line + ",rawer,echo=0",
                               "SYSTEM:rb --ymodem -b -u; status=$?; sleep 2; exit $status"},
                              log_prefix + ".out", log_prefix + ".err", false, folder);
    wait_until(
        [&] {
            // socat writes its -v log to standard error, hence the .err file. If the text does not
            // appear within ten seconds, the child is returned all the same.
            return file_exists(line) && read_text(log_prefix + ".err").find("length=") != std::string::npos;
        },
        10000);
    return socat;
}

void require_rb_and_socat()
{
    if (!have_program("rb")) {
        printf("rb is missing: install the Debian package lrzsz\n");
        exit(77);
    }
    if (!have_program("socat")) {
        printf("socat is missing: install the Debian package socat\n");
        exit(77);
    }
}

std::string sender_path()
{
    return SENDER_PATH;
}
std::string remote_path()
{
    return SIM_REMOTE_PATH;
}

BatchRun::BatchRun()
{
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/sender_batch_XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        root_ = pattern;
    mkdir(src().c_str(), 0755);
    mkdir(out().c_str(), 0755);
}

BatchRun::~BatchRun()
{
    // Children still running are killed at once by the timeout of 0, before the folder they write
    // into is removed.
    if (sender_.pid > 0)
        wait_child(sender_, 0);
    if (remote_.pid > 0)
        wait_child(remote_, 0);
    // The error_code overload reports file system errors here instead of throwing them out of the
    // destructor.
    std::error_code ignored;
    if (!root_.empty())
        std::filesystem::remove_all(root_, ignored);
}

Bytes BatchRun::add_file(const std::string& name, size_t size, unsigned seed)
{
    Bytes bytes = sample_bytes(size, seed);
    // "A.PRG" goes to src/A.PRG, while "sub/A.PRG" goes to sub/A.PRG beside src/. The subfolder
    // must already exist, because fopen does not create it.
    write_bytes(name.find('/') == std::string::npos ? src() + name : root_ + "/" + name, bytes);
    return bytes;
}

void BatchRun::start_remote(const std::vector<std::string>& options)
{
    std::vector<std::string> argv = {remote_path(),         "--link",    line(), "--out", out(), "--log",
                                     root_ + "/remote.log", "--timeout", "240"};
    argv.insert(argv.end(), options.begin(), options.end());
    remote_ = start_child(argv, root_ + "/remote.out", root_ + "/remote.err", false);
    // The sender opens this link, so it has to exist before a start_sender call. After five
    // seconds the wait ends without reporting a failure.
    wait_until([this] { return file_exists(line()); }, 5000);
}

void BatchRun::start_sender(const std::vector<std::string>& arguments, bool stdin_pipe)
{
    std::vector<std::string> argv = {sender_path(), "-d" + line()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    sender_ = start_child(argv, root_ + "/sender.out", root_ + "/sender.err", stdin_pipe);
}

void BatchRun::start_sender_to(const std::string& device, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {sender_path(), "-d" + device};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    sender_ = start_child(argv, root_ + "/sender.out", root_ + "/sender.err", false);
}

void BatchRun::start_sender_on(const std::vector<std::string>& arguments, int stdin_fd,
                               const std::string& device)
{
    std::vector<std::string> argv = {sender_path(), "-d" + (device.empty() ? line() : device)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    sender_ = start_child_on(argv, root_ + "/sender.out", root_ + "/sender.err", stdin_fd);
}

void BatchRun::start_sender_errors_to(const std::vector<std::string>& arguments,
                                      const std::string& stderr_path)
{
    std::vector<std::string> argv = {sender_path(), "-d" + line()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // errors() reads sender.err in the batch folder, so it does not show what this run writes to
    // stderr_path.
    sender_ = start_child(argv, root_ + "/sender.out", stderr_path, false);
}

bool BatchRun::sender_ended(int& code)
{
    // Once an earlier call has reaped the sender, its code comes from sender_exit_, so repeated
    // calls give the same answer. Real codes are never negative, which leaves -1 free to mean that
    // none is kept.
    if (sender_.pid <= 0 && sender_exit_ != -1) {
        code = sender_exit_;
        return true;
    }
    if (!child_ended(sender_, sender_exit_))
        return false;
    code = sender_exit_;
    return true;
}

int BatchRun::run_sender_alone(const std::vector<std::string>& arguments, int timeout_ms)
{
    std::vector<std::string> argv = {sender_path()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    sender_ = start_child(argv, root_ + "/sender.out", root_ + "/sender.err", false);
    return wait_child(sender_, timeout_ms);
}

int BatchRun::finish(int timeout_ms)
{
    // A sender already reaped by sender_ended cannot be waited for again, so its kept code is
    // used.
    int code = sender_.pid <= 0 && sender_exit_ != -1 ? sender_exit_ : wait_child(sender_, timeout_ms);
    // The remote ends when the sender has closed the line.
    if (remote_.pid > 0)
        remote_exit_ = wait_child(remote_, 10000);
    return code;
}

std::string BatchRun::console() const
{
    return read_text(root_ + "/sender.out");
}
std::string BatchRun::errors() const
{
    return read_text(root_ + "/sender.err");
}
std::string BatchRun::remote_log() const
{
    return read_text(root_ + "/remote.log");
}

bool BatchRun::wait_for_log(const std::string& text, int timeout_ms)
{
    // The whole log is read again at each poll, so text written before this call counts too.
    return wait_until([&] { return remote_log().find(text) != std::string::npos; }, timeout_ms);
}

void BatchRun::kill_remote()
{
    if (remote_.pid <= 0)
        return;
    kill(remote_.pid, SIGKILL);
    // This wait only reaps; remote_exit_ becomes 137 unless the remote had already ended by
    // itself.
    remote_exit_ = wait_child(remote_, 5000);
}

void BatchRun::type(const std::string& keys)
{
    // The descriptor is open only for a sender started with stdin_pipe and not yet reaped;
    // otherwise the keys are dropped.
    if (sender_.stdin_fd >= 0) {
        ssize_t written = write(sender_.stdin_fd, keys.data(), keys.size());
        (void)written;
    }
}

Bytes BatchRun::received(const std::string& name) const
{
    // read_text opens in binary mode and appends by length, so zero bytes in the received file are
    // kept.
    std::string text = read_text(out() + name);
    return Bytes(text.begin(), text.end());
}
