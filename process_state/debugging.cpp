// The debugging switch behind the hidden shared property `Debugging`. A script on one thread
// may set it while calls on others read it; relaxed order is enough for a switch that guards
// only log lines.
#include "process_state/log.h"

std::atomic<bool> DebuggingEnabled{false};

int32_t getDebugging() { return DebuggingOn() ? 1 : 0; }

// The host passes a one-byte Boolean; any non-zero byte means true.
void setDebugging(int8_t value) { DebuggingEnabled.store(value != 0, std::memory_order_relaxed); }
