// The monotonic clock on macOS: mach_absolute_time counts units of the time base that
// mach_timebase_info reports as a fraction of nanoseconds.
#include "platform/clock.h"

extern "C" {
struct mach_timebase_info {
  uint32_t numer;
  uint32_t denom;
};
uint64_t mach_absolute_time(void);
int mach_timebase_info(struct mach_timebase_info *info);
}

uint64_t PlatformClockNow() { return mach_absolute_time(); }

double PlatformClockNanosecondsPerUnit() {
  struct mach_timebase_info base = {1, 1};
  if (mach_timebase_info(&base) != 0 || base.denom == 0) return 1.0;
  return static_cast<double>(base.numer) / static_cast<double>(base.denom);
}
