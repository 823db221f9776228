// The SSSE3 Base64 kernel: four groups per step. Only this file (and the AVX2 one) is built
// with instruction-set flags; the dispatch hands it out only when the CPU has SSSE3.
#include "codecs/base64_kernel_driver.h"
#include "codecs/base64_kernel_sse.h"
#include "codecs/base64_simd_kernels.h"

namespace {

struct Ssse3Ops {
  using EncodeConstants = SseEncodeConstants;
  static EncodeConstants MakeEncodeConstants() { return MakeSseEncodeConstants(); }
  static constexpr int64_t kBlockGroups = 4;
  static constexpr int64_t kEncodeLoad = 16;
  QVZ_KERNEL_INLINE static void EncodeBlock(const EncodeConstants &k, const unsigned char *in,
                                            unsigned char *out) {
    SseEncodeQuad(k, in, out);
  }
  QVZ_KERNEL_INLINE static void EncodeBlockAfter(const EncodeConstants &k, const unsigned char *in,
                                                 unsigned char *out) {
    SseEncodeQuad(k, in, out);
  }
  QVZ_KERNEL_INLINE static void EncodeQuad(const EncodeConstants &k, const unsigned char *in,
                                           unsigned char *out) {
    SseEncodeQuad(k, in, out);
  }

  using DecodeConstants = SseDecodeConstants;
  static DecodeConstants MakeDecodeConstants() { return MakeSseDecodeConstants(); }
  static constexpr int64_t kDecodeBlock = 16;
  static constexpr uint32_t kAllInAlphabet = kSseAllInAlphabet;
  static constexpr uint64_t kPairAllInAlphabet = 0xFFFFFFFF;
  QVZ_KERNEL_INLINE static uint32_t DecodeBlock(const DecodeConstants &k, const unsigned char *in,
                                                unsigned char *out, unsigned char *spill) {
    return SseDecodeBlock(k, in, out, spill);
  }
  QVZ_KERNEL_INLINE static uint64_t DecodePair(const DecodeConstants &k, const unsigned char *in,
                                               unsigned char *out, unsigned char *spill) {
    return SseDecodePair(k, in, out, spill);
  }
};

}  // namespace

const Base64Kernel kSsse3Base64Kernel = {"ssse3", EncodeSlice<Ssse3Ops>, DecodeUntil<Ssse3Ops>};
