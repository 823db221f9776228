// A run of the tests with QVZ_KERNEL set codes through that kernel in every plug-in it loads.
// On a machine that cannot run the kernel the plug-in falls back to the best one, so such a run
// would only repeat the default one: every test is skipped instead, naming the kernel.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "codecs/base64_kernels.h"

namespace {

class ForcedKernelRun : public testing::Environment {
 public:
  void SetUp() override {
    const char *name = getenv("QVZ_KERNEL");
    if (name == nullptr || *name == '\0') return;
    const CodecKernelChoice choice = ChooseCodecKernel(ProbeCpuFeatures(), name);
    if (choice.request != CodecKernelRequest::kCannotRunHere) return;
    printf("QVZ_KERNEL=%s: this CPU cannot run the %s kernel: nothing ran\n", name, name);
    GTEST_SKIP();
  }
};

[[maybe_unused]] testing::Environment *const kForcedKernelRun =
    testing::AddGlobalTestEnvironment(new ForcedKernelRun);

}  // namespace
