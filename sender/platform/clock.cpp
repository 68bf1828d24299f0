// The BIOS time-of-day count: ticks since local midnight at 1193182/65536 Hz.
#include <time.h>

#include "sender/platform/platform_testing.h"

namespace {

// The BIOS count runs at 1193182/65536 Hz and restarts after 0x1800B0 ticks.
// At that rate a day would hold 1573042.7 ticks, so the count is scaled by
// 1.7 ppm to hold exactly ticks_per_day: a wait over midnight then lasts its
// full time and no longer, and the rate stays well within a quartz's tolerance.
constexpr int64_t microseconds_per_day = 86400000000;
constexpr int64_t microseconds_per_second = 1000000;
// Nap at each reading: timed waits poll the clock in a tight loop, and a tick
// is 55 ms, so a tenth of a millisecond keeps them from taking a whole processor.
constexpr long clock_read_pause_ns = 100000;

// Microseconds since midnight by the host's local time.
int64_t host_midnight_clock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    int64_t since_midnight = int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
    return since_midnight * microseconds_per_second + now.tv_nsec / 1000;
}

MidnightClock midnight_clock = host_midnight_clock;

} // namespace

uint32_t read_ticks()
{
    timespec pause{0, clock_read_pause_ns};
    nanosleep(&pause, nullptr);
    service_interrupts();
    int64_t microseconds = midnight_clock();
    if (microseconds < 0)
        microseconds = 0;
    int64_t ticks = microseconds * int64_t(ticks_per_day) / microseconds_per_day;
    // A leap second stays on the last tick of the day.
    if (ticks >= int64_t(ticks_per_day))
        ticks = ticks_per_day - 1;
    return uint32_t(ticks);
}

void set_midnight_clock(MidnightClock clock)
{
    midnight_clock = clock != nullptr ? clock : host_midnight_clock;
}
