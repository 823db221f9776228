// Windows sets XCR0 for the AVX-512 state before any thread runs.
#include "platform/cpu_state.h"

bool PlatformGrantsAvx512StateOnDemand() { return false; }
