// The processor time that one timed sleep and wake-up costs on this host:
// the floor under sender's pacing wherever a pause separates the bytes, since
// each such byte needs a wake-up of its own. Sleeps to absolute deadlines a
// period apart, as sender does, and prints the cost of one and the share of a
// core that one a period takes.
//   wake_cost PERIOD_MICROSECONDS COUNT
#include <sys/resource.h>
#include <time.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double seconds_of(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s PERIOD_MICROSECONDS COUNT\n", argv[0]);
        return 2;
    }
    int64_t period_ns = atoll(argv[1]) * 1000;
    long count = atol(argv[2]);
    if (period_ns <= 0 || count <= 0) {
        fprintf(stderr, "%s: period and count must be positive\n", argv[0]);
        return 2;
    }
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1000UL); // as sender asks
#endif
    int64_t start = monotonic_ns();
    int64_t deadline = start;
    int64_t late_ns = 0;
    for (long i = 0; i < count; i++) {
        deadline += period_ns;
        timespec wake{time_t(deadline / 1000000000), long(deadline % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {}
        late_ns += monotonic_ns() - deadline;
    }
    double wall = double(monotonic_ns() - start) / 1e9;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    printf("one timed sleep and wake-up: %.1f us of processor time, %.1f us late on average;"
           " one every %lld us takes %.1f%% of a core\n",
           cpu * 1e6 / double(count), double(late_ns) / 1e3 / double(count), (long long)(period_ns / 1000),
           100 * cpu / wall);
    return 0;
}
