// Tick counts (sixtieths of a second) from the platform's monotonic clock.
#pragma once

#include <stdint.h>

// The clock converted to ticks, truncated, low 32 bits kept.
uint32_t Ticks();
