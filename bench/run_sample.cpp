// One timed run of a program for the benchmarks, through fork, exec and wait4.
#include "bench/run_sample.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks a child that silences its output and becomes the program, while the parent times the span
// from before the fork to the child's end; CPU time and peak memory come from the usage record
// wait4 fills for it.
Sample run_sample(const std::vector<std::string>& argv, const std::filesystem::path& dir)
{
    // Buffered text left here would be copied by fork and written a second time when the child
    // reopens stdout.
    std::fflush(stdout);
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout) ||
            !std::freopen("/dev/null", "w", stderr))
            _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; the nonzero code makes the sample count as failed.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    auto elapsed = std::chrono::steady_clock::now() - begin;
    Sample s;
    s.wall_ms = std::chrono::duration<double, std::milli>(elapsed).count();
    s.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    s.peak_kib = usage.ru_maxrss;
    s.failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    return s;
}
