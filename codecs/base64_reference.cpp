// The scalar Base64 kernel: one byte at a time, written to be obviously right. It is the
// fallback on every machine, the tail of the fast kernels and the oracle they are tested
// against, so it follows the format step by step and takes no shortcut.
#include <string.h>

#include "codecs/base64_kernels.h"

namespace {

constexpr unsigned char kNoValue = 255;

// Value of one input character; codes outside '+'..'z' are foreign without a lookup.
unsigned char ValueAt(const unsigned char *in, int64_t p) {
  const unsigned char c = in[p];
  if (c < '+' || c > 'z') return kNoValue;
  return kBase64DecodeTable[c - '+'];
}

unsigned char CharOf(unsigned v) { return static_cast<unsigned char>(kBase64Alphabet[v & 63]); }

// Writes the four characters of the group of `n` (1 to 3) bytes at `in`.
void EncodeGroup(const unsigned char *in, int64_t n, unsigned char *out) {
  const unsigned b0 = in[0];
  const unsigned b1 = n > 1 ? in[1] : 0;
  const unsigned b2 = n > 2 ? in[2] : 0;
  out[0] = CharOf(b0 >> 2);
  out[1] = CharOf(((b0 & 3) << 4) | (b1 >> 4));
  out[2] = n > 1 ? CharOf(((b1 & 15) << 2) | (b2 >> 6)) : '=';
  out[3] = n > 2 ? CharOf(b2 & 63) : '=';
}

// The decoder's input and the position of the next character to read.
struct Reader {
  const unsigned char *in;
  int64_t length;
  int64_t p;
};

// Steps over foreign characters, "=" included; false when the input ends.
bool SkipAll(Reader *r) {
  while (r->p < r->length && ValueAt(r->in, r->p) == kNoValue) ++r->p;
  return r->p < r->length;
}

// The third and fourth places: a "=" met here, directly or while skipping, ends decoding.
bool SkipUntilPad(Reader *r) {
  while (r->p < r->length && ValueAt(r->in, r->p) == kNoValue) {
    if (r->in[r->p] == '=') return false;
    ++r->p;
  }
  return r->p < r->length;
}

// Decodes one group from r->p; false once decoding has stopped.
bool DecodeGroup(Reader *r, unsigned char *out, int64_t *written) {
  if (!SkipAll(r)) return false;
  const unsigned s0 = ValueAt(r->in, r->p++);
  if (!SkipAll(r)) return false;
  const unsigned s1 = ValueAt(r->in, r->p++);
  out[(*written)++] = static_cast<unsigned char>((s0 << 2) | (s1 >> 4));
  if (!SkipUntilPad(r)) return false;
  const unsigned s2 = ValueAt(r->in, r->p++);
  out[(*written)++] = static_cast<unsigned char>(((s1 & 15) << 4) | (s2 >> 2));
  if (!SkipUntilPad(r)) return false;
  const unsigned s3 = ValueAt(r->in, r->p++);
  out[(*written)++] = static_cast<unsigned char>(((s2 & 3) << 6) | s3);
  return r->p < r->length;
}

}  // namespace

int64_t encode64_slice_reference(const unsigned char *in, unsigned char *out, int64_t length,
                                 int64_t breakposition, const unsigned char *breakString,
                                 int64_t breakLength, Base64EncodeState *state) {
  if (length <= 0) return 0;
  const bool breaking = breakposition > 0 && breakLength > 0;
  int64_t written = 0;
  for (int64_t i = 0; i < length; i += 3) {
    EncodeGroup(in + i, length - i < 3 ? length - i : 3, out + written);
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

void decode64_until_reference(const unsigned char *in, unsigned char *out, int64_t length,
                              int64_t limit, Base64DecodeCursor *cursor) {
  if (length <= 0) cursor->ended = true;
  Reader r{in, length, cursor->position};
  while (!cursor->ended && r.p < limit) {
    cursor->ended = !DecodeGroup(&r, out, &cursor->written);
    cursor->position = r.p;
  }
}

const Base64Kernel kReferenceBase64Kernel = {"reference", encode64_slice_reference,
                                             decode64_until_reference};
