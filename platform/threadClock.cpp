/*
 * Reads the calling thread's own CPU time: a cycle count on Windows, elsewhere the thread CPU-time
 * clock folded into nanoseconds.
 */
#include "platform/threadClock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace fluxgrain {

std::int64_t threadTicks() {
#if defined(_WIN32)
  ULONG64 cycles = 0;
  QueryThreadCycleTime(GetCurrentThread(), &cycles);
  return std::int64_t(cycles);
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
}

}  // namespace fluxgrain
