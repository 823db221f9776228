// Process-wide state, written while the host loads the plug-in and read afterwards.
#include "process_state/globals.h"

REALResolver gResolver = nullptr;
double rbversion_rbversion = 0.0;
int32_t CurrentREALControlVersion = kCurrentREALControlVersion;
