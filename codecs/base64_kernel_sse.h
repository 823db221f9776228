// 128-bit Base64 steps: four groups to sixteen characters and sixteen characters back, as the
// steps record SseOps of the kernel driver. Only files compiled for SSSE3 or later include this
// header; everything in it has internal linkage, so no copy built for one instruction set can
// stand in for another's.
#pragma once

#if !defined(__SSSE3__)
#error "base64_kernel_sse.h is for files compiled with SSSE3 (-mssse3) or later"
#endif

#include <stdint.h>
#include <string.h>
#include <tmmintrin.h>

// The vector steps are inlined into the driver's loops, where the constants they take are
// built once per call.
#define QVZ_KERNEL_INLINE inline __attribute__((always_inline))

namespace {

// Hides a constant's value from the optimizer: without it, the compiler rebuilds broadcast
// constants from immediates inside the loops (two to three instructions each, for every line
// of wrapped text) rather than keeping them in registers.
template <class Vector>
QVZ_KERNEL_INLINE void KeepInRegister(Vector *v) {
  __asm__("" : "+x"(*v));
}

constexpr uint32_t kSseAllInAlphabet = 0xFFFF;

// The tables of SseOps::EncodeQuad.
//
// spread: the twelve bytes of four groups over four 32-bit lanes as b1 b0 b2 b1, so that the
// four 6-bit values of each group sit in one lane where two multiplies can move them apart.
//
// In a lane read as b1 b0 b2 b1 (little-endian), s0 is bits 10-15, s1 bits 4-9, s3 bits 16-21
// and s2 bits 22-27; the unsigned high multiply moves s0 and s2 down to bytes 0 and 2, the low
// multiply moves s1 and s3 up to bytes 1 and 3.
//
// Value to character: each of the five ranges of the alphabet is one offset. Values 52 to 63
// saturate to 1..12 below 51 and values above 25 count one more, so 0 to 25 pick index 0,
// 26 to 51 index 1, 52 to 61 2..11, 62 index 12 and 63 index 13: 'A', 'a' - 26, '0' - 52,
// '+' - 62 and '/' - 63.
struct SseEncodeConstants {
  __m128i spread, s0s2, s1s3, s0s2Shift, s1s3Shift, saturate, lastUpper, offsets;
};

// The tables of SseOps::DecodeBlock.
//
// Classes of characters by low and high nibble: a byte is in the alphabet exactly when the
// two entries share no bit. Bit 0: high nibbles 0, 1 and 8 to 15 (control codes and bytes of
// 128 or more) are never in it; bit 1: with high nibble 2 only '+' (B) and '/' (F) are;
// bit 2: with 3, only the digits 0 to 9; bit 3: with 4 or 6, all but '@' and '`' (0); bit 4:
// with 5 or 7, all up to 'Z' and 'z' (A).
//
// Character to value, by high nibble: '+' 2 -> +19, digits 3 -> +4, upper case 4 and 5 -> -65,
// lower case 6 and 7 -> -71. '/' shares high nibble 2 with '+', so it is looked up at 1.
//
// Packing: s0 s1 and s2 s3 into 12-bit pairs, the pairs into 24 bits, which the shuffle writes
// most significant byte first.
struct SseDecodeConstants {
  __m128i nibble, lowClasses, highClasses, slash, valueOffsets, pairWeights, groupWeights, pack;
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

  QVZ_KERNEL_INLINE static SseEncodeConstants MakeEncodeConstants() {
    SseEncodeConstants k{
        _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10),
        _mm_set1_epi32(0x0FC0FC00),
        _mm_set1_epi32(0x003F03F0),
        _mm_set1_epi32(0x04000040),
        _mm_set1_epi32(0x01000010),
        _mm_set1_epi8(51),
        _mm_set1_epi8(25),
        _mm_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0),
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
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i spread = _mm_shuffle_epi8(bytes, k.spread);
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
  static constexpr uint64_t kPairAllInAlphabet = 0xFFFFFFFF;

  QVZ_KERNEL_INLINE static SseDecodeConstants MakeDecodeConstants() {
    SseDecodeConstants k{
        _mm_set1_epi8(0x0F),
        _mm_setr_epi8(0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x15, 0x17,
                      0x17, 0x17, 0x15),
        _mm_setr_epi8(0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x01, 0x01, 0x01, 0x01, 0x01,
                      0x01, 0x01, 0x01),
        _mm_set1_epi8('/'),
        _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0),
        _mm_set1_epi32(0x01400140),
        _mm_set1_epi32(0x00011000),
        _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1),
    };
    KeepInRegister(&k.nibble);
    KeepInRegister(&k.lowClasses);
    KeepInRegister(&k.highClasses);
    KeepInRegister(&k.slash);
    KeepInRegister(&k.valueOffsets);
    KeepInRegister(&k.pairWeights);
    KeepInRegister(&k.groupWeights);
    KeepInRegister(&k.pack);
    return k;
  }

  QVZ_KERNEL_INLINE static SseDecoded DecodeText(const SseDecodeConstants &k,
                                                 const unsigned char *in) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), k.nibble);
    const __m128i low = _mm_and_si128(text, k.nibble);
    const __m128i foreign =
        _mm_and_si128(_mm_shuffle_epi8(k.lowClasses, low), _mm_shuffle_epi8(k.highClasses, high));
    const uint32_t mask =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(foreign, _mm_setzero_si128())));
    const __m128i slash = _mm_cmpeq_epi8(text, k.slash);
    const __m128i offsets = _mm_shuffle_epi8(k.valueOffsets, _mm_add_epi8(high, slash));
    const __m128i values = _mm_add_epi8(text, offsets);
    const __m128i pairs = _mm_maddubs_epi16(values, k.pairWeights);
    const __m128i groups = _mm_madd_epi16(pairs, k.groupWeights);
    return {mask, _mm_shuffle_epi8(groups, k.pack)};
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
  // character, go to spill[0..16).
  QVZ_KERNEL_INLINE static uint32_t DecodeBlock(const SseDecodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                unsigned char *spill) {
    const SseDecoded block = DecodeText(k, in);
    if (block.inAlphabet != kSseAllInAlphabet) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(spill), block.bytes);
      return block.inAlphabet;
    }
    StoreTwelve(block.bytes, out);
    return block.inAlphabet;
  }

  // Two blocks: the 32 characters at in[0..32), bit i of the mask for in[i]. When all are in the
  // alphabet, the 24 bytes go to out[0..24) exactly; otherwise nothing is written to out and the
  // first block's bytes go to spill[0..16) as DecodeBlock leaves them.
  QVZ_KERNEL_INLINE static uint64_t DecodePair(const SseDecodeConstants &k, const unsigned char *in,
                                               unsigned char *out, unsigned char *spill) {
    const SseDecoded first = DecodeText(k, in);
    const SseDecoded second = DecodeText(k, in + 16);
    const uint64_t mask = first.inAlphabet | (static_cast<uint64_t>(second.inAlphabet) << 16);
    if (mask != 0xFFFFFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(spill), first.bytes);
      return mask;
    }
    // The first store's four extra bytes fall where the second block's go.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), first.bytes);
    StoreTwelve(second.bytes, out + 12);
    return mask;
  }
};

}  // namespace
