// Runs of the real sender binary against the simulated remote over a
// pseudo-terminal, in a fresh folder: the files to send, the received files,
// the console text, the remote's event log and both exit codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Reads a whole file; empty when it cannot be read.
std::string read_text(const std::string& path);
// Writes a file from bytes.
void write_bytes(const std::string& path, const Bytes& bytes);
// The bytes of a file of a given size, different for every position and seed.
Bytes sample_bytes(size_t size, unsigned seed);
// True when a file exists.
bool file_exists(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> folder_names(const std::string& path);
// Polls a condition every few milliseconds until it holds or time runs out.
bool wait_until(const std::function<bool()>& condition, int timeout_ms);

// The console text of a file sent without trouble: its "Sending:" line with
// the mode, one ACK per block, the block line with no block behind it for
// sizes that are multiples of 1024, and the EOT exchange.
std::string sent_file_text(const std::string& path, size_t size, const std::string& mode = "CRC mode");
// The trace line of the port at a rate as sender prints it.
std::string trace_line(int shown_baud);

// A started program.
struct Child {
    pid_t pid = -1;
    int stdin_fd = -1; // the write end of its standard input, or -1
};

// Starts a program with standard output and error going to files, standard
// input from a pipe (kept in stdin_fd) or from /dev/null, ZAR unset, and the
// working folder cwd when one is given.
Child start_child(const std::vector<std::string>& argv, const std::string& stdout_path,
                  const std::string& stderr_path, bool stdin_pipe, const std::string& cwd = "");
// Starts a program as start_child does, with standard input from an open
// descriptor (a terminal, for instance) that the caller keeps.
Child start_child_on(const std::vector<std::string>& argv, const std::string& stdout_path,
                     const std::string& stderr_path, int stdin_fd, const std::string& cwd = "");
// True when a program of that name is on the search path.
bool have_program(const std::string& name);
// Waits for a program to end: its exit code, 128 + signal, or -1 after it had
// to be killed because it outlived timeout_ms.
int wait_child(Child& child, int timeout_ms);
// True when a program has ended, with its exit code as wait_child gives it; never waits.
bool child_ended(Child& child, int& code);

// Starts lrzsz's rb --ymodem through socat on a new pseudo-terminal linked
// at line, receiving into folder. rb writes its ACK of the end-of-batch
// header just before it exits, and on a terminal of its own it then empties
// the terminal's queues, so that ACK could be lost unsent: rb talks to socat
// over a socket pair instead, and the line stays open two seconds after rb
// exits. Returns once rb has sent its first go-ahead. rb's exit status is socat's.
Child start_rb_receiver(const std::string& line, const std::string& folder, const std::string& log_prefix);
// Ends the test as skipped (exit 77) when rb or socat is missing.
void require_rb_and_socat();

// Paths of the programs under test.
std::string sender_path();
std::string remote_path();

// One batch: a fresh folder with src/ for the files to send, out/ for the
// received ones, the pty link, the remote's log and the sender's console.
class BatchRun {
  public:
    BatchRun();
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Writes a file into src/ (or a path below the folder) and returns its bytes.
    Bytes add_file(const std::string& name, size_t size, unsigned seed = 1);
    // Starts the remote with extra options and waits for its line.
    void start_remote(const std::vector<std::string>& options = {});
    // Starts sender with -d naming the remote's line, then the arguments.
    void start_sender(const std::vector<std::string>& arguments, bool stdin_pipe = false);
    // Starts sender with -d naming the given device text (a network line,
    // for instance), then the arguments.
    void start_sender_to(const std::string& device, const std::vector<std::string>& arguments);
    // Starts sender as start_sender does, with standard input from an open
    // descriptor such as a terminal that the caller keeps; device, when not
    // empty, names the line instead of the remote's pseudo-terminal.
    void start_sender_on(const std::vector<std::string>& arguments, int stdin_fd,
                         const std::string& device = "");
    // Starts sender as start_sender does, with standard error going to a
    // path of its own (a terminal, for instance).
    void start_sender_errors_to(const std::vector<std::string>& arguments, const std::string& stderr_path);
    // The process of the running sender, or -1.
    pid_t sender_pid() const { return sender_.pid; }
    // True once sender has ended, with its exit code; never waits.
    bool sender_ended(int& code);
    // Runs sender with exactly these arguments (no -d) and waits; its exit code.
    int run_sender_alone(const std::vector<std::string>& arguments, int timeout_ms = 20000);
    // Waits for sender and then for the remote; sender's exit code (-1 when
    // it had to be killed after timeout_ms).
    int finish(int timeout_ms = 60000);

    // Text sender printed on standard output and on standard error.
    std::string console() const;
    std::string errors() const;
    // The remote's event log, its exit code (after finish) and its lines.
    std::string remote_log() const;
    int remote_exit() const { return remote_exit_; }
    // Waits until the remote's log holds a text.
    bool wait_for_log(const std::string& text, int timeout_ms);
    // Kills the remote at once, so that its end of the line closes.
    void kill_remote();
    // Types bytes on sender's standard input.
    void type(const std::string& keys);

    // Paths in the folder.
    std::string root() const { return root_; }
    std::string src() const { return root_ + "/src/"; }
    std::string out() const { return root_ + "/out/"; }
    std::string line() const { return root_ + "/line"; }
    // The received file of that name, or empty.
    Bytes received(const std::string& name) const;

  private:
    std::string root_;
    Child remote_;
    Child sender_;
    int remote_exit_ = -1;
    int sender_exit_ = -1; // kept once sender_ended has seen it end
};
