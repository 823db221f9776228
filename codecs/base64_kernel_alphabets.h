// The translation tables of the vector kernels, one set per alphabet, as plain bytes that every
// instruction set loads into its own registers. The coding loops are the same for every
// alphabet: only these tables change.
#pragma once

#include <stdint.h>

#include "codecs/base64_format.h"
#include "codecs/uu_chars.h"

namespace {

// What the encoder's last step writes for the 6-bit values: Base64 with either alphabet, or
// uuencoding's value + 32 with the grave accent for 0.
enum class TextAlphabet { kBase64, kBase64Url, kUu };

// Value to character. Values above `saturate` count from 1 and values above `lastUpper` one
// more; that index picks the offset that is added to the value.
//
// Base64: 0 to 25 pick index 0, 26 to 51 index 1, 52 to 61 2..11, 62 index 12 and 63 index 13:
// 'A', 'a' - 26, '0' - 52, then the characters of 62 and 63 less their values.
// uuencoding: nothing saturates, 0 picks index 0 (the grave accent, 96) and 1 to 63 index 1
// (the value + 32).
struct EncodeTables {
  uint8_t saturate;
  uint8_t lastUpper;
  int8_t offsets[16];
};

constexpr EncodeTables EncodeTablesOf(TextAlphabet alphabet) {
  switch (alphabet) {
    case TextAlphabet::kBase64Url:
      return {51, 25, {65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, '-' - 62, '_' - 63, 0, 0}};
    case TextAlphabet::kUu:
      return {255, 0, {96, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    case TextAlphabet::kBase64:
    default:
      return {51, 25, {65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, '+' - 62, '/' - 63, 0, 0}};
  }
}

// Character to value, by the character's nibbles.
//
// Classes: a byte is in the alphabet exactly when its low nibble's entry and its high nibble's
// entry share no bit. Bit 0: high nibbles 0, 1 and 8 to 15 (control codes and bytes of 128 or
// more) are never in it; bit 1: with high nibble 2 only '+' (B) and '/' (F) are, and '-' (D)
// in the URL-safe alphabet; bit 2: with 3, only the digits 0 to 9; bit 3: with 4 or 6, all but
// '@' and '`' (0); bit 4: with 5, 'P' to 'Z' (0 to A), and '_' (F) in the URL-safe alphabet;
// bit 5: with 7, 'p' to 'z' (0 to A).
//
// Values: the offset added to a character is looked up at its high nibble plus a step.
// Standard alphabet: the step is -1 for '/' alone (a compare), which sends it to entry 1
// (+16) apart from '+' at 2 (+19); digits 3 -> +4, upper case 4 and 5 -> -65, lower case 6
// and 7 -> -71. URL-safe, which takes both alphabets: the step is looked up by the low nibble
// (6 for D, 9 for F, 0 otherwise), which sends '-', '/' and '_' and the letters that share
// their low nibbles to entries of their own: '+' 2 -> +19, '-' 8 -> +17, '/' 11 -> +16, '_'
// 14 -> -32, digits 3 -> +4, upper case 4, 5, 10 and 13 -> -65, lower case 6, 7, 12 and 15 ->
// -71.
struct DecodeTables {
  uint8_t lowClasses[16];
  uint8_t highClasses[16];
  bool slashStep;     // the step is a compare with the bytes of `steps` ('/'), not a lookup
  uint8_t steps[16];  // '/' in every byte, or the steps by low nibble
  int8_t offsets[16];
};

constexpr DecodeTables DecodeTablesOf(TextAlphabet alphabet) {
  constexpr uint8_t kHigh[16] = {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x20,
                                 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
  if (alphabet == TextAlphabet::kBase64Url) {
    return {{0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x35, 0x37, 0x35,
             0x37, 0x25},
            {kHigh[0], kHigh[1], kHigh[2], kHigh[3], kHigh[4], kHigh[5], kHigh[6], kHigh[7],
             kHigh[8], kHigh[9], kHigh[10], kHigh[11], kHigh[12], kHigh[13], kHigh[14], kHigh[15]},
            false,
            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 9},
            {0, 0, 19, 4, -65, -65, -71, -71, 17, 0, -65, 16, -71, -65, -32, -71}};
  }
  return {{0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x35, 0x37, 0x37, 0x37,
           0x35},
          {kHigh[0], kHigh[1], kHigh[2], kHigh[3], kHigh[4], kHigh[5], kHigh[6], kHigh[7], kHigh[8],
           kHigh[9], kHigh[10], kHigh[11], kHigh[12], kHigh[13], kHigh[14], kHigh[15]},
          true,
          {'/', '/', '/', '/', '/', '/', '/', '/', '/', '/', '/', '/', '/', '/', '/', '/'},
          {0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0}};
}

// A table of N bytes, built at compile time, that a kernel loads whole.
template <int N>
struct ByteTable {
  alignas(64) uint8_t bytes[N];
};

// The character of each 6-bit value, as the last step of the four-group encoder finds it from
// EncodeTables: kernels that look the value up in a 64-byte table load these.
constexpr ByteTable<64> EncodeCharsOf(TextAlphabet alphabet) {
  const EncodeTables tables = EncodeTablesOf(alphabet);
  ByteTable<64> chars{};
  for (int v = 0; v < 64; ++v) {
    const int index = (v > tables.saturate ? v - tables.saturate : 0) + (v > tables.lastUpper);
    chars.bytes[v] = static_cast<uint8_t>(v + tables.offsets[index]);
  }
  return chars;
}
constexpr ByteTable<64> kEncodeChars = EncodeCharsOf(TextAlphabet::kBase64);
constexpr ByteTable<64> kEncodeCharsUrl = EncodeCharsOf(TextAlphabet::kBase64Url);
constexpr ByteTable<64> kEncodeCharsUu = EncodeCharsOf(TextAlphabet::kUu);

constexpr bool EncodeCharsAre(const ByteTable<64> &chars, const char *alphabet) {
  for (int v = 0; v < 64; ++v) {
    if (chars.bytes[v] != static_cast<uint8_t>(alphabet[v])) return false;
  }
  return true;
}
static_assert(EncodeCharsAre(kEncodeChars, kBase64Alphabet));
static_assert(EncodeCharsAre(kEncodeCharsUrl, kBase64UrlAlphabet));
constexpr bool UuCharsAgree() {
  for (unsigned v = 0; v < 64; ++v) {
    if (kEncodeCharsUu.bytes[v] != UuChar(v)) return false;
  }
  return true;
}
static_assert(UuCharsAgree());

// The value of each character below 128, or 0x80 when it is outside the alphabet: kernels that
// look characters up in a 128-byte table load these. The URL-safe table takes both alphabets.
constexpr int ValueIn(const char *alphabet, int c) {
  for (int v = 0; v < 64; ++v) {
    if (static_cast<unsigned char>(alphabet[v]) == c) return v;
  }
  return -1;
}
constexpr ByteTable<128> DecodeValuesOf(TextAlphabet alphabet) {
  ByteTable<128> values{};
  for (int c = 0; c < 128; ++c) {
    int v = ValueIn(kBase64Alphabet, c);
    if (v < 0 && alphabet == TextAlphabet::kBase64Url) v = ValueIn(kBase64UrlAlphabet, c);
    values.bytes[c] = static_cast<uint8_t>(v < 0 ? 0x80 : v);
  }
  return values;
}
constexpr ByteTable<128> kDecodeValues = DecodeValuesOf(TextAlphabet::kBase64);
constexpr ByteTable<128> kDecodeValuesUrl = DecodeValuesOf(TextAlphabet::kBase64Url);

// The nibble tables decide every one of the 256 bytes as the value tables do: a byte is in the
// alphabet by its classes exactly when it has a value, and the offset they pick gives it.
constexpr bool NibbleTablesAgree(TextAlphabet alphabet, const ByteTable<128> &values) {
  const DecodeTables t = DecodeTablesOf(alphabet);
  for (int c = 0; c < 256; ++c) {
    const int high = c >> 4;
    const int low = c & 15;
    const bool inByClasses = (t.lowClasses[low] & t.highClasses[high]) == 0;
    const bool inByValue = c < 128 && values.bytes[c] < 64;
    if (inByClasses != inByValue) return false;
    if (!inByValue) continue;
    const int step = t.slashStep ? (c == t.steps[0] ? -1 : 0) : t.steps[low];
    const int index = (high + step) & 0xFF;
    const int offset = index & 0x80 ? 0 : t.offsets[index & 15];
    if (((c + offset) & 0xFF) != values.bytes[c]) return false;
  }
  return true;
}
static_assert(NibbleTablesAgree(TextAlphabet::kBase64, kDecodeValues));
static_assert(NibbleTablesAgree(TextAlphabet::kBase64Url, kDecodeValuesUrl));

// Character to value for the standard alphabet by a hash of the character itself, with no
// nibble masks: a byte shuffle indexes by the low nibble (and gives 0 for bytes of 128 or
// more), and its result averaged (rounding up) with the character shifted right by 3 is the
// hash, which a second shuffle looks up. The shift is of 32-bit lanes, so the low three bits
// of the next byte of the lane come into the top three bits of the shifted byte; for a byte
// below 128 they only reach bits 4 to 6 of the hash, which the lookup ignores, and for a byte
// of 128 or more any result rejects it (see HashedTablesAgree, which runs every byte with
// every such neighbour).
//
// The value: the character plus deltaValues[hash of deltaAsso], a saturating signed add. The
// check: the character plus checkValues[hash of checkAsso], likewise; the top bit of the sum is
// set exactly when the character is not in the alphabet. Every entry of checkValues is
// negative, minus the smallest alphabet character of its hash (or -128 when none has it), so
// the sum is negative for every smaller character and for every byte of 128 or more.
//
// Only the standard alphabet has such tables: with the URL-safe one, which takes both
// alphabets, no delta table lets "-" and "_" share the hash with the letters of their low
// nibbles.
struct HashedDecodeTables {
  uint8_t deltaAsso[16];
  int8_t deltaValues[16];
  uint8_t checkAsso[16];
  uint8_t checkValues[16];
};

constexpr HashedDecodeTables kHashedDecodeTables = {
    {0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 12, 0, 0, 0, 14},
    {0, 0, 0, 4, 4, -65, -65, -71, -71, 19, 16, -65, -65, -71, -71, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 4, 8, 12, 12, 12, 8},
    {0x80, 0x80, 0x80, 0xD0, 0xBF, 0xB0, 0x9F, 0xD5, 0xB8, 0xB5, 0x98, 0xB4, 0x80, 0x94, 0x80,
     0x80}};

// The byte steps of the hashed lookup, as the vector instructions do them.
constexpr uint8_t ShuffleByte(const uint8_t (&table)[16], int index) {
  return index & 0x80 ? 0 : table[index & 15];
}
constexpr uint8_t AddSaturated(uint8_t a, uint8_t b) {
  const int sum = static_cast<int8_t>(a) + static_cast<int8_t>(b);
  return static_cast<uint8_t>(sum < -128 ? -128 : sum > 127 ? 127 : sum);
}
constexpr uint8_t HashOf(const uint8_t (&asso)[16], int c, int nextLowBits) {
  const int shifted = ((c >> 3) | (nextLowBits << 5)) & 0xFF;
  return static_cast<uint8_t>((ShuffleByte(asso, c) + shifted + 1) >> 1);
}

// The hashed tables decide every one of the 256 bytes, whatever the low three bits of the
// byte after it, as the value table does.
constexpr bool HashedTablesAgree(const HashedDecodeTables &t, const ByteTable<128> &values) {
  uint8_t deltas[16] = {};
  for (int i = 0; i < 16; ++i) deltas[i] = static_cast<uint8_t>(t.deltaValues[i]);
  for (int c = 0; c < 256; ++c) {
    const bool inByValue = c < 128 && values.bytes[c] < 64;
    for (int next = 0; next < 8; ++next) {
      const uint8_t check =
          AddSaturated(ShuffleByte(t.checkValues, HashOf(t.checkAsso, c, next)), c);
      if (((check & 0x80) == 0) != inByValue) return false;
      const uint8_t value = AddSaturated(ShuffleByte(deltas, HashOf(t.deltaAsso, c, next)), c);
      if (inByValue && value != values.bytes[c]) return false;
    }
  }
  return true;
}
static_assert(HashedTablesAgree(kHashedDecodeTables, kDecodeValues));

// A byte mask that takes the first f bytes of a block from one load and the rest from another:
// the 32 (or 16) bytes at kJoinSelect + 32 - f are 0 for the first f and all ones after.
alignas(64) constexpr uint8_t kJoinSelect[64] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace
