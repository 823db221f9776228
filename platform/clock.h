// The platform's monotonic clock.
#pragma once

#include <stdint.h>

uint64_t PlatformClockNow();               // clock units
double PlatformClockNanosecondsPerUnit();  // the clock's time base
