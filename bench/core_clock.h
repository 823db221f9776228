// The core's clock rate, measured: no cycle counter is readable in this virtual machine, and
// the time-stamp counter ticks at its own fixed rate.
#pragma once

namespace bench {

// Cycles per second of the core this runs on, from the time a chain of dependent additions
// takes (one cycle each); 0 on a processor it has no chain for.
double MeasureCoreClockHz();

}  // namespace bench
