// The monotonic clock on Windows: QueryPerformanceCounter counts at the fixed frequency that
// QueryPerformanceFrequency reports, in counts per second.
#include "platform/clock.h"

#include <windows.h>

uint64_t PlatformClockNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

double PlatformClockNanosecondsPerUnit() {
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 1.0;
  return 1e9 / static_cast<double>(frequency.QuadPart);
}
