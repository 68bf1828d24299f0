// Temporary directories, whole-file reads and writes, and child programs with
// captured output, for the kavo tests.
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Makes an empty capture file under the temporary directory; its descriptor, or -1.
int make_capture_file(std::string* name)
{
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error)
        base = "/tmp";
    *name = (base / "kavo-run-XXXXXX").string();
    // mkstemp replaces the six X's inside the string itself, so the caller's name ends up as the
    // path of the file just created. The caller has to close the descriptor and unlink that path.
    return mkstemp(name->data());
}

} // namespace

// When the directory can't be made or entered, path stays or becomes empty, which is how a caller
// can tell and what makes remove() do nothing.
TempDir::TempDir(Enter enter)
{
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error)
        base = "/tmp";
    std::string pattern = (base / "kavo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    path = pattern;
    if (enter == Enter::no)
        return;
    // The working directory belongs to the whole process. Nested entered directories must
    // therefore be removed innermost first, or a later one returns to a directory that is already
    // gone.
    previous = fs::current_path(error);
    if (error || chdir(path.c_str()) != 0) {
        previous.clear();
        fs::remove_all(path, error);
        path.clear();
    }
}

TempDir::~TempDir()
{
    remove();
}

// With an empty path the result is just the name, relative to the working directory; an absolute
// name replaces the directory altogether.
std::string TempDir::file(const std::string& name) const
{
    return (path / name).string();
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    std::string full = file(name);
    write_file(full, bytes);
    return full;
}

std::string TempDir::write_text(const std::string& name, const std::string& text) const
{
    std::string full = file(name);
    write_file(full, text);
    return full;
}

// Goes back to the previous directory before deleting. Both members are cleared even on failure,
// so the destructor's call after an explicit one does nothing; only the explicit call can report
// an error.
bool TempDir::remove()
{
    bool ok = true;
    if (!previous.empty()) {
        ok = chdir(previous.c_str()) == 0;
        if (!ok)
            std::perror("chdir");
        previous.clear();
    }
    if (!path.empty()) {
        std::error_code error;
        fs::remove_all(path, error);
        ok = ok && !error;
        path.clear();
    }
    return ok;
}

// An unreadable file and an empty one both give an empty string; file_exists tells them apart.
std::string read_file(const std::string& path)
{
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

bool write_file(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose comes first so that the stream is closed even after a short write, and because
    // buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && written;
}

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    return write_file(path, std::string(bytes.begin(), bytes.end()));
}

bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Output goes to files instead of pipes, so a child that writes a lot never blocks while the
// parent sits in waitpid. The exit code keeps its initial value when no child could be started or
// a signal ended it.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const std::vector<std::string>& environment,
                      const std::string& stdout_file)
{
    RunResult result;
    std::string out_name;
    std::string err_name;
    int out = stdout_file.empty() ? make_capture_file(&out_name) : -1;
    int err = make_capture_file(&err_name);
    if ((stdout_file.empty() && out < 0) || err < 0) {
        if (out >= 0) {
            close(out);
            unlink(out_name.c_str());
        }
        if (err >= 0) {
            close(err);
            unlink(err_name.c_str());
        }
        return result;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // putenv keeps the pointer, not a copy; the strings outlive the execv, and the parent's
        // environment is untouched because this runs in the child.
        for (const std::string& setting : environment)
            putenv(const_cast<char*>(setting.c_str()));
        // From here on a relative program or stdout_file is resolved against dir.
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int in = open("/dev/null", O_RDONLY);
        if (!stdout_file.empty())
            out = open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    // Opened again by name, since the child shared this descriptor's offset and left it at the end
    // of its output.
    if (out >= 0) {
        close(out);
        result.out = read_file(out_name);
        unlink(out_name.c_str());
    }
    close(err);
    result.err = read_file(err_name);
    unlink(err_name.c_str());
    return result;
}

std::string find_on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    // The bound includes the size so that a trailing empty entry counts: for "/bin:" the second
    // pass has from = to = 5 and tries ".", then from = 6 ends the loop.
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        std::string candidate = to > from ? dirs.substr(from, to - from) : std::string(".");
        candidate += "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return "";
}

const char kavo_usage_text[] = "\nUsage:    KAVO [-options] <file.ext> [-options]\n"
                               "\nPurpose:  Reverse assembler for the 6502 microprocessor. Preliminary v 0.00"
                               "\n          See documentation for details on usage.\n"
                               "\n          -a          - No ASCII to PETSCII conversion"
                               "\nOptions:  -$hexnum    - specify start (sys) address"
                               "\n          -p          - output to console"
                               "\n          -yname      - Specify symbol filename."
                               "\n          -d          - Analyze: Assume all data and look for code"
                               "\n          -c          - Analyze: Assume all code and look for data\n";

std::string capture_stream(const std::function<void(FILE*)>& write)
{
    char* buffer = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&buffer, &length);
    if (!stream)
        return "";
    write(stream);
    // The buffer pointer and length are valid only once the stream is flushed or closed, and the
    // buffer is then the caller's to free.
    std::fclose(stream);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

void skip_test_binary(const std::string& why)
{
    std::printf("%s\n", why.c_str());
    // _Exit flushes no streams and runs no destructors, so the message needs this flush, and a
    // TempDir still alive would stay on disk.
    std::fflush(stdout);
    std::_Exit(skip_exit_code);
}
