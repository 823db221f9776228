// The scalar Base64 kernel: one byte at a time, written to be obviously right. It is the
// fallback on every machine, the tail of the fast kernels and the oracle they are tested
// against, so it follows the format step by step and takes no shortcut.
#include <string.h>

#include "codecs/base64_kernels.h"

namespace {

constexpr unsigned char kNoValue = 255;

// The decoder's input, the position of the next character to read, and the decoding table of
// the alphabet: the standard one, or the URL-safe one, which takes both alphabets.
struct Reader {
  const unsigned char *in;
  int64_t length;
  int64_t p;
  const unsigned char *table;
};

// Value of one input character; codes outside '+'..'z' are foreign without a lookup.
unsigned char ValueAt(const Reader *r, int64_t p) {
  const unsigned char c = r->in[p];
  if (c < '+' || c > 'z') return kNoValue;
  return r->table[c - '+'];
}

unsigned char CharOf(const char *alphabet, unsigned v) {
  return static_cast<unsigned char>(alphabet[v & 63]);
}

// Writes the four characters of the group of `n` (1 to 3) bytes at `in`.
void EncodeGroup(const char *alphabet, const unsigned char *in, int64_t n, unsigned char *out) {
  const unsigned b0 = in[0];
  const unsigned b1 = n > 1 ? in[1] : 0;
  const unsigned b2 = n > 2 ? in[2] : 0;
  out[0] = CharOf(alphabet, b0 >> 2);
  out[1] = CharOf(alphabet, ((b0 & 3) << 4) | (b1 >> 4));
  out[2] = n > 1 ? CharOf(alphabet, ((b1 & 15) << 2) | (b2 >> 6)) : '=';
  out[3] = n > 2 ? CharOf(alphabet, b2 & 63) : '=';
}

// Steps over foreign characters, "=" included; false when the input ends.
bool SkipAll(Reader *r) {
  while (r->p < r->length && ValueAt(r, r->p) == kNoValue) ++r->p;
  return r->p < r->length;
}

// The third and fourth places: a "=" met here, directly or while skipping, ends decoding.
bool SkipUntilPad(Reader *r) {
  while (r->p < r->length && ValueAt(r, r->p) == kNoValue) {
    if (r->in[r->p] == '=') return false;
    ++r->p;
  }
  return r->p < r->length;
}

// Where decoded bytes go: the output, the count written, and every byte written or'ed
// together, whose top bit says whether any was 0x80 or above.
struct Writer {
  unsigned char *out;
  int64_t written;
  unsigned seen;
};

void Put(Writer *w, unsigned byte) {
  w->out[w->written++] = static_cast<unsigned char>(byte);
  w->seen |= byte;
}

// Decodes one group from r->p; false once decoding has stopped.
bool DecodeGroup(Reader *r, Writer *w) {
  if (!SkipAll(r)) return false;
  const unsigned s0 = ValueAt(r, r->p++);
  if (!SkipAll(r)) return false;
  const unsigned s1 = ValueAt(r, r->p++);
  Put(w, (s0 << 2) | (s1 >> 4));
  if (!SkipUntilPad(r)) return false;
  const unsigned s2 = ValueAt(r, r->p++);
  Put(w, ((s1 & 15) << 4) | (s2 >> 2));
  if (!SkipUntilPad(r)) return false;
  const unsigned s3 = ValueAt(r, r->p++);
  Put(w, ((s2 & 3) << 6) | s3);
  return r->p < r->length;
}

int64_t EncodeSlice(const char *alphabet, const unsigned char *in, unsigned char *out,
                    int64_t length, int64_t breakposition, const unsigned char *breakString,
                    int64_t breakLength, Base64EncodeState *state) {
  if (length <= 0) return 0;
  const bool breaking = breakposition > 0 && breakLength > 0;
  int64_t written = 0;
  for (int64_t i = 0; i < length; i += 3) {
    EncodeGroup(alphabet, in + i, length - i < 3 ? length - i : 3, out + written);
    written += 4;
    if (!breaking) continue;
    // The counter is tested after every group, the last one too.
    state->lineChars += 4;
    if (state->lineChars >= breakposition) {
      memcpy(out + written, breakString, static_cast<size_t>(breakLength));
      written += breakLength;
      state->lineChars = 0;
    }
  }
  return written;
}

void DecodeUntil(const unsigned char *table, const unsigned char *in, unsigned char *out,
                 int64_t length, int64_t limit, Base64DecodeCursor *cursor) {
  if (length <= 0) cursor->ended = true;
  Reader r{in, length, cursor->position, table};
  Writer w{out, cursor->written, 0};
  while (!cursor->ended && r.p < limit) {
    cursor->ended = !DecodeGroup(&r, &w);
    cursor->position = r.p;
  }
  cursor->written = w.written;
  if (w.seen & 0x80) cursor->highBit = true;
}

}  // namespace

int64_t encode64_slice_reference(const unsigned char *in, unsigned char *out, int64_t length,
                                 int64_t breakposition, const unsigned char *breakString,
                                 int64_t breakLength, Base64EncodeState *state) {
  return EncodeSlice(kBase64Alphabet, in, out, length, breakposition, breakString, breakLength,
                     state);
}

int64_t encode64url_slice_reference(const unsigned char *in, unsigned char *out, int64_t length,
                                    int64_t breakposition, const unsigned char *breakString,
                                    int64_t breakLength, Base64EncodeState *state) {
  return EncodeSlice(kBase64UrlAlphabet, in, out, length, breakposition, breakString, breakLength,
                     state);
}

void decode64_until_reference(const unsigned char *in, unsigned char *out, int64_t length,
                              int64_t limit, Base64DecodeCursor *cursor) {
  DecodeUntil(kBase64DecodeTable, in, out, length, limit, cursor);
}

void decode64url_until_reference(const unsigned char *in, unsigned char *out, int64_t length,
                                 int64_t limit, Base64DecodeCursor *cursor) {
  DecodeUntil(kBase64UrlDecodeTable, in, out, length, limit, cursor);
}

const CodecKernel kReferenceCodecKernel = {"reference",
                                           encode64_slice_reference,
                                           decode64_until_reference,
                                           encode64url_slice_reference,
                                           decode64url_until_reference,
                                           uu_encode_lines_reference,
                                           uu_decode_lines_reference};
