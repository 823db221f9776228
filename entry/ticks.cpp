// Ticks from the monotonic clock. The clock's time base is read once, on first use.
#include "entry/ticks.h"

#include <math.h>

#include "platform/clock.h"

namespace {
bool gottimebase = false;
double clockTicksToNanosecons = 1.0;

constexpr double kNanosecondsPerMillisecond = 1000000.0;
constexpr double kMillisecondsPerTick = 16.666666666666668;
constexpr double kTwoTo32 = 4294967296.0;
}  // namespace

uint32_t Ticks() {
  const uint64_t units = PlatformClockNow();
  if (!gottimebase) {
    clockTicksToNanosecons = PlatformClockNanosecondsPerUnit();
    gottimebase = true;
  }
  const double ticks = static_cast<double>(units) * clockTicksToNanosecons /
                       kNanosecondsPerMillisecond / kMillisecondsPerTick;
  if (!isfinite(ticks) || ticks < 0) return 0;
  // Keeping the low 32 bits through fmod stays defined for counts beyond 2^64.
  return static_cast<uint32_t>(fmod(trunc(ticks), kTwoTo32));
}
