// 128-bit Base64 steps: four groups to sixteen characters and sixteen characters back, as the
// steps record SseOps of the kernel driver. Only files compiled for SSSE3 or later include this
// header; everything in it has internal linkage, so no copy built for one instruction set can
// stand in for another's.
#pragma once

#if !defined(__SSSE3__)
#error "base64_ssse3_steps.h is for files compiled with SSSE3 (-mssse3) or later"
#endif

#include <stdint.h>
#include <string.h>
#include <tmmintrin.h>

#include "codecs/base64_kernel_alphabets.h"
#include "codecs/base64_kernel_inline.h"

namespace {

QVZ_KERNEL_INLINE __m128i Load16(const void *p) {
  return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

constexpr uint32_t kSseAllInAlphabet = 0xFFFF;

// The tables of SseOps::EncodeQuad.
//
// spread: the twelve bytes of four groups over four 32-bit lanes as b1 b0 b2 b1, so that the
// four 6-bit values of each group sit in one lane where two multiplies can move them apart.
//
// In a lane read as b1 b0 b2 b1 (little-endian), s0 is bits 10-15, s1 bits 4-9, s3 bits 16-21
// and s2 bits 22-27; the unsigned high multiply moves s0 and s2 down to bytes 0 and 2, the low
// multiply moves s1 and s3 up to bytes 1 and 3. The characters then come from the alphabet's
// EncodeTables.
struct SseEncodeConstants {
  __m128i spread, s0s2, s1s3, s0s2Shift, s1s3Shift, saturate, lastUpper, offsets;
};

// The tables of SseOps::DecodeText: the alphabet's DecodeTables, and the packing of s0 s1 and
// s2 s3 into 12-bit pairs, the pairs into 24 bits, which the shuffle writes most significant
// byte first.
struct SseDecodeConstants {
  __m128i nibble, lowClasses, highClasses, steps, offsets, pairWeights, groupWeights, pack;
  bool slashStep;
};

// The tables of the uu-line steps: a character's value is (c - 32) mod 64, and the two
// line ends that may not stand among a line's data characters.
struct SseUuConstants {
  __m128i space, sixBits, cr, lf, pairWeights, groupWeights, pack;
};

// The sixteen characters at in[0..16): their mask (bit i set when in[i] is in the alphabet)
// and their twelve bytes in lane bytes 0 to 11, right for the groups before the first foreign
// character.
struct SseDecoded {
  uint32_t inAlphabet;
  __m128i bytes;
};

// The 128-bit steps, as the kernel driver takes them (Base64VectorOps).
struct SseOps {
  // ---- Encoding --------------------------------------------------------------------------

  using EncodeConstants = SseEncodeConstants;
  static constexpr int64_t kBlockGroups = 4;
  static constexpr int64_t kEncodeLoad = 16;

  QVZ_KERNEL_INLINE static SseEncodeConstants MakeEncodeConstants(TextAlphabet alphabet) {
    const EncodeTables tables = EncodeTablesOf(alphabet);
    SseEncodeConstants k{
        _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10),
        _mm_set1_epi32(0x0FC0FC00),
        _mm_set1_epi32(0x003F03F0),
        _mm_set1_epi32(0x04000040),
        _mm_set1_epi32(0x01000010),
        _mm_set1_epi8(static_cast<char>(tables.saturate)),
        _mm_set1_epi8(static_cast<char>(tables.lastUpper)),
        Load16(tables.offsets),
    };
    KeepInRegister(&k.spread);
    KeepInRegister(&k.s0s2);
    KeepInRegister(&k.s1s3);
    KeepInRegister(&k.s0s2Shift);
    KeepInRegister(&k.s1s3Shift);
    KeepInRegister(&k.saturate);
    KeepInRegister(&k.lastUpper);
    KeepInRegister(&k.offsets);
    return k;
  }

  // Encodes the four groups at in[0..12) into out[0..16). Reads in[0..16) and writes
  // out[0..16): the caller keeps both inside their buffers.
  QVZ_KERNEL_INLINE static void EncodeQuad(const SseEncodeConstants &k, const unsigned char *in,
                                           unsigned char *out) {
    const __m128i spread = _mm_shuffle_epi8(Load16(in), k.spread);
    const __m128i values =
        _mm_or_si128(_mm_mulhi_epu16(_mm_and_si128(spread, k.s0s2), k.s0s2Shift),
                     _mm_mullo_epi16(_mm_and_si128(spread, k.s1s3), k.s1s3Shift));
    const __m128i index =
        _mm_sub_epi8(_mm_subs_epu8(values, k.saturate), _mm_cmpgt_epi8(values, k.lastUpper));
    const __m128i text = _mm_add_epi8(values, _mm_shuffle_epi8(k.offsets, index));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), text);
  }

  // Four groups are a whole block here, and no load can gain from the bytes before its input.
  static constexpr auto EncodeBlock = EncodeQuad;
  static constexpr auto EncodeBlockAfter = EncodeQuad;

  // ---- Decoding --------------------------------------------------------------------------

  using DecodeConstants = SseDecodeConstants;
  static constexpr int64_t kDecodeBlock = 16;
  static constexpr uint32_t kAllInAlphabet = kSseAllInAlphabet;

  // The bytes the decoding steps store, or'ed together: any top bit set means a byte of 0x80
  // or above. The lanes past a block's twelve bytes are 0, so whole vectors are or'ed in.
  using HighBits = __m128i;
  QVZ_KERNEL_INLINE static __m128i NoHighBits() { return _mm_setzero_si128(); }
  // Kept in a register: spilled, it would make every round of a loop wait on a store and a load.
  QVZ_KERNEL_INLINE static void AddSeen(__m128i *seen, __m128i bytes) {
    *seen = _mm_or_si128(*seen, bytes);
    KeepInRegister(seen);
  }
  QVZ_KERNEL_INLINE static bool AnyHighBit(__m128i seen) { return _mm_movemask_epi8(seen) != 0; }

  QVZ_KERNEL_INLINE static SseDecodeConstants MakeDecodeConstants(TextAlphabet alphabet) {
    const DecodeTables tables = DecodeTablesOf(alphabet);
    SseDecodeConstants k{
        _mm_set1_epi8(0x0F),
        Load16(tables.lowClasses),
        Load16(tables.highClasses),
        Load16(tables.steps),
        Load16(tables.offsets),
        _mm_set1_epi32(0x01400140),
        _mm_set1_epi32(0x00011000),
        _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1),
        tables.slashStep,
    };
    KeepInRegister(&k.nibble);
    KeepInRegister(&k.lowClasses);
    KeepInRegister(&k.highClasses);
    KeepInRegister(&k.steps);
    KeepInRegister(&k.offsets);
    KeepInRegister(&k.pairWeights);
    KeepInRegister(&k.groupWeights);
    KeepInRegister(&k.pack);
    return k;
  }

  // Four 6-bit values a lane, in order, to the three bytes of each group in lane bytes 0 to 11.
  QVZ_KERNEL_INLINE static __m128i PackGroups(__m128i values, __m128i pairWeights,
                                              __m128i groupWeights, __m128i pack) {
    const __m128i pairs = _mm_maddubs_epi16(values, pairWeights);
    const __m128i groups = _mm_madd_epi16(pairs, groupWeights);
    return _mm_shuffle_epi8(groups, pack);
  }

  QVZ_KERNEL_INLINE static SseDecoded DecodeChars(const SseDecodeConstants &k, __m128i text) {
    const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), k.nibble);
    const __m128i low = _mm_and_si128(text, k.nibble);
    const __m128i foreign =
        _mm_and_si128(_mm_shuffle_epi8(k.lowClasses, low), _mm_shuffle_epi8(k.highClasses, high));
    const uint32_t mask =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(foreign, _mm_setzero_si128())));
    const __m128i step =
        k.slashStep ? _mm_cmpeq_epi8(text, k.steps) : _mm_shuffle_epi8(k.steps, low);
    const __m128i index = _mm_add_epi8(high, step);
    const __m128i values = _mm_add_epi8(text, _mm_shuffle_epi8(k.offsets, index));
    return {mask, PackGroups(values, k.pairWeights, k.groupWeights, k.pack)};
  }

  QVZ_KERNEL_INLINE static SseDecoded DecodeText(const SseDecodeConstants &k,
                                                 const unsigned char *in) {
    return DecodeChars(k, Load16(in));
  }

  // Writes the twelve bytes of a block to out[0..12) exactly.
  QVZ_KERNEL_INLINE static void StoreTwelve(__m128i bytes, unsigned char *out) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), bytes);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
    memcpy(out + 8, &last, 4);
  }

  // Decodes the sixteen characters at in[0..16). Returns a mask with bit i set when in[i] is in
  // the alphabet. When all are, the twelve bytes go to out[0..12) exactly; otherwise nothing is
  // written to out and the twelve bytes, right only for the groups before the first foreign
  // character, go to spill[0..16). The bytes written to out are or'ed into `seen`.
  QVZ_KERNEL_INLINE static uint32_t DecodeBlock(const SseDecodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                unsigned char *spill, __m128i *seen) {
    const SseDecoded block = DecodeText(k, in);
    if (block.inAlphabet != kSseAllInAlphabet) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(spill), block.bytes);
      return block.inAlphabet;
    }
    AddSeen(seen, block.bytes);
    StoreTwelve(block.bytes, out);
    return block.inAlphabet;
  }

  // Two blocks: the 32 characters at in[0..32). When all are in the alphabet, the 24 bytes go
  // to out[0..24) exactly, are or'ed into `seen`, and the result is true; otherwise nothing is
  // written.
  QVZ_KERNEL_INLINE static bool DecodePair(const SseDecodeConstants &k, const unsigned char *in,
                                           unsigned char *out, __m128i *seen) {
    const SseDecoded first = DecodeText(k, in);
    const SseDecoded second = DecodeText(k, in + 16);
    if ((first.inAlphabet & second.inAlphabet) != kSseAllInAlphabet) return false;
    AddSeen(seen, _mm_or_si128(first.bytes, second.bytes));
    // The first store's four extra bytes fall where the second block's go.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), first.bytes);
    StoreTwelve(second.bytes, out + 12);
    return true;
  }

  // ---- The primitives of the driver's compositions over blocks (see driver/steps.h)

  // Sixteen characters in a register.
  using Text = __m128i;
  QVZ_KERNEL_INLINE static __m128i LoadText(const unsigned char *in) { return Load16(in); }
  // first[0..f) and second[f..16), 0 <= f <= 16, from whole loads of both.
  QVZ_KERNEL_INLINE static __m128i JoinText(const unsigned char *first, const unsigned char *second,
                                            int64_t f) {
    const __m128i select = Load16(kJoinSelect + 32 - f);
    return _mm_or_si128(_mm_andnot_si128(select, Load16(first)),
                        _mm_and_si128(select, Load16(second)));
  }

  // A block's 6-bit values, and `foreign`: 0 exactly in the bytes of alphabet characters.
  struct Translated {
    __m128i values, foreign;
  };
  QVZ_KERNEL_INLINE static Translated Translate(const SseDecodeConstants &k, __m128i text) {
    const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), k.nibble);
    const __m128i low = _mm_and_si128(text, k.nibble);
    const __m128i foreign =
        _mm_and_si128(_mm_shuffle_epi8(k.lowClasses, low), _mm_shuffle_epi8(k.highClasses, high));
    const __m128i step =
        k.slashStep ? _mm_cmpeq_epi8(text, k.steps) : _mm_shuffle_epi8(k.steps, low);
    const __m128i index = _mm_add_epi8(high, step);
    return {_mm_add_epi8(text, _mm_shuffle_epi8(k.offsets, index)), foreign};
  }
  using Foreign = __m128i;
  QVZ_KERNEL_INLINE static __m128i ForeignOf(const Translated &t) { return t.foreign; }
  QVZ_KERNEL_INLINE static __m128i EitherForeign(__m128i a, __m128i b) {
    return _mm_or_si128(a, b);
  }
  QVZ_KERNEL_INLINE static bool NoneForeign(const SseDecodeConstants &, __m128i foreign) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(foreign, _mm_setzero_si128())) == 0xFFFF;
  }

  // The twelve bytes of a block's groups in lane bytes 0 to 11, and 0 above.
  using Packed = __m128i;
  QVZ_KERNEL_INLINE static __m128i Pack(const SseDecodeConstants &k, const Translated &t) {
    return PackGroups(t.values, k.pairWeights, k.groupWeights, k.pack);
  }
  // Writes out[0..12) exactly; the whole register, out[0..16).
  QVZ_KERNEL_INLINE static void StoreBlockBytes(unsigned char *out, __m128i bytes) {
    StoreTwelve(bytes, out);
  }
  QVZ_KERNEL_INLINE static void StoreWholeBlock(unsigned char *out, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
  }

  // The characters of one line of wrapped text held in registers: the longest line the
  // driver's DecodeLine takes.
  static constexpr int64_t kMaxLineChars = 80;

  // ---- uuencoding ------------------------------------------------------------------------

  using UuConstants = SseUuConstants;

  QVZ_KERNEL_INLINE static SseUuConstants MakeUuConstants() {
    const SseDecodeConstants base64 = MakeDecodeConstants(TextAlphabet::kBase64);
    SseUuConstants k{_mm_set1_epi8(32),   _mm_set1_epi8(63),  _mm_set1_epi8('\r'),
                     _mm_set1_epi8('\n'), base64.pairWeights, base64.groupWeights,
                     base64.pack};
    KeepInRegister(&k.space);
    KeepInRegister(&k.sixBits);
    KeepInRegister(&k.cr);
    KeepInRegister(&k.lf);
    return k;
  }

  // The uu-line steps of the driver's DecodeUuSixty: where characters of a block (LoadText) are
  // CR or LF, and its twelve bytes at the bottom, for StoreWholeBlock or StoreBlockBytes.
  using UuEnds = __m128i;
  QVZ_KERNEL_INLINE static __m128i NoUuLineEnds() { return _mm_setzero_si128(); }
  QVZ_KERNEL_INLINE static __m128i AddUuLineEnds(const SseUuConstants &k, __m128i text,
                                                 __m128i ends) {
    return _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(text, k.cr), _mm_cmpeq_epi8(text, k.lf)));
  }
  QVZ_KERNEL_INLINE static bool AnyUuLineEnd(__m128i ends) { return _mm_movemask_epi8(ends) != 0; }
  QVZ_KERNEL_INLINE static __m128i UuBytes(const SseUuConstants &k, __m128i text) {
    const __m128i values = _mm_and_si128(_mm_sub_epi8(text, k.space), k.sixBits);
    return PackGroups(values, k.pairWeights, k.groupWeights, k.pack);
  }
};

}  // namespace
