// The dispatch hands every caller the best kernel that the machine runs, chosen once.
#include <gtest/gtest.h>

#include <string>

#include "codecs/base64_kernels.h"

namespace {

TEST(KernelDispatch, ActiveKernelIsTheBestThatRuns) {
  const Base64Kernel &active = ActiveBase64Kernel();
  EXPECT_EQ(&active, &Base64KernelAt(Base64KernelCount() - 1));
  EXPECT_EQ(&active, &ActiveBase64Kernel());
#if defined(__aarch64__)
  EXPECT_EQ(std::string(active.name), "neon") << "AdvSIMD is part of every aarch64 CPU";
#endif
}

}  // namespace
