// For the host targets that need nothing set up but the host: it is loaded before the first
// input, so that no run is charged with loading the module.
#include "fuzz/host_common.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  hfuzz::TheHost();
  return 0;
}
