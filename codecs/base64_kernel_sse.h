// 128-bit Base64 steps: four groups to sixteen characters and sixteen characters back. Only
// files compiled for SSSE3 or later include this header; everything in it has internal
// linkage, so no copy built for one instruction set can stand in for another's.
#pragma once

#include <stdint.h>
#include <string.h>
#include <tmmintrin.h>

namespace {

// ---- Encoding --------------------------------------------------------------------------

// Spreads the twelve bytes of four groups over four 32-bit lanes as b1 b0 b2 b1, so that the
// four 6-bit values of each group sit in one lane where two multiplies can move them apart.
inline __m128i SseSpreadGroups(__m128i bytes) {
  return _mm_shuffle_epi8(bytes, _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
}

// One 6-bit value per byte, s0 in the lowest byte of each lane. In a lane read as b1 b0 b2 b1
// (little-endian), s0 is bits 10-15, s1 bits 4-9, s3 bits 16-21 and s2 bits 22-27; the
// unsigned high multiply moves s0 and s2 down to bytes 0 and 2, the low multiply moves s1 and
// s3 up to bytes 1 and 3.
inline __m128i SseSixBitValues(__m128i spread) {
  const __m128i s0s2 = _mm_and_si128(spread, _mm_set1_epi32(0x0FC0FC00));
  const __m128i s1s3 = _mm_and_si128(spread, _mm_set1_epi32(0x003F03F0));
  return _mm_or_si128(_mm_mulhi_epu16(s0s2, _mm_set1_epi32(0x04000040)),
                      _mm_mullo_epi16(s1s3, _mm_set1_epi32(0x01000010)));
}

// Value to character: each of the five ranges of the alphabet is one offset. Values 52 to 63
// saturate to 1..12 below, 26 to 51 to 0, and 0 to 25 are moved to 13; a shuffle then picks
// the offset: 0 -> 'a' - 26, 1..10 -> '0' - 52, 11 -> '+' - 62, 12 -> '/' - 63, 13 -> 'A'.
inline __m128i SseCharacters(__m128i values) {
  const __m128i offsets =
      _mm_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
  __m128i index = _mm_subs_epu8(values, _mm_set1_epi8(51));
  const __m128i belowLowercase = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
  index = _mm_or_si128(index, _mm_and_si128(belowLowercase, _mm_set1_epi8(13)));
  return _mm_add_epi8(values, _mm_shuffle_epi8(offsets, index));
}

// Encodes the four groups at in[0..12) into out[0..16). Reads in[0..16) and writes
// out[0..16): the caller keeps both inside their buffers.
inline void SseEncodeQuad(const unsigned char *in, unsigned char *out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  const __m128i text = SseCharacters(SseSixBitValues(SseSpreadGroups(bytes)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), text);
}

// ---- Decoding --------------------------------------------------------------------------

// Classes of characters by low and high nibble: a byte is in the alphabet exactly when the
// two entries share no bit. Bit 0: high nibbles 0, 1 and 8 to 15 (control codes and bytes of
// 128 or more) are never in it; bit 1: with high nibble 2 only '+' (B) and '/' (F) are;
// bit 2: with 3, only the digits 0 to 9; bit 3: with 4 or 6, all but '@' and '`' (0); bit 4:
// with 5 or 7, all up to 'Z' and 'z' (A).
inline __m128i SseLowNibbleClasses() {
  return _mm_setr_epi8(0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x15, 0x17,
                       0x17, 0x17, 0x15);
}
inline __m128i SseHighNibbleClasses() {
  return _mm_setr_epi8(0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x01, 0x01, 0x01, 0x01, 0x01,
                       0x01, 0x01, 0x01);
}

// Character to value, by high nibble: '+' 2 -> +19, digits 3 -> +4, upper case 4 and 5 -> -65,
// lower case 6 and 7 -> -71. '/' shares high nibble 2 with '+', so it is looked up at 1.
inline __m128i SseValueOffsets() {
  return _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
}

// Packs four 6-bit values per lane into three bytes: s0 s1 and s2 s3 into 12-bit pairs, the
// pairs into 24 bits, which the shuffle writes most significant byte first.
inline __m128i SsePackValues(__m128i values) {
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  return _mm_shuffle_epi8(groups,
                          _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

constexpr uint32_t kSseAllInAlphabet = 0xFFFF;

// Decodes the sixteen characters at in[0..16). Returns a mask with bit i set when in[i] is in
// the alphabet. When all are, the twelve bytes go to out[0..12) exactly; otherwise nothing is
// written to out and the twelve bytes, right only for the groups before the first foreign
// character, go to spill[0..16).
inline uint32_t SseDecodeBlock(const unsigned char *in, unsigned char *out, unsigned char *spill) {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi32(text, 4), nibble);
  const __m128i low = _mm_and_si128(text, nibble);
  const __m128i foreign = _mm_and_si128(_mm_shuffle_epi8(SseLowNibbleClasses(), low),
                                        _mm_shuffle_epi8(SseHighNibbleClasses(), high));
  const uint32_t mask =
      static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(foreign, _mm_setzero_si128())));
  const __m128i slash = _mm_cmpeq_epi8(text, _mm_set1_epi8('/'));
  const __m128i offsets = _mm_shuffle_epi8(SseValueOffsets(), _mm_add_epi8(high, slash));
  const __m128i bytes = SsePackValues(_mm_add_epi8(text, offsets));
  if (mask != kSseAllInAlphabet) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(spill), bytes);
    return mask;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out), bytes);
  const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
  memcpy(out + 8, &last, 4);
  return mask;
}

}  // namespace
