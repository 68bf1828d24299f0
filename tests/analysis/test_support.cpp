// Helpers of the analysis tests: temporary directories, files, child programs.
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Removes one entry of a directory tree walked depth first.
int remove_entry(const char* name, const struct stat*, int, struct FTW*) { return std::remove(name); }

} // namespace

// On failure path stays or becomes empty, so a test has to check it before relying on the
// directory.
TempDir::TempDir()
{
    char here[4096];
    if (getcwd(here, sizeof here))
        previous = here;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kavo_analysis_XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable copy ending in a zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
        path = buffer.data();
        if (chdir(path.c_str()) != 0)
            path.clear();
    }
}

TempDir::~TempDir()
{
    // Leaves the directory before deleting it; previous is empty when getcwd failed, and then
    // there is nowhere to return to.
    if (!previous.empty() && chdir(previous.c_str()) != 0)
        std::perror("chdir");
    // FTW_DEPTH visits entries before the directory holding them, so each directory is empty when
    // removed; FTW_PHYS keeps the walk from following symbolic links out of the tree.
    if (!path.empty())
        nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string read_file(const std::string& name)
{
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file)
        return "<missing>";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

bool write_file(const std::string& name, const std::vector<unsigned char>& bytes)
{
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // buffered bytes that could not be written.
    return std::fclose(file) == 0 && ok;
}

bool file_exists(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir)
{
    RunResult result;
    std::string out_name = dir + "/.run_stdout";
    std::string err_name = dir + "/.run_stderr";
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // Opened before the chdir, so a relative dir means the same place here as in the parent's
        // read_file calls.
        int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // Runs after the chdir, so a relative program path is looked up from dir; execv returns
        // only on failure, which becomes exit code 127.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // A failed fork or a child ended by a signal leaves exit_code at -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    result.out = read_file(out_name);
    result.err = read_file(err_name);
    std::remove(out_name.c_str());
    std::remove(err_name.c_str());
    return result;
}

std::string find_on_path(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    // The <= lets an empty last entry count: "/bin:" has size 5, and the second round starts at 5
    // and tries "./" plus the program.
    while (from <= dirs.size()) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos)
            to = dirs.size();
        std::string candidate = to > from ? dirs.substr(from, to - from) : std::string(".");
        candidate.push_back('/');
        candidate.append(program);
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return "";
}
