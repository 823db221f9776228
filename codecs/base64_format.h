// The Base64 format: the system's one definition of its alphabets, its line breaking and what
// the decoder tolerates, as tables, lengths and the state a coder carries from slice to slice.
// Everything that codes Base64 builds on this: the reference, the vector kernels and the entry
// points above them.
#pragma once

#include <stdint.h>

// Value of each character code from '+' (43) to 'z' (122), 255 for codes outside the
// alphabet. Codes below 43 or above 122 are 255 without a lookup.
extern const unsigned char kBase64DecodeTable[80];
inline constexpr char kBase64Alphabet[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The URL-safe alphabet: "-" and "_" in place of "+" and "/". Its decoding table takes both
// alphabets: "+" and "-" are 62, "/" and "_" are 63.
inline constexpr char kBase64UrlAlphabet[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
extern const unsigned char kBase64UrlDecodeTable[80];

// Bytes `encode64` writes for `length` input bytes, or -1 when that size cannot be
// represented in a signed 64-bit count.
int64_t Base64EncodedLength(int64_t length, int64_t breakposition, int64_t breakLength);

// The most the decoders write for `length` characters, ceil(3 * length / 4), and so the room
// every caller gives them: a decoding kernel writes nothing at or past it.
constexpr int64_t Base64DecodedBound(int64_t length) {
  return length > 0 ? length / 4 * 3 + (length % 4 * 3 + 3) / 4 : 0;
}

// The encoder's line state: the number of characters written since the last break. A slice
// other than the last must hold a whole number of groups (a multiple of 3 bytes).
struct Base64EncodeState {
  int64_t lineChars = 0;
};
// The decoder's cursor: `position` is where the next group starts (before any skipped
// characters), `written` the bytes written so far, `ended` set once decoding has stopped,
// `highBit` set once any byte written is 0x80 or above (so the bytes are not 7-bit). The
// kernels learn it as they store, so no caller has to read the bytes again to tag them.
struct Base64DecodeCursor {
  int64_t position = 0;
  int64_t written = 0;
  bool ended = false;
  bool highBit = false;
};
