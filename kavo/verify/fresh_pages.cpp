// Fresh pages asked for in one call: a page first touched costs a fault of
// its own, several times what the same page costs among many given at once.
#include "kavo/verify/fresh_pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int populate_write = MADV_POPULATE_WRITE;
#else
constexpr int populate_write = 23; // the kernel's number, where the headers are older than it
#endif

constexpr size_t fewest_pages = 4; // fewer are left to come as they are touched

} // namespace

void prepare_pages(const void* begin, size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    if (end <= first || end - first < fewest_pages * page)
        return;
    // A kernel without the request refuses it, and the pages come as before.
    madvise(reinterpret_cast<void*>(first), end - first, populate_write);
}
