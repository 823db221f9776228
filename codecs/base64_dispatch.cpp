// Which kernel codes: a pure choice from the machine's features and an optional name, and the
// one kernel every caller uses, set once at load. This file is built without instruction-set
// flags; a kernel is handed out only when the machine has everything it needs.
#include <string.h>

#include <atomic>

#include "codecs/base64_kernels.h"
#include "codecs/base64_simd_kernels.h"

namespace {

#if defined(__x86_64__)
constexpr CpuFeatures kSsse3Needs = kCpuSsse3;
// AVX2 also needs the operating system to save both halves of the YMM registers.
constexpr CpuFeatures kAvx2Needs = kCpuAvx | kCpuAvx2 | kOsXmmState | kOsYmmState;
// AVX-512 needs the opmask registers and both the upper halves and the upper sixteen of the
// ZMM registers saved as well.
constexpr CpuFeatures kAvx512Needs = kAvx2Needs | kCpuAvx512F | kCpuAvx512Bw | kCpuAvx512Vl |
                                     kCpuAvx512Vbmi | kOsOpmaskState | kOsZmmHi256State |
                                     kOsHi16ZmmState;
#endif

struct BuiltKernel {
  const CodecKernel *kernel;
  CpuFeatures needs;
};

// Every kernel built in, the reference first, then each faster kernel, best last.
constexpr BuiltKernel kBuiltKernels[] = {
    {&kReferenceCodecKernel, 0},
#if defined(__x86_64__)
    {&kSsse3CodecKernel, kSsse3Needs},   {&kAvx2CodecKernel, kAvx2Needs},
    {&kAvx512CodecKernel, kAvx512Needs},
#endif
#if defined(__aarch64__)
    {&kNeonCodecKernel, kCpuAdvSimd},
#endif
};
constexpr int kBuiltKernelCount = sizeof kBuiltKernels / sizeof kBuiltKernels[0];

bool Runs(const BuiltKernel &built, CpuFeatures features) { return (built.needs & ~features) == 0; }

const CodecKernel &BestFor(CpuFeatures features) {
  for (int i = kBuiltKernelCount - 1; i > 0; --i) {
    if (Runs(kBuiltKernels[i], features)) return *kBuiltKernels[i].kernel;
  }
  return kReferenceCodecKernel;
}

const BuiltKernel *Named(const char *name) {
  for (const BuiltKernel &built : kBuiltKernels) {
    if (strcmp(built.kernel->name, name) == 0) return &built;
  }
  return nullptr;
}

// Asked once: the answer does not change while the process runs.
CpuFeatures MachineFeatures() {
  static const CpuFeatures features = ProbeCpuFeatures();
  return features;
}

// Null until the load sets it or a caller asks first, then the best kernel the machine runs.
std::atomic<const CodecKernel *> gActiveKernel{nullptr};

}  // namespace

CodecKernelChoice ChooseCodecKernel(CpuFeatures features, const char *forcedName) {
  if (forcedName == nullptr || *forcedName == '\0')
    return {&BestFor(features), CodecKernelRequest::kBest};
  const BuiltKernel *named = Named(forcedName);
  if (named == nullptr) return {&BestFor(features), CodecKernelRequest::kUnknownName};
  if (!Runs(*named, features)) return {&BestFor(features), CodecKernelRequest::kCannotRunHere};
  return {named->kernel, CodecKernelRequest::kForced};
}

void UseCodecKernel(const CodecKernel &kernel) {
  gActiveKernel.store(&kernel, std::memory_order_release);
}

const CodecKernel &ActiveCodecKernel() {
  const CodecKernel *active = gActiveKernel.load(std::memory_order_acquire);
  if (active == nullptr) {
    active = &BestFor(MachineFeatures());
    const CodecKernel *expected = nullptr;
    if (!gActiveKernel.compare_exchange_strong(expected, active)) active = expected;
  }
  return *active;
}

int CodecKernelCount() {
  int count = 0;
  for (const BuiltKernel &built : kBuiltKernels) count += Runs(built, MachineFeatures()) ? 1 : 0;
  return count;
}

const CodecKernel &CodecKernelAt(int index) {
  for (const BuiltKernel &built : kBuiltKernels) {
    if (Runs(built, MachineFeatures()) && index-- == 0) return *built.kernel;
  }
  return kReferenceCodecKernel;
}

int CodecBuiltKernelCount() { return kBuiltKernelCount; }

CodecBuiltKernel CodecBuiltKernelAt(int index) {
  if (index < 0 || index >= kBuiltKernelCount) return {&kReferenceCodecKernel, true};
  return {kBuiltKernels[index].kernel, Runs(kBuiltKernels[index], MachineFeatures())};
}
