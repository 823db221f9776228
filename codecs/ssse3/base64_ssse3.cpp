// The SSSE3 Base64 kernel: four groups per step. Only this file (and the AVX2 one) is built
// with instruction-set flags; the dispatch hands it out only when the CPU has SSSE3.
// A universal macOS build compiles this file for its arm64 slice too, where it is empty.
#if defined(__x86_64__)

#if !defined(__SSSE3__)
#error "base64_ssse3.cpp must be compiled with -mssse3"
#endif

#include "codecs/base64_kernel_driver.h"
#include "codecs/base64_simd_kernels.h"
#include "codecs/ssse3/base64_ssse3_steps.h"

const CodecKernel kSsse3CodecKernel = KernelOf<SseOps>("ssse3");

#endif  // __x86_64__
