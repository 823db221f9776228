// The monotonic clock on POSIX systems, counted in nanoseconds.
#include "platform/clock.h"

#include <time.h>

uint64_t PlatformClockNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

double PlatformClockNanosecondsPerUnit() { return 1.0; }
