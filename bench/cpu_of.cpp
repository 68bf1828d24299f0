// Runs a command and reports the processor time it used (getrusage of the
// child: user and system) against the time it ran, as a share of one core.
// With a limit in seconds the command is sent SIGTERM once that has passed.
//   cpu_of LIMIT_SECONDS command arguments...   (0: no limit)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

double monotonic_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double seconds_of(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIMIT_SECONDS command arguments...\n", argv[0]);
        return 2;
    }
    double limit = atof(argv[1]);
    double start = monotonic_seconds();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    bool signalled = false;
    for (;;) {
        pid_t done = waitpid(child, &status, limit > 0 ? WNOHANG : 0);
        if (done == child)
            break;
        if (!signalled && monotonic_seconds() - start >= limit) {
            kill(child, SIGTERM);
            signalled = true;
        }
        usleep(10000);
    }
    double wall = monotonic_seconds() - start;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    double cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    fprintf(stderr, "cpu %.3f s in %.3f s: %.1f%% of a core\n", cpu, wall, 100 * cpu / wall);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
