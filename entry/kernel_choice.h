// The Base64 kernel the plug-in codes with, chosen once at load.
#pragma once

// The best kernel the machine runs, or the one QVZ_KERNEL names (for tests and benchmarks)
// when it runs here; a name that is unknown or cannot run here gets one log line.
void ChooseKernelAtLoad();
