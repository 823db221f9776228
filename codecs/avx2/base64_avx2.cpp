// The AVX2 Base64 kernel: eight groups per step, four-group steps for the short ends of lines
// and the 128-bit decoding tables of the SSSE3 kernel. Only this file (and the SSSE3 one) is built
// with instruction-set flags; the dispatch hands it out only when the CPU has AVX2 and the
// operating system saves the YMM registers.
// A universal macOS build compiles this file for its arm64 slice too, where it is empty.
#if defined(__x86_64__)

#if !defined(__AVX2__)
#error "base64_avx2.cpp must be compiled with -mavx2"
#endif

#include <immintrin.h>

#include "codecs/base64_kernel_driver.h"
#include "codecs/base64_simd_kernels.h"
#include "codecs/ssse3/base64_ssse3_steps.h"

namespace {

// The same 16-byte table in both 128-bit lanes, since byte shuffles stay within a lane.
QVZ_KERNEL_INLINE __m256i BothLanes(__m128i table) { return _mm256_broadcastsi128_si256(table); }

// The tables of SseEncodeConstants in both lanes, and the spread of a block loaded from four
// bytes before its input.
struct Avx2EncodeConstants {
  __m256i spread, s0s2, s1s3, s0s2Shift, s1s3Shift, saturate, lastUpper, offsets;
  __m256i spreadAfter;
};

// The tables of the lookups in both lanes: the hashed one of the standard alphabet
// (HashedDecodeTables), or the nibble one of SseDecodeConstants for the URL-safe alphabet; the
// packing, and the permute that puts the twelve bytes of each lane together at the bottom.
struct Avx2DecodeConstants {
  __m256i deltaAsso, deltaValues, checkAsso, checkValues;
  __m256i nibble, lowClasses, highClasses, steps, offsets;
  __m256i pairWeights, groupWeights, pack;
  __m256i joinLanes;
  bool slashStep;
};

// The tables of SseUuConstants in both lanes, and the permute of the decoder.
struct Avx2UuConstants {
  __m256i space, sixBits, cr, lf, pairWeights, groupWeights, pack, joinLanes;
};

constexpr uint32_t kAvx2AllInAlphabet = 0xFFFFFFFF;

// The 32 characters of a block translated: each one's 6-bit value (right where it is in the
// alphabet) and its mark, which says whether it is not: the top bit of the hashed lookup's
// check, or any bit of the nibble lookup's classes.
struct Avx2Translated {
  __m256i values;
  __m256i foreign;
};

// The 256-bit steps, as the kernel driver takes them (Base64VectorOps). The decoding steps of
// the standard alphabet take the hashed lookup (kHashed), those of the URL-safe one the nibble
// lookup: a choice made when the kernel is built, so that no loop tests it.
template <bool kHashed>
struct Avx2OpsOf {
  // ---- Encoding

  using EncodeConstants = Avx2EncodeConstants;
  static constexpr int64_t kBlockGroups = 8;
  static constexpr int64_t kEncodeLoad = 28;

  QVZ_KERNEL_INLINE static Avx2EncodeConstants MakeEncodeConstants(TextAlphabet alphabet) {
    const SseEncodeConstants sse = SseOps::MakeEncodeConstants(alphabet);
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

  // The four-group ends of two lines, one in each lane: reads first[0..16) and second[0..16).
  using TailPair = __m256i;
  QVZ_KERNEL_INLINE static __m256i EncodeTailPair(const Avx2EncodeConstants &k,
                                                  const unsigned char *first,
                                                  const unsigned char *second) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(second));
    return Characters(k, _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
  }
  QVZ_KERNEL_INLINE static void StoreFirstTail(unsigned char *out, __m256i tails) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(tails));
  }
  QVZ_KERNEL_INLINE static void StoreSecondTail(unsigned char *out, __m256i tails) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(tails, 1));
  }

  // ---- Decoding

  using DecodeConstants = Avx2DecodeConstants;
  static constexpr int64_t kDecodeBlock = 32;
  static constexpr uint32_t kAllInAlphabet = kAvx2AllInAlphabet;

  // The bytes the decoding steps store, or'ed together, as SseOps::HighBits; the eight bytes
  // past a block's twenty-four are 0.
  using HighBits = __m256i;
  QVZ_KERNEL_INLINE static __m256i NoHighBits() { return _mm256_setzero_si256(); }
  // Kept in a register: spilled, it would make every round of a loop wait on a store and a load.
  QVZ_KERNEL_INLINE static void AddSeen(__m256i *seen, __m256i bytes) {
    *seen = _mm256_or_si256(*seen, bytes);
    KeepInRegister(seen);
  }
  QVZ_KERNEL_INLINE static bool AnyHighBit(__m256i seen) { return _mm256_movemask_epi8(seen) != 0; }

  QVZ_KERNEL_INLINE static Avx2DecodeConstants MakeDecodeConstants(TextAlphabet alphabet) {
    const SseDecodeConstants sse = SseOps::MakeDecodeConstants(alphabet);
    const HashedDecodeTables &hashed = kHashedDecodeTables;
    const auto table = [](const void *bytes) {
      return BothLanes(_mm_loadu_si128(static_cast<const __m128i *>(bytes)));
    };
    Avx2DecodeConstants k{
        table(hashed.deltaAsso),
        table(hashed.deltaValues),
        table(hashed.checkAsso),
        table(hashed.checkValues),
        BothLanes(sse.nibble),
        BothLanes(sse.lowClasses),
        BothLanes(sse.highClasses),
        BothLanes(sse.steps),
        BothLanes(sse.offsets),
        BothLanes(sse.pairWeights),
        BothLanes(sse.groupWeights),
        BothLanes(sse.pack),
        _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7),
        sse.slashStep,
    };
    KeepInRegister(&k.joinLanes);
    return k;
  }

  // Four 6-bit values a group, in order, to the 24 bytes of the eight groups at the bottom.
  QVZ_KERNEL_INLINE static __m256i PackGroups(__m256i values, __m256i pairWeights,
                                              __m256i groupWeights, __m256i pack,
                                              __m256i joinLanes) {
    const __m256i pairs = _mm256_maddubs_epi16(values, pairWeights);
    const __m256i groups = _mm256_madd_epi16(pairs, groupWeights);
    const __m256i lanes = _mm256_shuffle_epi8(groups, pack);
    return _mm256_permutevar8x32_epi32(lanes, joinLanes);
  }

  // ---- The primitives of the driver's compositions over blocks (see driver/steps.h)

  // 32 characters in a register.
  using Text = __m256i;
  QVZ_KERNEL_INLINE static __m256i LoadText(const unsigned char *in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
  }
  // first[0..f) and second[f..32), 0 <= f <= 32, from whole loads of both.
  QVZ_KERNEL_INLINE static __m256i JoinText(const unsigned char *first, const unsigned char *second,
                                            int64_t f) {
    const __m256i select =
        _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kJoinSelect + 32 - f));
    return _mm256_blendv_epi8(LoadText(first), LoadText(second), select);
  }

  // The 32 characters of `text`, translated. The hashed lookup takes nine operations, and the
  // check's top bits of several blocks are read by one vpmovmskb; the nibble lookup takes
  // eleven, as the SSSE3 steps do it.
  using Translated = Avx2Translated;
  QVZ_KERNEL_INLINE static Avx2Translated Translate(const Avx2DecodeConstants &k, __m256i text) {
    if constexpr (kHashed) {
      const __m256i shifted = _mm256_srli_epi32(text, 3);
      const __m256i deltaHash = _mm256_avg_epu8(_mm256_shuffle_epi8(k.deltaAsso, text), shifted);
      const __m256i checkHash = _mm256_avg_epu8(_mm256_shuffle_epi8(k.checkAsso, text), shifted);
      return {_mm256_adds_epi8(_mm256_shuffle_epi8(k.deltaValues, deltaHash), text),
              _mm256_adds_epi8(_mm256_shuffle_epi8(k.checkValues, checkHash), text)};
    }
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), k.nibble);
    const __m256i low = _mm256_and_si256(text, k.nibble);
    const __m256i foreign = _mm256_and_si256(_mm256_shuffle_epi8(k.lowClasses, low),
                                             _mm256_shuffle_epi8(k.highClasses, high));
    const __m256i step =
        k.slashStep ? _mm256_cmpeq_epi8(text, k.steps) : _mm256_shuffle_epi8(k.steps, low);
    const __m256i index = _mm256_add_epi8(high, step);
    return {_mm256_add_epi8(text, _mm256_shuffle_epi8(k.offsets, index)), foreign};
  }

  // The marks of the foreign characters of one block or several or'ed together.
  using Foreign = __m256i;
  QVZ_KERNEL_INLINE static __m256i ForeignOf(const Avx2Translated &block) { return block.foreign; }
  QVZ_KERNEL_INLINE static __m256i EitherForeign(__m256i a, __m256i b) {
    return _mm256_or_si256(a, b);
  }
  QVZ_KERNEL_INLINE static bool NoneForeign(const Avx2DecodeConstants &, __m256i marks) {
    if constexpr (kHashed) return _mm256_movemask_epi8(marks) == 0;
    return _mm256_testz_si256(marks, marks) != 0;
  }

  // Bit i set when character i is in the alphabet.
  QVZ_KERNEL_INLINE static uint32_t InAlphabet(const Avx2DecodeConstants &,
                                               const Avx2Translated &block) {
    if constexpr (kHashed) return ~static_cast<uint32_t>(_mm256_movemask_epi8(block.foreign));
    return static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(block.foreign, _mm256_setzero_si256())));
  }

  // The 24 bytes of a block's groups at the bottom, and 0 above.
  using Packed = __m256i;
  QVZ_KERNEL_INLINE static __m256i Pack(const Avx2DecodeConstants &k, const Avx2Translated &block) {
    return PackGroups(block.values, k.pairWeights, k.groupWeights, k.pack, k.joinLanes);
  }

  // Writes the 24 bytes at the bottom of `bytes` to out[0..24) exactly.
  QVZ_KERNEL_INLINE static void StoreTwentyFour(__m256i bytes, unsigned char *out) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(bytes, 1));
  }
  // A block's bytes to out[0..24) exactly; or the whole register, out[0..32), in one store.
  QVZ_KERNEL_INLINE static void StoreBlockBytes(unsigned char *out, __m256i bytes) {
    StoreTwentyFour(bytes, out);
  }
  QVZ_KERNEL_INLINE static void StoreWholeBlock(unsigned char *out, __m256i bytes) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), bytes);
  }

  // Blocks a round in the driver's clean loop, under one check.
  static constexpr int kCleanRoundBlocks = 2;

  // ---- Steps of whole blocks and lines

  QVZ_KERNEL_INLINE static Avx2Translated TranslateAt(const Avx2DecodeConstants &k,
                                                      const unsigned char *in) {
    return Translate(k, LoadText(in));
  }

  // Decodes the 32 characters at in[0..32); the contract of SseOps::DecodeBlock, with 24 bytes
  // written to out[0..24) exactly, or to spill[0..32).
  QVZ_KERNEL_INLINE static uint32_t DecodeBlock(const Avx2DecodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                unsigned char *spill, __m256i *seen) {
    const Avx2Translated block = TranslateAt(k, in);
    const uint32_t inAlphabet = InAlphabet(k, block);
    const __m256i bytes = Pack(k, block);
    if (inAlphabet != kAvx2AllInAlphabet) {
      StoreWholeBlock(spill, bytes);
      return inAlphabet;
    }
    AddSeen(seen, bytes);
    StoreBlockBytes(out, bytes);
    return kAvx2AllInAlphabet;
  }

  // The 64 characters at in[0..64); the contract of SseOps::DecodePair: 48 bytes to out[0..48)
  // exactly and or'ed into `seen`, or nothing written. One test covers both blocks.
  QVZ_KERNEL_INLINE static bool DecodePair(const Avx2DecodeConstants &k, const unsigned char *in,
                                           unsigned char *out, __m256i *seen) {
    const Avx2Translated first = TranslateAt(k, in);
    const Avx2Translated second = TranslateAt(k, in + 32);
    if (!NoneForeign(k, EitherForeign(ForeignOf(first), ForeignOf(second)))) return false;
    const __m256i firstBytes = Pack(k, first);
    const __m256i secondBytes = Pack(k, second);
    AddSeen(seen, _mm256_or_si256(firstBytes, secondBytes));
    // The first store's eight extra bytes fall where the second block's go.
    StoreWholeBlock(out, firstBytes);
    StoreBlockBytes(out + 24, secondBytes);
    return true;
  }

  // The longest line the driver's DecodeLine takes: three blocks in registers.
  static constexpr int64_t kMaxLineChars = 96;

  // ---- uuencoding

  using UuConstants = Avx2UuConstants;

  QVZ_KERNEL_INLINE static Avx2UuConstants MakeUuConstants() {
    const SseUuConstants sse = SseOps::MakeUuConstants();
    Avx2UuConstants k{BothLanes(sse.space),       BothLanes(sse.sixBits),
                      BothLanes(sse.cr),          BothLanes(sse.lf),
                      BothLanes(sse.pairWeights), BothLanes(sse.groupWeights),
                      BothLanes(sse.pack),        _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7)};
    KeepInRegister(&k.joinLanes);
    return k;
  }

  // The uu-line steps of SseOps, 32 characters wide: 24 bytes at the bottom.
  using UuEnds = __m256i;
  QVZ_KERNEL_INLINE static __m256i NoUuLineEnds() { return _mm256_setzero_si256(); }
  QVZ_KERNEL_INLINE static __m256i AddUuLineEnds(const Avx2UuConstants &k, __m256i text,
                                                 __m256i ends) {
    return _mm256_or_si256(
        ends, _mm256_or_si256(_mm256_cmpeq_epi8(text, k.cr), _mm256_cmpeq_epi8(text, k.lf)));
  }
  QVZ_KERNEL_INLINE static bool AnyUuLineEnd(__m256i ends) {
    return !_mm256_testz_si256(ends, ends);
  }
  QVZ_KERNEL_INLINE static __m256i UuBytes(const Avx2UuConstants &k, __m256i text) {
    const __m256i values = _mm256_and_si256(_mm256_sub_epi8(text, k.space), k.sixBits);
    return PackGroups(values, k.pairWeights, k.groupWeights, k.pack, k.joinLanes);
  }
};

using Avx2Ops = Avx2OpsOf<true>;
using Avx2UrlOps = Avx2OpsOf<false>;
static_assert(DecodesInRounds<Avx2Ops> && DecodesInRounds<Avx2UrlOps>);

}  // namespace

const CodecKernel kAvx2CodecKernel = KernelOf<Avx2Ops, Avx2UrlOps>("avx2");

#endif  // __x86_64__
