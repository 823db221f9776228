// The Base64 kernel the plug-in codes with, chosen once at load.
#pragma once

#include "codecs/cpu_features.h"

// The probed features, with the opmask and ZMM register state added when the operating system
// turns that state on at a thread's first AVX-512 instruction: XCR0 shows it only afterwards.
// The processor's own feature bits stay as the probe found them.
CpuFeatures WithStateGrantedOnDemand(CpuFeatures probed, bool grantsAvx512State);

// What the kernel choice at load goes by: this machine's probe and its system's grant.
CpuFeatures KernelFeaturesAtLoad();

// The best kernel the machine runs, or the one QVZ_KERNEL names (for tests and benchmarks)
// when it runs here; a name that is unknown or cannot run here gets one log line.
void ChooseKernelAtLoad();
