// The debugging switch behind the hidden shared property `Debugging`.
#include "process_state/log.h"

bool DebuggingEnabled = false;

int32_t getDebugging() { return DebuggingEnabled ? 1 : 0; }

// The host passes a one-byte Boolean; any non-zero byte means true.
void setDebugging(int8_t value) { DebuggingEnabled = value != 0; }
