// What every vector kernel shares whatever its instruction set: the inlining of its steps, a
// move of sixteen bytes as one vector load or store, and keeping a constant in its register.
// Only files compiled for an instruction set include this header.
#pragma once

#include <stdint.h>

#include "compiler/compiler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#else
#error "the vector kernels need SSE2 or AdvSIMD"
#endif

// The vector steps are inlined into the driver's loops, where the constants they take are
// built once per call.
#define QVZ_KERNEL_INLINE inline QVZ_ALWAYS_INLINE

namespace {

// Hides a constant's value from the optimizer: without it, the compiler rebuilds broadcast
// constants from immediates inside the loops (two to three instructions each, for every line
// of wrapped text) rather than keeping them in registers.
template <class Vector>
QVZ_KERNEL_INLINE void KeepInRegister(Vector *v) {
  QVZ_KEEP_IN_VECTOR_REGISTER(*v);
}

#if defined(__SSE2__)
using Bytes16 = __m128i;
QVZ_KERNEL_INLINE Bytes16 LoadBytes16(const void *p) {
  return _mm_loadu_si128(static_cast<const __m128i *>(p));
}
QVZ_KERNEL_INLINE void StoreBytes16(void *p, Bytes16 v) {
  _mm_storeu_si128(static_cast<__m128i *>(p), v);
}
#else
using Bytes16 = uint8x16_t;
QVZ_KERNEL_INLINE Bytes16 LoadBytes16(const void *p) {
  return vld1q_u8(static_cast<const uint8_t *>(p));
}
QVZ_KERNEL_INLINE void StoreBytes16(void *p, Bytes16 v) { vst1q_u8(static_cast<uint8_t *>(p), v); }
#endif

}  // namespace
