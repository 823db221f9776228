// The AVX-512 Base64 kernel (F, BW, VL and VBMI): sixteen groups per step, each of its three
// steps a byte permute or a multishift over the whole register, and masked loads and stores
// that touch exactly the bytes of the groups they code. Only this file is built with the
// AVX-512 flags; the dispatch hands it out only when the CPU has them and the operating system
// saves the opmask and ZMM state.
// A universal macOS build compiles this file for its arm64 slice too, where it is empty.
#if defined(__x86_64__)

#if !defined(__AVX512F__) || !defined(__AVX512BW__) || !defined(__AVX512VL__) || \
    !defined(__AVX512VBMI__)
#error "base64_avx512.cpp must be compiled with -mavx512f -mavx512bw -mavx512vl -mavx512vbmi"
#endif

#include <immintrin.h>

#include "codecs/base64_kernel_driver.h"
#include "codecs/base64_simd_kernels.h"
#include "compiler/compiler.h"

QVZ_NO_MAYBE_UNINITIALIZED_WARNINGS

namespace {

// The mask of the first n bytes of a register: none for n <= 0, all for n >= 64.
QVZ_KERNEL_INLINE __mmask64 FirstBytes(int64_t n) {
  if (n <= 0) return 0;
  return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

QVZ_KERNEL_INLINE __m512i LoadTable64(const uint8_t *table) { return _mm512_loadu_si512(table); }

// spread: the three bytes of group i into 32-bit lane i as b2 b1 b0 (little-endian), so that
// the group's 24 bits read from the top are s0 s1 s2 s3; shifts: where vpmultishiftqb finds
// each 6-bit value in the two lanes of a 64-bit word (its top two bits are the neighbour's,
// and the alphabet's permute looks at the low six only); alphabet: the 64 characters.
struct Avx512EncodeConstants {
  __m512i spread, shifts, alphabet;
};

// values: the 128-entry table of the low seven bits of a character, its value or a byte with
// the top bit set; with the character's own top bit, that bit marks every byte outside the
// alphabet. pairWeights, groupWeights: as SseDecodeConstants; pack: the three bytes of each
// 32-bit lane, most significant first, to the bottom 48 bytes, and zeros above.
struct Avx512DecodeConstants {
  __m512i valuesLow, valuesHigh, topBit, pairWeights, groupWeights, pack;
};

struct Avx512UuConstants {
  __m512i space, sixBits, cr, lf, pairWeights, groupWeights, pack;
};

struct Avx512Ops {
  // ---- Encoding

  using EncodeConstants = Avx512EncodeConstants;
  static constexpr int64_t kBlockGroups = 16;
  static constexpr int64_t kEncodeLoad = 64;

  static constexpr ByteTable<64> kSpread = [] {
    ByteTable<64> t{};
    for (int i = 0; i < 16; ++i) {
      t.bytes[4 * i] = static_cast<uint8_t>(3 * i + 2);
      t.bytes[4 * i + 1] = static_cast<uint8_t>(3 * i + 1);
      t.bytes[4 * i + 2] = static_cast<uint8_t>(3 * i);
      t.bytes[4 * i + 3] = static_cast<uint8_t>(3 * i);
    }
    return t;
  }();
  static constexpr ByteTable<64> kShifts = [] {
    ByteTable<64> t{};
    constexpr uint8_t kLane[8] = {18, 12, 6, 0, 50, 44, 38, 32};
    for (int i = 0; i < 64; ++i) t.bytes[i] = kLane[i % 8];
    return t;
  }();

  QVZ_KERNEL_INLINE static Avx512EncodeConstants MakeEncodeConstants(TextAlphabet alphabet) {
    const ByteTable<64> &characters = alphabet == TextAlphabet::kBase64Url ? kEncodeCharsUrl
                                      : alphabet == TextAlphabet::kUu      ? kEncodeCharsUu
                                                                           : kEncodeChars;
    Avx512EncodeConstants k{LoadTable64(kSpread.bytes), LoadTable64(kShifts.bytes),
                            LoadTable64(characters.bytes)};
    KeepInRegister(&k.spread);
    KeepInRegister(&k.shifts);
    KeepInRegister(&k.alphabet);
    return k;
  }

  // The characters of the groups whose bytes are at the bottom of `bytes`.
  QVZ_KERNEL_INLINE static __m512i Characters(const Avx512EncodeConstants &k, __m512i bytes) {
    const __m512i spread = _mm512_permutexvar_epi8(k.spread, bytes);
    const __m512i values = _mm512_multishift_epi64_epi8(k.shifts, spread);
    return _mm512_permutexvar_epi8(values, k.alphabet);
  }

  // Exactly `groups` groups, 0 to 16: reads in[0..3 * groups), writes out[0..4 * groups).
  QVZ_KERNEL_INLINE static void EncodeGroups(const Avx512EncodeConstants &k,
                                             const unsigned char *in, unsigned char *out,
                                             int64_t groups) {
    const __m512i bytes = _mm512_maskz_loadu_epi8(FirstBytes(3 * groups), in);
    _mm512_mask_storeu_epi8(out, FirstBytes(4 * groups), Characters(k, bytes));
  }

  // A break string in a register, for EncodeGroupsAroundBreak.
  struct Break {
    __m512i bytes;
    int64_t length;
  };
  static constexpr int64_t kMaxBreakLength = 64;
  QVZ_KERNEL_INLINE static Break MakeBreak(const unsigned char *bytes, int64_t length) {
    return {_mm512_maskz_loadu_epi8(FirstBytes(length), bytes), length};
  }

  // `groups` groups, 0 to 16, with the break after their first `before` characters, 0 < before
  // <= 4 * groups: reads in[0..3 * groups), writes out[0..4 * groups + break length). The part
  // after the break is the same register stored under a mask, the break's length further on.
  QVZ_KERNEL_INLINE static void EncodeGroupsAroundBreak(const Avx512EncodeConstants &k,
                                                        const unsigned char *in, unsigned char *out,
                                                        int64_t groups, int64_t before,
                                                        const Break &brk) {
    const __m512i chars = Characters(k, _mm512_maskz_loadu_epi8(FirstBytes(3 * groups), in));
    const __mmask64 head = FirstBytes(before);
    _mm512_mask_storeu_epi8(out, head, chars);
    _mm512_mask_storeu_epi8(out + before, FirstBytes(brk.length), brk.bytes);
    _mm512_mask_storeu_epi8(out + brk.length, FirstBytes(4 * groups) & ~head, chars);
  }

  // Four whole lines at once, for lines of 17 to 20 groups whose characters past the first 64
  // and break (the line's tail) fit 16 bytes: the four tails are coded together in one
  // register, a 16-byte slot each. The shape of such lines, built once per call: the permute
  // that spreads each slot's groups (loaded 16 bytes a slot), the breaks in their slots and
  // the bytes they take.
  struct LineQuad {
    __m512i tailSpread, breaks;
    __mmask64 breakBytes;
    int64_t lineBytes, lineOut;
  };
  QVZ_KERNEL_INLINE static bool FitsLineQuad(int64_t groups, int64_t breakLength) {
    return groups > 16 && 4 * (groups - 16) + breakLength <= 16;
  }
  static LineQuad MakeLineQuad(int64_t groups, const Break &brk) {
    const int64_t tailChars = 4 * (groups - 16);
    alignas(64) unsigned char breakString[64];
    _mm512_store_si512(breakString, brk.bytes);
    alignas(64) unsigned char spread[64] = {};
    alignas(64) unsigned char breaks[64] = {};
    __mmask64 breakBytes = 0;
    for (int slot = 0; slot < 4; ++slot) {
      for (int i = 0; i < 16; ++i) {
        spread[16 * slot + i] = static_cast<unsigned char>(16 * slot + kSpread.bytes[i]);
      }
      for (int64_t i = 0; i < brk.length; ++i) {
        breaks[16 * slot + tailChars + i] = breakString[i];
        breakBytes |= __mmask64{1} << (16 * slot + tailChars + i);
      }
    }
    return {_mm512_load_si512(spread), _mm512_load_si512(breaks), breakBytes, 3 * groups,
            4 * groups + brk.length};
  }

  // Four whole lines of the quad's shape and their breaks: reads in[0..3 * lineBytes + 64)
  // (up to 13 bytes past the lines) and writes out[0..4 * lineOut + 16 - tail) (up to 11
  // bytes past their text, for what follows to overwrite). Each line is its first 64
  // characters and its tail's 16-byte lane, stored in that order so that the next line's
  // first store covers what the lane adds past the line.
  QVZ_KERNEL_INLINE static void EncodeFourLines(const Avx512EncodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                const LineQuad &quad) {
    const __m512i a = _mm512_loadu_si512(in);
    const __m512i b = _mm512_loadu_si512(in + quad.lineBytes);
    const __m512i c = _mm512_loadu_si512(in + 2 * quad.lineBytes);
    const __m512i d = _mm512_loadu_si512(in + 3 * quad.lineBytes);
    const auto lane = [](const unsigned char *p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    };
    __m512i tailInput = _mm512_castsi128_si512(lane(in + 48));
    tailInput = _mm512_inserti32x4(tailInput, lane(in + quad.lineBytes + 48), 1);
    tailInput = _mm512_inserti32x4(tailInput, lane(in + 2 * quad.lineBytes + 48), 2);
    tailInput = _mm512_inserti32x4(tailInput, lane(in + 3 * quad.lineBytes + 48), 3);
    const __m512i tailBytes = _mm512_permutexvar_epi8(quad.tailSpread, tailInput);
    const __m512i tails = _mm512_mask_blend_epi8(
        quad.breakBytes,
        _mm512_permutexvar_epi8(_mm512_multishift_epi64_epi8(k.shifts, tailBytes), k.alphabet),
        quad.breaks);
    const int64_t n = quad.lineOut;
    const auto store = [](unsigned char *p, __m128i v) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
    };
    _mm512_storeu_si512(out, Characters(k, a));
    store(out + 64, _mm512_castsi512_si128(tails));
    _mm512_storeu_si512(out + n, Characters(k, b));
    store(out + n + 64, _mm512_extracti32x4_epi32(tails, 1));
    _mm512_storeu_si512(out + 2 * n, Characters(k, c));
    store(out + 2 * n + 64, _mm512_extracti32x4_epi32(tails, 2));
    _mm512_storeu_si512(out + 3 * n, Characters(k, d));
    store(out + 3 * n + 64, _mm512_extracti32x4_epi32(tails, 3));
  }

  // Sixteen groups: reads in[0..64) (a whole load costs less than one under a mask), writes
  // out[0..64).
  QVZ_KERNEL_INLINE static void EncodeBlock(const Avx512EncodeConstants &k, const unsigned char *in,
                                            unsigned char *out) {
    const __m512i bytes = _mm512_loadu_si512(in);
    _mm512_storeu_si512(out, Characters(k, bytes));
  }
  static constexpr auto EncodeBlockAfter = EncodeBlock;

  QVZ_KERNEL_INLINE static void EncodeQuad(const Avx512EncodeConstants &k, const unsigned char *in,
                                           unsigned char *out) {
    EncodeGroups(k, in, out, 4);
  }

  // ---- Decoding

  using DecodeConstants = Avx512DecodeConstants;
  static constexpr int64_t kDecodeBlock = 64;
  // The end of a text, under 64 characters, goes to the AVX2 kernel's 32-character blocks,
  // which every machine that runs this kernel runs too.
  static DecodeUntilFunction NarrowerDecoder(TextAlphabet alphabet) {
    return alphabet == TextAlphabet::kBase64Url ? kAvx2CodecKernel.decodeUntilUrl
                                                : kAvx2CodecKernel.decodeUntil;
  }
  static constexpr uint64_t kAllInAlphabet = ~uint64_t{0};

  // The bytes the decoding steps store, or'ed together, as SseOps::HighBits; the sixteen bytes
  // past a block's forty-eight are 0.
  using HighBits = __m512i;
  QVZ_KERNEL_INLINE static __m512i NoHighBits() { return _mm512_setzero_si512(); }
  // Kept in a register: spilled, it would make every round of a loop wait on a store and a load.
  QVZ_KERNEL_INLINE static void AddSeen(__m512i *seen, __m512i bytes) {
    *seen = _mm512_or_si512(*seen, bytes);
    KeepInRegister(seen);
  }
  QVZ_KERNEL_INLINE static bool AnyHighBit(__m512i seen) { return _mm512_movepi8_mask(seen) != 0; }

  static constexpr ByteTable<64> kPack = [] {
    ByteTable<64> t{};
    for (int i = 0; i < 64; ++i) t.bytes[i] = 3;  // a lane's top byte, always 0
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 3; ++j) t.bytes[3 * i + j] = static_cast<uint8_t>(4 * i + 2 - j);
    }
    return t;
  }();

  QVZ_KERNEL_INLINE static Avx512DecodeConstants MakeDecodeConstants(TextAlphabet alphabet) {
    const ByteTable<128> &values =
        alphabet == TextAlphabet::kBase64Url ? kDecodeValuesUrl : kDecodeValues;
    Avx512DecodeConstants k{LoadTable64(values.bytes),
                            LoadTable64(values.bytes + 64),
                            _mm512_set1_epi8(static_cast<char>(0x80)),
                            _mm512_set1_epi32(0x01400140),
                            _mm512_set1_epi32(0x00011000),
                            LoadTable64(kPack.bytes)};
    KeepInRegister(&k.valuesLow);
    KeepInRegister(&k.valuesHigh);
    KeepInRegister(&k.topBit);
    KeepInRegister(&k.pairWeights);
    KeepInRegister(&k.groupWeights);
    KeepInRegister(&k.pack);
    return k;
  }

  // Four 6-bit values a lane to the 48 bytes of the sixteen groups at the bottom, zeros above.
  QVZ_KERNEL_INLINE static __m512i PackGroups(__m512i values, __m512i pairWeights,
                                              __m512i groupWeights, __m512i pack) {
    const __m512i pairs = _mm512_maddubs_epi16(values, pairWeights);
    const __m512i groups = _mm512_madd_epi16(pairs, groupWeights);
    return _mm512_permutexvar_epi8(pack, groups);
  }

  // A block's values, and `marks`: the top bit set in every byte outside the alphabet.
  struct Translated {
    __m512i values, marks;
  };
  QVZ_KERNEL_INLINE static Translated Translate(const Avx512DecodeConstants &k, __m512i text) {
    const __m512i values = _mm512_permutex2var_epi8(k.valuesLow, text, k.valuesHigh);
    return {values, _mm512_or_si512(values, text)};
  }
  // Bit i set when byte i is outside the alphabet.
  QVZ_KERNEL_INLINE static uint64_t ForeignBits(const Avx512DecodeConstants &k, __m512i marks) {
    return _mm512_test_epi8_mask(marks, k.topBit);
  }
  QVZ_KERNEL_INLINE static __m512i Bytes(const Avx512DecodeConstants &k, __m512i values) {
    return PackGroups(values, k.pairWeights, k.groupWeights, k.pack);
  }
  QVZ_KERNEL_INLINE static void Store48(unsigned char *out, __m512i bytes) {
    _mm512_mask_storeu_epi8(out, FirstBytes(48), bytes);
  }

  // Decodes the 64 characters at in[0..64). Returns a mask with bit i set when in[i] is in the
  // alphabet. When all are, the 48 bytes go to out[0..48) exactly and are or'ed into `seen`;
  // otherwise nothing is written to out and the 48 bytes, right only for the groups before the
  // first foreign character, go to spill[0..64).
  QVZ_KERNEL_INLINE static uint64_t DecodeBlock(const Avx512DecodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                unsigned char *spill, __m512i *seen) {
    const Translated t = Translate(k, _mm512_loadu_si512(in));
    const uint64_t foreign = ForeignBits(k, t.marks);
    const __m512i bytes = Bytes(k, t.values);
    if (foreign != 0) {
      _mm512_storeu_si512(spill, bytes);
      return ~foreign;
    }
    AddSeen(seen, bytes);
    Store48(out, bytes);
    return kAllInAlphabet;
  }

  // The 128 characters at in[0..128): when all are in the alphabet, their 96 bytes go to
  // out[0..96) exactly, are or'ed into `seen`, and the result is true; otherwise nothing is
  // written.
  QVZ_KERNEL_INLINE static bool DecodePair(const Avx512DecodeConstants &k, const unsigned char *in,
                                           unsigned char *out, __m512i *seen) {
    const Translated first = Translate(k, _mm512_loadu_si512(in));
    const Translated second = Translate(k, _mm512_loadu_si512(in + 64));
    if (ForeignBits(k, _mm512_or_si512(first.marks, second.marks)) != 0) return false;
    const __m512i firstBytes = Bytes(k, first.values);
    const __m512i secondBytes = Bytes(k, second.values);
    AddSeen(seen, _mm512_or_si512(firstBytes, secondBytes));
    // The first store's sixteen extra bytes fall where the second block's go.
    _mm512_storeu_si512(out, firstBytes);
    Store48(out + 48, secondBytes);
    return true;
  }

  // ---- The primitives of the driver's compositions over blocks (see driver/steps.h)

  // 64 characters in a register.
  using Text = __m512i;
  QVZ_KERNEL_INLINE static __m512i LoadText(const unsigned char *in) {
    return _mm512_loadu_si512(in);
  }
  // first[0..f) and second[f..64), 0 <= f <= 64: whole loads blended under a mask are cheaper
  // than masked loads that merge.
  QVZ_KERNEL_INLINE static __m512i JoinText(const unsigned char *first, const unsigned char *second,
                                            int64_t f) {
    return _mm512_mask_blend_epi8(FirstBytes(f), LoadText(second), LoadText(first));
  }
  // Translated and Translate are above; a block's marks are what shows its foreign characters.
  using Foreign = __m512i;
  QVZ_KERNEL_INLINE static __m512i ForeignOf(const Translated &t) { return t.marks; }
  QVZ_KERNEL_INLINE static __m512i EitherForeign(__m512i a, __m512i b) {
    return _mm512_or_si512(a, b);
  }
  QVZ_KERNEL_INLINE static bool NoneForeign(const Avx512DecodeConstants &k, __m512i marks) {
    return ForeignBits(k, marks) == 0;
  }
  // The 48 bytes of a block's groups at the bottom, and 0 above.
  using Packed = __m512i;
  QVZ_KERNEL_INLINE static __m512i Pack(const Avx512DecodeConstants &k, const Translated &t) {
    return Bytes(k, t.values);
  }
  // Writes out[0..48) exactly; the whole register, out[0..64).
  QVZ_KERNEL_INLINE static void StoreBlockBytes(unsigned char *out, __m512i bytes) {
    Store48(out, bytes);
  }
  QVZ_KERNEL_INLINE static void StoreWholeBlock(unsigned char *out, __m512i bytes) {
    _mm512_storeu_si512(out, bytes);
  }

  // The longest line the driver's DecodeLine takes: three blocks in registers.
  static constexpr int64_t kMaxLineChars = 192;

  // Four whole lines of wrapped text a step, for lines of 68 to 76 characters whose characters
  // past the first 64 (the tail) and line end fit 16 bytes: each line's first 64 characters
  // are one load, and the four tails with their line ends go into the four 128-bit lanes of one
  // register, where one compare checks the four line ends. The shape, built once per layout:
  // the line ends in their lanes and the bytes they take, the tails' characters, and the pack
  // of each lane's groups to the bottom of the lane.
  struct WrappedQuad {
    __m512i ends, packTails;
    __mmask64 tailChars, endBytes;
    int64_t lineIn, lineOut;
  };
  QVZ_KERNEL_INLINE static bool FitsWrappedQuad(int64_t lineChars, int64_t endLength) {
    return lineChars > 64 && lineChars % 4 == 0 && lineChars - 64 + endLength <= 16;
  }
  static WrappedQuad MakeWrappedQuad(int64_t lineChars, int64_t endLength, uint64_t endBytes) {
    const int64_t tail = lineChars - 64;
    alignas(64) unsigned char ends[64] = {};
    alignas(64) unsigned char pack[64];
    __mmask64 endMask = 0, tailMask = 0;
    for (int lane = 0; lane < 4; ++lane) {
      for (int64_t i = 0; i < endLength; ++i) {
        ends[16 * lane + tail + i] = static_cast<unsigned char>(endBytes >> (8 * i));
      }
      endMask |= (FirstBytes(tail + endLength) & ~FirstBytes(tail)) << (16 * lane);
      tailMask |= FirstBytes(tail) << (16 * lane);
      for (int i = 0; i < 16; ++i) pack[16 * lane + i] = static_cast<unsigned char>(16 * lane + 3);
      for (int group = 0; group < 4; ++group) {
        for (int j = 0; j < 3; ++j) {
          pack[16 * lane + 3 * group + j] =
              static_cast<unsigned char>(16 * lane + 4 * group + 2 - j);
        }
      }
    }
    return {_mm512_load_si512(ends), _mm512_load_si512(pack), tailMask, endMask,
            lineChars + endLength,   lineChars / 4 * 3};
  }

  // Four lines of the quad's shape, each followed by its line end, at in[0..4 * lineIn): when
  // every character is in the alphabet and every line end is the learnt one, writes their
  // bytes to out[0..4 * lineOut), or's them into `seen` and returns true; otherwise returns
  // false. Reads up to 16 bytes past the four lines (the loads of the tails are 16 bytes);
  // whole stores reach up to out + 3 * lineOut + 64. Each line's first 48 bytes go in one
  // store of 64 and its tail in one of 16, each store's extra bytes covered by the next.
  QVZ_KERNEL_INLINE static bool DecodeFourLines(const Avx512DecodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                const WrappedQuad &quad, __m512i *seen) {
    const int64_t n = quad.lineIn;
    const auto lane = [](const unsigned char *p) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    };
    __m512i tails = _mm512_castsi128_si512(lane(in + 64));
    tails = _mm512_inserti32x4(tails, lane(in + n + 64), 1);
    tails = _mm512_inserti32x4(tails, lane(in + 2 * n + 64), 2);
    tails = _mm512_inserti32x4(tails, lane(in + 3 * n + 64), 3);
    const Translated t0 = Translate(k, _mm512_loadu_si512(in));
    const Translated t1 = Translate(k, _mm512_loadu_si512(in + n));
    const Translated t2 = Translate(k, _mm512_loadu_si512(in + 2 * n));
    const Translated t3 = Translate(k, _mm512_loadu_si512(in + 3 * n));
    // Only the tails' characters are looked up: the line ends and what follows them count as
    // nothing there.
    const __m512i tailValues =
        _mm512_maskz_permutex2var_epi8(quad.tailChars, k.valuesLow, tails, k.valuesHigh);
    const __m512i tailMarks =
        _mm512_or_si512(tailValues, _mm512_maskz_mov_epi8(quad.tailChars, tails));
    const __m512i marks = _mm512_ternarylogic_epi64(
        _mm512_ternarylogic_epi64(t0.marks, t1.marks, t2.marks, 0xFE), t3.marks, tailMarks, 0xFE);
    const __mmask64 wrongEnds = _mm512_mask_cmpneq_epi8_mask(quad.endBytes, tails, quad.ends);
    if (!_kortestz_mask64_u8(ForeignBits(k, marks), wrongEnds)) return false;
    const __m512i b0 = Bytes(k, t0.values);
    const __m512i b1 = Bytes(k, t1.values);
    const __m512i b2 = Bytes(k, t2.values);
    const __m512i b3 = Bytes(k, t3.values);
    const __m512i b4 = _mm512_permutexvar_epi8(
        quad.packTails,
        _mm512_madd_epi16(_mm512_maddubs_epi16(tailValues, k.pairWeights), k.groupWeights));
    AddSeen(seen,
            _mm512_ternarylogic_epi64(_mm512_ternarylogic_epi64(b0, b1, b2, 0xFE), b3, b4, 0xFE));
    const int64_t m = quad.lineOut;
    const auto store = [](unsigned char *p, __m128i v) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
    };
    _mm512_storeu_si512(out, b0);
    store(out + 48, _mm512_castsi512_si128(b4));
    _mm512_storeu_si512(out + m, b1);
    store(out + m + 48, _mm512_extracti32x4_epi32(b4, 1));
    _mm512_storeu_si512(out + 2 * m, b2);
    store(out + 2 * m + 48, _mm512_extracti32x4_epi32(b4, 2));
    _mm512_storeu_si512(out + 3 * m, b3);
    store(out + 3 * m + 48, _mm512_extracti32x4_epi32(b4, 3));
    return true;
  }

  // ---- uuencoding

  using UuConstants = Avx512UuConstants;

  QVZ_KERNEL_INLINE static Avx512UuConstants MakeUuConstants() {
    // Each built in a register of its own and kept there: kept as members of the record, they
    // would live in memory and every line would load them again.
    __m512i space = _mm512_set1_epi8(32), sixBits = _mm512_set1_epi8(63);
    __m512i cr = _mm512_set1_epi8('\r'), lf = _mm512_set1_epi8('\n');
    __m512i pairWeights = _mm512_set1_epi32(0x01400140);
    __m512i groupWeights = _mm512_set1_epi32(0x00011000), pack = LoadTable64(kPack.bytes);
    KeepInRegister(&space);
    KeepInRegister(&sixBits);
    KeepInRegister(&cr);
    KeepInRegister(&lf);
    KeepInRegister(&pairWeights);
    KeepInRegister(&groupWeights);
    KeepInRegister(&pack);
    return {space, sixBits, cr, lf, pairWeights, groupWeights, pack};
  }

  // The uu-line steps of SseOps, 64 characters wide: a block holds a whole line's data
  // characters, so the line ends are a mask and the driver reads the line's shape from it, and
  // loads and stores may take a count.
  using UuEnds = uint64_t;
  // chars[0..n) only, zeros above.
  QVZ_KERNEL_INLINE static __m512i LoadUuTextFirst(const unsigned char *chars, int64_t n) {
    return _mm512_maskz_loadu_epi8(FirstBytes(n), chars);
  }
  QVZ_KERNEL_INLINE static uint64_t NoUuLineEnds() { return 0; }
  // Bit i set when character i is CR or LF.
  QVZ_KERNEL_INLINE static uint64_t AddUuLineEnds(const Avx512UuConstants &k, __m512i text,
                                                  uint64_t ends) {
    // The second compare under the mask of the first: one mask for both.
    const __mmask64 notCr = _mm512_cmpneq_epi8_mask(text, k.cr);
    return ends | ~_mm512_mask_cmpneq_epi8_mask(notCr, text, k.lf);
  }
  QVZ_KERNEL_INLINE static bool AnyUuLineEnd(uint64_t ends) { return ends != 0; }
  // Bit i set when character i equals neither first[i] nor second[i].
  QVZ_KERNEL_INLINE static uint64_t UuMatchesNeither(__m512i text, __m512i first, __m512i second) {
    return _mm512_mask_cmpneq_epi8_mask(_mm512_cmpneq_epi8_mask(text, first), text, second);
  }
  // (c - 32) mod 64 is (c + 32) mod 64, which is c with bit 5 flipped, in the low six bits:
  // one ternary-logic step.
  QVZ_KERNEL_INLINE static __m512i UuBytes(const Avx512UuConstants &k, __m512i text) {
    constexpr int kXorThenAnd = (0xF0 ^ 0xCC) & 0xAA;
    const __m512i values = _mm512_ternarylogic_epi32(text, k.space, k.sixBits, kXorThenAnd);
    return PackGroups(values, k.pairWeights, k.groupWeights, k.pack);
  }
  // out[0..n) exactly, n <= 48.
  QVZ_KERNEL_INLINE static void StoreUuBytesFirst(unsigned char *out, __m512i bytes, int64_t n) {
    _mm512_mask_storeu_epi8(out, FirstBytes(n), bytes);
  }
};

}  // namespace

const CodecKernel kAvx512CodecKernel = KernelOf<Avx512Ops>("avx512");

#endif  // __x86_64__
