// The NEON Base64 kernel for aarch64: eight groups per encoding step, sixteen characters per
// decoding step. AdvSIMD is part of every aarch64 CPU, so the dispatch hands this kernel out
// there without asking; this file is built only for aarch64.
//
// The steps keep to the patterns that run well on every aarch64 core: table lookups with
// TBL, and the interleaving loads and stores LD3 and ST4 for the encoder's planes of bytes.
#if defined(__aarch64__)

#if !defined(__ARM_NEON)
#error "base64_neon.cpp needs AdvSIMD (__ARM_NEON)"
#endif

#include <arm_neon.h>
#include <stdint.h>
#include <string.h>

#include "codecs/base64_kernel_alphabets.h"
#include "codecs/base64_kernel_driver.h"
#include "codecs/base64_simd_kernels.h"

namespace {

// uuencoding's 64 characters in value order: the value + 32, the grave accent for 0. The
// Base64 alphabets come from the block codec's own tables.
struct UuCharacterTable {
  uint8_t chars[64];
};

constexpr UuCharacterTable MakeUuCharacters() {
  UuCharacterTable table{};
  for (int v = 0; v < 64; ++v) table.chars[v] = static_cast<uint8_t>(v == 0 ? '`' : v + 32);
  return table;
}

constexpr UuCharacterTable kUuCharacters = MakeUuCharacters();

// The 64 characters of an alphabet in value order: what one four-register TBL translates.
const uint8_t *CharactersOf(TextAlphabet alphabet) {
  if (alphabet == TextAlphabet::kBase64Url) {
    return reinterpret_cast<const uint8_t *>(kBase64UrlAlphabet);
  }
  if (alphabet == TextAlphabet::kUu) return kUuCharacters.chars;
  return reinterpret_cast<const uint8_t *>(kBase64Alphabet);
}

// The encoder's constants: the alphabet in four registers, and for the four-group step the
// selections and shifts that put each group's four 6-bit values in place (see EncodeQuad).
struct NeonEncodeConstants {
  uint8x16x4_t alphabet;
  uint8x16_t quadHigh, quadLow;
  int8x16_t quadHighShift, quadLowShift;
};

// The decoder's constants: the alphabet's DecodeTables, and the gather of the three bytes of
// each group from the 24-bit values (see PackGroups).
struct NeonDecodeConstants {
  uint8x16_t nibble, lowClasses, highClasses, steps, offsets, pack;
  bool slashStep;
};

struct NeonUuConstants {
  uint8x16_t space, sixBits, cr, lf, pack;
};

constexpr uint32_t kNeonAllInAlphabet = 0xFFFF;

// Bit i set when byte i of `zeroWhereIn` is 0, from the bytes' own weights: two additions
// across the halves. Only asked when a block is not all in the alphabet.
QVZ_KERNEL_INLINE uint32_t InAlphabetMask(uint8x16_t zeroWhereIn) {
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vandq_u8(vceqzq_u8(zeroWhereIn), weights);
  return vaddv_u8(vget_low_u8(bits)) | (static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8);
}

QVZ_KERNEL_INLINE bool AllZero(uint8x16_t v) { return vmaxvq_u8(v) == 0; }

// Writes the twelve bytes at the bottom of `bytes` to out[0..12) exactly.
QVZ_KERNEL_INLINE void StoreTwelve(uint8x16_t bytes, unsigned char *out) {
  vst1_u8(out, vget_low_u8(bytes));
  vst1q_lane_u32(reinterpret_cast<uint32_t *>(out + 8), vreinterpretq_u32_u8(bytes), 2);
}

struct NeonDecoded {
  uint8x16_t foreign;  // 0 exactly where the character is in the alphabet
  uint8x16_t bytes;    // the twelve bytes of the four groups at the bottom
};

// The vector steps for aarch64, as the kernel driver takes them (Base64VectorOps).
struct NeonOps {
  // ---- Encoding --------------------------------------------------------------------------

  using EncodeConstants = NeonEncodeConstants;
  static constexpr int64_t kBlockGroups = 8;
  static constexpr int64_t kEncodeLoad = 24;

  // The four-group step works on the sixteen output positions at once: position 4g + j holds
  // value j of group g, which is (high << hs) | (low >> ls) & 63 for a byte `high` and a byte
  // `low` of the group (b0, b0 | b1, b1 | b2, b2): the selections pick them, the shifts (right
  // where negative, to 0 for -8) move their bits into place.
  QVZ_KERNEL_INLINE static NeonEncodeConstants MakeEncodeConstants(TextAlphabet alphabet) {
    NeonEncodeConstants k{
        vld1q_u8_x4(CharactersOf(alphabet)),
        {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11},
        {255, 1, 2, 255, 255, 4, 5, 255, 255, 7, 8, 255, 255, 10, 11, 255},
        {-2, 4, 2, 0, -2, 4, 2, 0, -2, 4, 2, 0, -2, 4, 2, 0},
        {0, -4, -6, 0, 0, -4, -6, 0, 0, -4, -6, 0, 0, -4, -6, 0},
    };
    KeepInRegister(&k.quadHigh);
    KeepInRegister(&k.quadLow);
    KeepInRegister(&k.quadHighShift);
    KeepInRegister(&k.quadLowShift);
    return k;
  }

  // Eight groups from their three planes of bytes: reads in[0..24) exactly, writes
  // out[0..32) exactly.
  QVZ_KERNEL_INLINE static void EncodeBlock(const NeonEncodeConstants &k, const unsigned char *in,
                                            unsigned char *out) {
    const uint8x8x3_t bytes = vld3_u8(in);
    const uint8x8_t sixBits = vdup_n_u8(63);
    uint8x8x4_t values;
    values.val[0] = vshr_n_u8(bytes.val[0], 2);
    values.val[1] = vand_u8(vsli_n_u8(vshr_n_u8(bytes.val[1], 4), bytes.val[0], 4), sixBits);
    values.val[2] = vand_u8(vsli_n_u8(vshr_n_u8(bytes.val[2], 6), bytes.val[1], 2), sixBits);
    values.val[3] = vand_u8(bytes.val[2], sixBits);
    uint8x8x4_t text;
    for (int i = 0; i < 4; ++i) text.val[i] = vqtbl4_u8(k.alphabet, values.val[i]);
    vst4_u8(out, text);
  }

  // Nothing is gained from the bytes before a block's input here.
  static constexpr auto EncodeBlockAfter = EncodeBlock;

  // Four groups: reads in[0..16) and writes out[0..16); the caller keeps both inside its
  // buffers.
  QVZ_KERNEL_INLINE static void EncodeQuad(const NeonEncodeConstants &k, const unsigned char *in,
                                           unsigned char *out) {
    const uint8x16_t bytes = vld1q_u8(in);
    const uint8x16_t high = vshlq_u8(vqtbl1q_u8(bytes, k.quadHigh), k.quadHighShift);
    const uint8x16_t low = vshlq_u8(vqtbl1q_u8(bytes, k.quadLow), k.quadLowShift);
    const uint8x16_t values = vandq_u8(vorrq_u8(high, low), vdupq_n_u8(63));
    vst1q_u8(out, vqtbl4q_u8(k.alphabet, values));
  }

  // ---- Decoding --------------------------------------------------------------------------

  using DecodeConstants = NeonDecodeConstants;
  static constexpr int64_t kDecodeBlock = 16;
  static constexpr uint32_t kAllInAlphabet = kNeonAllInAlphabet;

  // The bytes the decoding steps store, or'ed together: any top bit set means a byte of 0x80
  // or above. The lanes past a block's twelve bytes are 0, so whole vectors are or'ed in.
  using HighBits = uint8x16_t;
  QVZ_KERNEL_INLINE static uint8x16_t NoHighBits() { return vdupq_n_u8(0); }
  // Kept in a register: spilled, it would make every round of a loop wait on a store and a load.
  QVZ_KERNEL_INLINE static void AddSeen(uint8x16_t *seen, uint8x16_t bytes) {
    *seen = vorrq_u8(*seen, bytes);
    KeepInRegister(seen);
  }
  QVZ_KERNEL_INLINE static bool AnyHighBit(uint8x16_t seen) { return vmaxvq_u8(seen) >= 0x80; }

  QVZ_KERNEL_INLINE static NeonDecodeConstants MakeDecodeConstants(TextAlphabet alphabet) {
    const DecodeTables tables = DecodeTablesOf(alphabet);
    NeonDecodeConstants k{
        vdupq_n_u8(0x0F),
        vld1q_u8(tables.lowClasses),
        vld1q_u8(tables.highClasses),
        vld1q_u8(tables.steps),
        vreinterpretq_u8_s8(vld1q_s8(tables.offsets)),
        {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 255, 255, 255, 255},
        tables.slashStep,
    };
    KeepInRegister(&k.nibble);
    KeepInRegister(&k.lowClasses);
    KeepInRegister(&k.highClasses);
    KeepInRegister(&k.steps);
    KeepInRegister(&k.offsets);
    KeepInRegister(&k.pack);
    return k;
  }

  // Four 6-bit values a group, in order, to the group's three bytes at lane bytes 0 to 11.
  // Shift-and-insert joins v0 v1 into twelve bits of each 16-bit lane, then those pairs into
  // 24 bits of each 32-bit lane; the bits a shift pushes past a lane's top fall in the byte
  // that the gather leaves out.
  QVZ_KERNEL_INLINE static uint8x16_t PackGroups(uint8x16_t values, uint8x16_t pack) {
    const uint16x8_t lanes = vreinterpretq_u16_u8(values);
    const uint16x8_t pairs = vsliq_n_u16(vshrq_n_u16(lanes, 8), lanes, 6);
    const uint32x4_t words = vreinterpretq_u32_u16(pairs);
    const uint32x4_t groups = vsliq_n_u32(vshrq_n_u32(words, 16), words, 12);
    return vqtbl1q_u8(vreinterpretq_u8_u32(groups), pack);
  }

  QVZ_KERNEL_INLINE static NeonDecoded DecodeChars(const NeonDecodeConstants &k, uint8x16_t text) {
    const Translated t = Translate(k, text);
    return {t.foreign, Pack(k, t)};
  }

  // Decodes the sixteen characters at in[0..16). Returns a mask with bit i set when in[i] is in
  // the alphabet. When all are, the twelve bytes go to out[0..12) exactly; otherwise nothing is
  // written to out and the twelve bytes, right only for the groups before the first foreign
  // character, go to spill[0..16). The bytes written to out are or'ed into `seen`.
  QVZ_KERNEL_INLINE static uint32_t DecodeBlock(const NeonDecodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                unsigned char *spill, uint8x16_t *seen) {
    const NeonDecoded block = DecodeChars(k, vld1q_u8(in));
    if (!AllZero(block.foreign)) {
      vst1q_u8(spill, block.bytes);
      return InAlphabetMask(block.foreign);
    }
    AddSeen(seen, block.bytes);
    StoreTwelve(block.bytes, out);
    return kNeonAllInAlphabet;
  }

  // Two blocks: the 32 characters at in[0..32). When all are in the alphabet, the 24 bytes go
  // to out[0..24) exactly, are or'ed into `seen`, and the result is true; otherwise nothing is
  // written.
  QVZ_KERNEL_INLINE static bool DecodePair(const NeonDecodeConstants &k, const unsigned char *in,
                                           unsigned char *out, uint8x16_t *seen) {
    const NeonDecoded first = DecodeChars(k, vld1q_u8(in));
    const NeonDecoded second = DecodeChars(k, vld1q_u8(in + 16));
    if (!AllZero(vorrq_u8(first.foreign, second.foreign))) return false;
    AddSeen(seen, vorrq_u8(first.bytes, second.bytes));
    // The first store's four extra bytes fall where the second block's go.
    vst1q_u8(out, first.bytes);
    StoreTwelve(second.bytes, out + 12);
    return true;
  }

  // ---- The primitives of the driver's compositions over blocks (see driver/steps.h)

  // Sixteen characters in a register.
  using Text = uint8x16_t;
  QVZ_KERNEL_INLINE static uint8x16_t LoadText(const unsigned char *in) { return vld1q_u8(in); }
  // first[0..f) and second[f..16), 0 <= f <= 16, from whole loads of both.
  QVZ_KERNEL_INLINE static uint8x16_t JoinText(const unsigned char *first,
                                               const unsigned char *second, int64_t f) {
    return vbslq_u8(vld1q_u8(kJoinSelect + 32 - f), vld1q_u8(second), vld1q_u8(first));
  }

  // A block's 6-bit values, and `foreign`: 0 exactly in the bytes of alphabet characters.
  struct Translated {
    uint8x16_t values, foreign;
  };
  QVZ_KERNEL_INLINE static Translated Translate(const NeonDecodeConstants &k, uint8x16_t text) {
    const uint8x16_t high = vshrq_n_u8(text, 4);
    const uint8x16_t low = vandq_u8(text, k.nibble);
    const uint8x16_t foreign =
        vandq_u8(vqtbl1q_u8(k.lowClasses, low), vqtbl1q_u8(k.highClasses, high));
    const uint8x16_t step = k.slashStep ? vceqq_u8(text, k.steps) : vqtbl1q_u8(k.steps, low);
    const uint8x16_t index = vaddq_u8(high, step);
    return {vaddq_u8(text, vqtbl1q_u8(k.offsets, index)), foreign};
  }
  using Foreign = uint8x16_t;
  QVZ_KERNEL_INLINE static uint8x16_t ForeignOf(const Translated &t) { return t.foreign; }
  QVZ_KERNEL_INLINE static uint8x16_t EitherForeign(uint8x16_t a, uint8x16_t b) {
    return vorrq_u8(a, b);
  }
  QVZ_KERNEL_INLINE static bool NoneForeign(const NeonDecodeConstants &, uint8x16_t foreign) {
    return AllZero(foreign);
  }

  // The twelve bytes of a block's groups in lane bytes 0 to 11, and 0 above.
  using Packed = uint8x16_t;
  QVZ_KERNEL_INLINE static uint8x16_t Pack(const NeonDecodeConstants &k, const Translated &t) {
    return PackGroups(t.values, k.pack);
  }
  // Writes out[0..12) exactly; the whole register, out[0..16).
  QVZ_KERNEL_INLINE static void StoreBlockBytes(unsigned char *out, uint8x16_t bytes) {
    StoreTwelve(bytes, out);
  }
  QVZ_KERNEL_INLINE static void StoreWholeBlock(unsigned char *out, uint8x16_t bytes) {
    vst1q_u8(out, bytes);
  }

  // The characters of one line of wrapped text held in registers: the longest line the
  // driver's DecodeLine takes.
  static constexpr int64_t kMaxLineChars = 80;

  // ---- uuencoding ------------------------------------------------------------------------

  using UuConstants = NeonUuConstants;

  QVZ_KERNEL_INLINE static NeonUuConstants MakeUuConstants() {
    NeonUuConstants k{vdupq_n_u8(32), vdupq_n_u8(63), vdupq_n_u8('\r'), vdupq_n_u8('\n'),
                      MakeDecodeConstants(TextAlphabet::kBase64).pack};
    KeepInRegister(&k.space);
    KeepInRegister(&k.sixBits);
    KeepInRegister(&k.cr);
    KeepInRegister(&k.lf);
    KeepInRegister(&k.pack);
    return k;
  }

  // The uu-line steps of SseOps. A character's value is (c - 32) mod 64, so the space and the
  // grave accent both stand for 0.
  using UuEnds = uint8x16_t;
  QVZ_KERNEL_INLINE static uint8x16_t NoUuLineEnds() { return vdupq_n_u8(0); }
  QVZ_KERNEL_INLINE static uint8x16_t AddUuLineEnds(const NeonUuConstants &k, uint8x16_t text,
                                                    uint8x16_t ends) {
    return vorrq_u8(ends, vorrq_u8(vceqq_u8(text, k.cr), vceqq_u8(text, k.lf)));
  }
  QVZ_KERNEL_INLINE static bool AnyUuLineEnd(uint8x16_t ends) { return !AllZero(ends); }
  QVZ_KERNEL_INLINE static uint8x16_t UuBytes(const NeonUuConstants &k, uint8x16_t text) {
    const uint8x16_t values = vandq_u8(vsubq_u8(text, k.space), k.sixBits);
    return PackGroups(values, k.pack);
  }
};

}  // namespace

const CodecKernel kNeonCodecKernel = KernelOf<NeonOps>("neon");

#endif  // __aarch64__
