// Chooses the Base64 kernel once, on first use.
#include "codecs/base64_kernels.h"

namespace {

const Base64Kernel *const kKernels[] = {&kReferenceBase64Kernel};

}  // namespace

const Base64Kernel &ActiveBase64Kernel() {
  static const Base64Kernel *const chosen = kKernels[Base64KernelCount() - 1];
  return *chosen;
}

int Base64KernelCount() { return static_cast<int>(sizeof kKernels / sizeof kKernels[0]); }

const Base64Kernel &Base64KernelAt(int index) { return *kKernels[index]; }
