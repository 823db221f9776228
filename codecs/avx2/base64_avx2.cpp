// The AVX2 Base64 kernel: eight groups per step, four-group steps for the short ends of lines
// and the 128-bit decoding tables of the SSSE3 kernel. Only this file (and the SSSE3 one) is built
// with instruction-set flags; the dispatch hands it out only when the CPU has AVX2 and the
// operating system saves the YMM registers.
#include <immintrin.h>

#include "codecs/base64_kernel_driver.h"
#include "codecs/base64_kernel_sse.h"
#include "codecs/base64_simd_kernels.h"

namespace {

// The same 16-byte table in both 128-bit lanes, since byte shuffles stay within a lane.
__m256i BothLanes(__m128i table) { return _mm256_broadcastsi128_si256(table); }

// The characters of the four groups in each 128-bit lane: lane bytes 0 to 11 hold them.
// The steps of SseSpreadGroups, SseSixBitValues and SseCharacters, 256 bits wide.
__m256i Avx2Characters(__m256i bytes) {
  const __m256i spread = _mm256_shuffle_epi8(
      bytes, BothLanes(_mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10)));
  const __m256i s0s2 = _mm256_and_si256(spread, _mm256_set1_epi32(0x0FC0FC00));
  const __m256i s1s3 = _mm256_and_si256(spread, _mm256_set1_epi32(0x003F03F0));
  const __m256i values = _mm256_or_si256(_mm256_mulhi_epu16(s0s2, _mm256_set1_epi32(0x04000040)),
                                         _mm256_mullo_epi16(s1s3, _mm256_set1_epi32(0x01000010)));
  const __m256i offsets =
      BothLanes(_mm_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0));
  __m256i index = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
  const __m256i belowLowercase = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
  index = _mm256_or_si256(index, _mm256_and_si256(belowLowercase, _mm256_set1_epi8(13)));
  return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, index));
}

// Encodes the eight groups at in[0..24) into out[0..32). The upper lane takes the groups at
// in[12..24), loaded as in[12..28): the block reads in[0..28) and writes out[0..32).
void Avx2EncodeBlock(const unsigned char *in, unsigned char *out) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 12));
  const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), Avx2Characters(bytes));
}

// Four groups, with the footprint of SseEncodeQuad (reads in[0..16), writes out[0..16)) but
// the 256-bit constants of the block: the short ends of lines then need no constants of their
// own, which the compiler would otherwise rebuild for every line.
void Avx2EncodeQuad(const unsigned char *in, unsigned char *out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  const __m256i text = Avx2Characters(_mm256_castsi128_si256(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(text));
}

constexpr uint32_t kAvx2AllInAlphabet = 0xFFFFFFFF;

// Decodes the 32 characters at in[0..32); the contract of SseDecodeBlock, with 24 bytes
// written to out[0..24) exactly, or to spill[0..32).
uint32_t Avx2DecodeBlock(const unsigned char *in, unsigned char *out, unsigned char *spill) {
  const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
  const __m256i low = _mm256_and_si256(text, nibble);
  const __m256i foreign =
      _mm256_and_si256(_mm256_shuffle_epi8(BothLanes(SseLowNibbleClasses()), low),
                       _mm256_shuffle_epi8(BothLanes(SseHighNibbleClasses()), high));
  const uint32_t mask = static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(foreign, _mm256_setzero_si256())));
  const __m256i slash = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('/'));
  const __m256i offsets =
      _mm256_shuffle_epi8(BothLanes(SseValueOffsets()), _mm256_add_epi8(high, slash));
  const __m256i values = _mm256_add_epi8(text, offsets);
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i lanes = _mm256_shuffle_epi8(
      groups, BothLanes(_mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)));
  // Twelve bytes per lane; the permute puts all 24 at the bottom.
  const __m256i bytes =
      _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  if (mask != kAvx2AllInAlphabet) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(spill), bytes);
    return mask;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(bytes, 1));
  return mask;
}

struct Avx2Ops {
  static constexpr int64_t kBlockGroups = 8;
  static constexpr int64_t kEncodeLoad = 28;
  static void EncodeBlock(const unsigned char *in, unsigned char *out) { Avx2EncodeBlock(in, out); }
  static void EncodeQuad(const unsigned char *in, unsigned char *out) { Avx2EncodeQuad(in, out); }

  static constexpr int64_t kDecodeBlock = 32;
  static constexpr uint32_t kAllInAlphabet = kAvx2AllInAlphabet;
  static uint32_t DecodeBlock(const unsigned char *in, unsigned char *out, unsigned char *spill) {
    return Avx2DecodeBlock(in, out, spill);
  }
};

int64_t EncodeSliceAvx2(const unsigned char *in, unsigned char *out, int64_t length,
                        int64_t breakposition, const unsigned char *breakString,
                        int64_t breakLength, Base64EncodeState *state) {
  return EncodeSlice<Avx2Ops>(in, out, length, breakposition, breakString, breakLength, state);
}

void DecodeUntilAvx2(const unsigned char *in, unsigned char *out, int64_t length, int64_t limit,
                     Base64DecodeCursor *cursor) {
  DecodeUntil<Avx2Ops>(in, out, length, limit, cursor);
}

}  // namespace

const Base64Kernel kAvx2Base64Kernel = {"avx2", EncodeSliceAvx2, DecodeUntilAvx2};
