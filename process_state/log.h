// The diagnostics log and the debugging switch behind the hidden `Debugging` property.
#pragma once

#include <stdint.h>

#include <atomic>

#include "compiler/compiler.h"

// vsnprintf-style: one call writes one line, cut at 4095 bytes. A null text for %s prints as
// "(null)". Only %s, %d, %u and %f (with flags, width and precision) are in use.
void LogMessageX(const char *format, ...) QVZ_PRINTF_FORMAT(1, 2);

extern std::atomic<bool> DebuggingEnabled;

inline bool DebuggingOn() { return DebuggingEnabled.load(std::memory_order_relaxed); }

int32_t getDebugging();
void setDebugging(int8_t value);
