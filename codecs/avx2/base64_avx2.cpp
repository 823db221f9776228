// The AVX2 Base64 kernel: eight groups per step, four-group steps for the short ends of lines
// and the 128-bit decoding tables of the SSSE3 kernel. Only this file (and the SSSE3 one) is built
// with instruction-set flags; the dispatch hands it out only when the CPU has AVX2 and the
// operating system saves the YMM registers.
#if !defined(__AVX2__)
#error "base64_avx2.cpp must be compiled with -mavx2"
#endif

#include <immintrin.h>

#include "codecs/base64_kernel_driver.h"
#include "codecs/base64_kernel_sse.h"
#include "codecs/base64_simd_kernels.h"

namespace {

// The same 16-byte table in both 128-bit lanes, since byte shuffles stay within a lane.
QVZ_KERNEL_INLINE __m256i BothLanes(__m128i table) { return _mm256_broadcastsi128_si256(table); }

// The tables of SseEncodeConstants in both lanes, and the spread of a block loaded from four
// bytes before its input.
struct Avx2EncodeConstants {
  __m256i spread, s0s2, s1s3, s0s2Shift, s1s3Shift, saturate, lastUpper, offsets;
  __m256i spreadAfter;
};

// The tables of SseDecodeConstants in both lanes, and the permute that puts the twelve bytes
// of each lane together at the bottom.
struct Avx2DecodeConstants {
  __m256i nibble, lowClasses, highClasses, slash, valueOffsets, pairWeights, groupWeights, pack;
  __m256i joinLanes;
};

constexpr uint32_t kAvx2AllInAlphabet = 0xFFFFFFFF;

// The 32 characters at in[0..32): their classes (a byte is 0 exactly for a character of the
// alphabet) and their 24 bytes at the bottom, right for the groups before the first foreign
// character.
struct Avx2Decoded {
  __m256i foreign;
  __m256i bytes;
};

// The 256-bit steps, as the kernel driver takes them (Base64VectorOps).
struct Avx2Ops {
  // ---- Encoding

  using EncodeConstants = Avx2EncodeConstants;
  static constexpr int64_t kBlockGroups = 8;
  static constexpr int64_t kEncodeLoad = 28;

  QVZ_KERNEL_INLINE static Avx2EncodeConstants MakeEncodeConstants() {
    const SseEncodeConstants sse = SseOps::MakeEncodeConstants();
    Avx2EncodeConstants k{
        BothLanes(sse.spread),
        BothLanes(sse.s0s2),
        BothLanes(sse.s1s3),
        BothLanes(sse.s0s2Shift),
        BothLanes(sse.s1s3Shift),
        BothLanes(sse.saturate),
        BothLanes(sse.lastUpper),
        BothLanes(sse.offsets),
        _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14, 1, 0, 2, 1, 4, 3,
                         5, 4, 7, 6, 8, 7, 10, 9, 11, 10),
    };
    KeepInRegister(&k.spreadAfter);
    return k;
  }

  // The characters of the four groups in each 128-bit lane: lane bytes 0 to 11 hold them.
  // The steps of SseOps::EncodeQuad, 256 bits wide.
  QVZ_KERNEL_INLINE static __m256i CharactersOfSpread(const Avx2EncodeConstants &k,
                                                      __m256i spread) {
    const __m256i values =
        _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(spread, k.s0s2), k.s0s2Shift),
                        _mm256_mullo_epi16(_mm256_and_si256(spread, k.s1s3), k.s1s3Shift));
    const __m256i index = _mm256_sub_epi8(_mm256_subs_epu8(values, k.saturate),
                                          _mm256_cmpgt_epi8(values, k.lastUpper));
    return _mm256_add_epi8(values, _mm256_shuffle_epi8(k.offsets, index));
  }
  QVZ_KERNEL_INLINE static __m256i Characters(const Avx2EncodeConstants &k, __m256i bytes) {
    return CharactersOfSpread(k, _mm256_shuffle_epi8(bytes, k.spread));
  }

  // Encodes the eight groups at in[0..24) into out[0..32). The upper lane takes the groups at
  // in[12..24), loaded as in[12..28): the block reads in[0..28) and writes out[0..32).
  QVZ_KERNEL_INLINE static void EncodeBlock(const Avx2EncodeConstants &k, const unsigned char *in,
                                            unsigned char *out) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 12));
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), Characters(k, bytes));
  }

  // Encodes the eight groups at in[0..24) into out[0..32) from one load of in[-4..28): the
  // lower lane takes its groups from lane bytes 4 to 15.
  QVZ_KERNEL_INLINE static void EncodeBlockAfter(const Avx2EncodeConstants &k,
                                                 const unsigned char *in, unsigned char *out) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in - 4));
    const __m256i spread = _mm256_shuffle_epi8(bytes, k.spreadAfter);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), CharactersOfSpread(k, spread));
  }

  // Four groups, with the footprint of SseOps::EncodeQuad (reads in[0..16), writes out[0..16)) but
  // the 256-bit constants of the block, so that the short ends of lines need no others.
  QVZ_KERNEL_INLINE static void EncodeQuad(const Avx2EncodeConstants &k, const unsigned char *in,
                                           unsigned char *out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m256i text = Characters(k, _mm256_castsi128_si256(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(text));
  }

  // ---- Decoding

  using DecodeConstants = Avx2DecodeConstants;
  static constexpr int64_t kDecodeBlock = 32;
  static constexpr uint32_t kAllInAlphabet = kAvx2AllInAlphabet;
  static constexpr uint64_t kPairAllInAlphabet = ~uint64_t{0};

  QVZ_KERNEL_INLINE static Avx2DecodeConstants MakeDecodeConstants() {
    const SseDecodeConstants sse = SseOps::MakeDecodeConstants();
    Avx2DecodeConstants k{
        BothLanes(sse.nibble),
        BothLanes(sse.lowClasses),
        BothLanes(sse.highClasses),
        BothLanes(sse.slash),
        BothLanes(sse.valueOffsets),
        BothLanes(sse.pairWeights),
        BothLanes(sse.groupWeights),
        BothLanes(sse.pack),
        _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7),
    };
    KeepInRegister(&k.joinLanes);
    return k;
  }

  // The 32 characters at in[0..32) decoded, see Avx2Decoded.
  QVZ_KERNEL_INLINE static Avx2Decoded DecodeText(const Avx2DecodeConstants &k,
                                                  const unsigned char *in) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), k.nibble);
    const __m256i low = _mm256_and_si256(text, k.nibble);
    const __m256i foreign = _mm256_and_si256(_mm256_shuffle_epi8(k.lowClasses, low),
                                             _mm256_shuffle_epi8(k.highClasses, high));
    const __m256i slash = _mm256_cmpeq_epi8(text, k.slash);
    const __m256i offsets = _mm256_shuffle_epi8(k.valueOffsets, _mm256_add_epi8(high, slash));
    const __m256i values = _mm256_add_epi8(text, offsets);
    const __m256i pairs = _mm256_maddubs_epi16(values, k.pairWeights);
    const __m256i groups = _mm256_madd_epi16(pairs, k.groupWeights);
    const __m256i lanes = _mm256_shuffle_epi8(groups, k.pack);
    return {foreign, _mm256_permutevar8x32_epi32(lanes, k.joinLanes)};
  }

  // Bit i set when in[i] is in the alphabet.
  QVZ_KERNEL_INLINE static uint32_t InAlphabet(__m256i foreign) {
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(foreign, _mm256_setzero_si256())));
  }

  // Writes the 24 bytes of a block to out[0..24) exactly.
  QVZ_KERNEL_INLINE static void StoreTwentyFour(__m256i bytes, unsigned char *out) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }

  // Decodes the 32 characters at in[0..32); the contract of SseOps::DecodeBlock, with 24 bytes
  // written to out[0..24) exactly, or to spill[0..32).
  QVZ_KERNEL_INLINE static uint32_t DecodeBlock(const Avx2DecodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                unsigned char *spill) {
    const Avx2Decoded block = DecodeText(k, in);
    const uint32_t inAlphabet = InAlphabet(block.foreign);
    if (inAlphabet != kAvx2AllInAlphabet) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(spill), block.bytes);
      return inAlphabet;
    }
    StoreTwentyFour(block.bytes, out);
    return inAlphabet;
  }

  // The 64 characters at in[0..64); the contract of SseOps::DecodePair: 48 bytes to out[0..48)
  // exactly, or the first block's to spill[0..32). One test covers both blocks; the masks are
  // made only when it fails.
  QVZ_KERNEL_INLINE static uint64_t DecodePair(const Avx2DecodeConstants &k,
                                               const unsigned char *in, unsigned char *out,
                                               unsigned char *spill) {
    const Avx2Decoded first = DecodeText(k, in);
    const Avx2Decoded second = DecodeText(k, in + 32);
    const uint64_t mask =
        InAlphabet(first.foreign) | (static_cast<uint64_t>(InAlphabet(second.foreign)) << 32);
    if (mask != ~uint64_t{0}) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(spill), first.bytes);
      return mask;
    }
    // The first store's eight extra bytes fall where the second block's go.
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), first.bytes);
    StoreTwentyFour(second.bytes, out + 24);
    return ~uint64_t{0};
  }
};

}  // namespace

const Base64Kernel kAvx2Base64Kernel = {"avx2", EncodeSlice<Avx2Ops>, DecodeUntil<Avx2Ops>};
