// One registration function per group of benchmarks, each in its own file.
#pragma once

namespace bench {

void RegisterBaselines();      // memcpy
void RegisterKernels();        // every kernel this machine runs
void RegisterPeers();          // the peers that were found at build time
void RegisterWholePath();      // calls through the simulated host
void RegisterInProcess();      // the plug-in functions called in process
void RegisterSmallCalls();     // small calls through a host whose entry points cost almost nothing
void RegisterThreadedCalls();  // small calls from many threads, an entry point missing or not

}  // namespace bench
