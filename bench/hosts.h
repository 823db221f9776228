// The simulated hosts of the benchmarks, made once: one that loads a copy of the plug-in, and
// one that serves the plug-in code linked into this binary.
#pragma once

#include "simhost/simhost.h"

namespace bench {

// Loads a private copy of the plug-in; keeps no record of entry calls.
simhost::Host &LoadedHost();

// Serves the in-process plug-in code, whose globals it sets as a loaded host of version
// 2020.02 leaves them. It is made after the loaded host, so that calls outside a call frame
// of the loaded host reach it.
simhost::Host &InProcessHost();

}  // namespace bench
