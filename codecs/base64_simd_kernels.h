// The vector Base64 kernels: SSSE3, AVX2 and AVX-512 on x86-64, NEON on aarch64. Each lives in a
// file of its own that alone is compiled for its instruction set; callers reach them through the
// dispatch, which checks that the CPU and the operating system support them before it hands
// one out.
#pragma once

#include "codecs/base64_kernels.h"

#if defined(__x86_64__)
extern const CodecKernel kSsse3CodecKernel;
extern const CodecKernel kAvx2CodecKernel;
extern const CodecKernel kAvx512CodecKernel;
#endif
#if defined(__aarch64__)
extern const CodecKernel kNeonCodecKernel;
#endif
