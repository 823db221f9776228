// Chooses the Base64 kernel once, on first use: the best one this CPU and operating system
// can run. This file is built without instruction-set flags, so nothing here can execute an
// instruction the machine lacks; it only asks CPUID and XGETBV.
#include "codecs/base64_kernels.h"
#include "codecs/base64_simd_kernels.h"
#include "compiler/compiler.h"

namespace {

constexpr int kMaxKernels = 3;

struct KernelList {
  const Base64Kernel *kernels[kMaxKernels];
  int count;
};

#if defined(__x86_64__)

// Which state the operating system saves on a context switch, from XCR0; XGETBV may be used
// only once CPUID has reported OSXSAVE.
uint64_t SavedRegisterState() {
  uint32_t low = 0;
  uint32_t high = 0;
  QVZ_XGETBV0(low, high);
  return (static_cast<uint64_t>(high) << 32) | low;
}

// The feature bits asked for: leaf 1 in ECX, leaf 7 (subleaf 0) in EBX.
constexpr unsigned kLeaf1Ssse3 = 1u << 9;
constexpr unsigned kLeaf1OsXsave = 1u << 27;
constexpr unsigned kLeaf1Avx = 1u << 28;
constexpr unsigned kLeaf7Avx2 = 1u << 5;

bool CpuHasSsse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!QVZ_CPUID(1, 0, eax, ebx, ecx, edx)) return false;
  return (ecx & kLeaf1Ssse3) != 0;
}

// AVX2 needs the instructions (leaf 7), AVX and OSXSAVE (leaf 1), and an operating system
// that saves both the XMM (bit 1) and the YMM (bit 2) halves of the registers.
bool CpuAndSystemHaveAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!QVZ_CPUID(1, 0, eax, ebx, ecx, edx)) return false;
  if ((ecx & kLeaf1OsXsave) == 0 || (ecx & kLeaf1Avx) == 0) return false;
  constexpr uint64_t kXmmAndYmm = 0x6;
  if ((SavedRegisterState() & kXmmAndYmm) != kXmmAndYmm) return false;
  if (!QVZ_CPUID(7, 0, eax, ebx, ecx, edx)) return false;
  return (ebx & kLeaf7Avx2) != 0;
}

#endif

bool AlwaysRuns() { return true; }

// Every kernel built in, with what this machine needs to run it: the reference first, then
// each faster kernel, best last.
struct BuiltKernel {
  const Base64Kernel *kernel;
  bool (*runs)();
};

constexpr BuiltKernel kBuiltKernels[] = {
    {&kReferenceBase64Kernel, AlwaysRuns},
#if defined(__x86_64__)
    {&kSsse3Base64Kernel, CpuHasSsse3},
    {&kAvx2Base64Kernel, CpuAndSystemHaveAvx2},
#endif
#if defined(__aarch64__)
    {&kNeonBase64Kernel, AlwaysRuns},  // AdvSIMD is part of every aarch64 CPU
#endif
};
constexpr int kBuiltKernelCount = sizeof kBuiltKernels / sizeof kBuiltKernels[0];
static_assert(kBuiltKernelCount <= kMaxKernels);

KernelList RunnableKernels() {
  KernelList list{{}, 0};
  for (const BuiltKernel &built : kBuiltKernels) {
    if (built.runs()) list.kernels[list.count++] = built.kernel;
  }
  return list;
}

// Built on first use: a function-local static is safe whatever order the module's static
// initialisers run in, and thread-safe.
const KernelList &Kernels() {
  static const KernelList list = RunnableKernels();
  return list;
}

}  // namespace

const Base64Kernel &ActiveBase64Kernel() {
  static const Base64Kernel *const chosen = Kernels().kernels[Kernels().count - 1];
  return *chosen;
}

int Base64KernelCount() { return Kernels().count; }

const Base64Kernel &Base64KernelAt(int index) {
  if (index < 0 || index >= Kernels().count) return kReferenceBase64Kernel;
  return *Kernels().kernels[index];
}

int Base64BuiltKernelCount() { return kBuiltKernelCount; }

Base64BuiltKernel Base64BuiltKernelAt(int index) {
  if (index < 0 || index >= kBuiltKernelCount) return {&kReferenceBase64Kernel, true};
  return {kBuiltKernels[index].kernel, kBuiltKernels[index].runs()};
}
