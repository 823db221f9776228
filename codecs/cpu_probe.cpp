// Built without instruction-set flags, so that nothing here can execute an instruction the
// machine lacks: it only asks CPUID and, once CPUID has reported OSXSAVE, XGETBV.
#include "codecs/cpu_features.h"
#include "compiler/compiler.h"

namespace {

#if defined(__x86_64__)

// The feature bits asked for: leaf 1 in ECX, leaf 7 (subleaf 0) in EBX and ECX.
constexpr unsigned kLeaf1Ssse3 = 1u << 9;
constexpr unsigned kLeaf1OsXsave = 1u << 27;
constexpr unsigned kLeaf1Avx = 1u << 28;
constexpr unsigned kLeaf7Avx2 = 1u << 5;
constexpr unsigned kLeaf7Avx512F = 1u << 16;
constexpr unsigned kLeaf7Avx512Bw = 1u << 30;
constexpr unsigned kLeaf7Avx512Vl = 1u << 31;
constexpr unsigned kLeaf7EcxAvx512Vbmi = 1u << 1;
constexpr unsigned kLeaf7EcxAvx512Vbmi2 = 1u << 6;

// XCR0: which parts of the register file the operating system saves.
constexpr uint64_t kXcr0Xmm = 1u << 1;
constexpr uint64_t kXcr0Ymm = 1u << 2;
constexpr uint64_t kXcr0Opmask = 1u << 5;
constexpr uint64_t kXcr0ZmmHi256 = 1u << 6;
constexpr uint64_t kXcr0Hi16Zmm = 1u << 7;

CpuFeatures Bit(bool present, CpuFeatures feature) { return present ? feature : 0; }

// macOS sets the AVX-512 bits of XCR0 only once a thread has used AVX-512, so they say nothing
// about the process, and its kernels have been known to lose the opmask registers: there the
// probe counts the AVX-512 state as not saved. The load adds it where the system says it turns
// the state on at first use and keeps the opmask registers.
#if defined(__APPLE__)
constexpr bool kTrustAvx512State = false;
#else
constexpr bool kTrustAvx512State = true;
#endif

CpuFeatures SavedStateFeatures() {
  uint32_t low = 0;
  uint32_t high = 0;
  QVZ_XGETBV0(low, high);
  const uint64_t xcr0 = (static_cast<uint64_t>(high) << 32) | low;
  const CpuFeatures vectors = Bit(xcr0 & kXcr0Xmm, kOsXmmState) | Bit(xcr0 & kXcr0Ymm, kOsYmmState);
  if (!kTrustAvx512State) return vectors;
  return vectors | Bit(xcr0 & kXcr0Opmask, kOsOpmaskState) |
         Bit(xcr0 & kXcr0ZmmHi256, kOsZmmHi256State) | Bit(xcr0 & kXcr0Hi16Zmm, kOsHi16ZmmState);
}

CpuFeatures X86Features() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!QVZ_CPUID(1, 0, eax, ebx, ecx, edx)) return 0;
  CpuFeatures features = Bit(ecx & kLeaf1Ssse3, kCpuSsse3) | Bit(ecx & kLeaf1Avx, kCpuAvx);
  if (ecx & kLeaf1OsXsave) features |= SavedStateFeatures();
  if (!QVZ_CPUID(7, 0, eax, ebx, ecx, edx)) return features;
  return features | Bit(ebx & kLeaf7Avx2, kCpuAvx2) | Bit(ebx & kLeaf7Avx512F, kCpuAvx512F) |
         Bit(ebx & kLeaf7Avx512Bw, kCpuAvx512Bw) | Bit(ebx & kLeaf7Avx512Vl, kCpuAvx512Vl) |
         Bit(ecx & kLeaf7EcxAvx512Vbmi, kCpuAvx512Vbmi) |
         Bit(ecx & kLeaf7EcxAvx512Vbmi2, kCpuAvx512Vbmi2);
}

#endif

}  // namespace

CpuFeatures ProbeCpuFeatures() {
#if defined(__x86_64__)
  return X86Features();
#elif defined(__aarch64__)
  return kCpuAdvSimd;
#else
  return 0;
#endif
}
