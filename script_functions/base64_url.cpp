// EncodeBase64URLQVZ and DecodeBase64URLQVZ: the base64url alphabet ("-" and "_" for "+" and
// "/") without padding, by translating around the standard codec.
#include <stdlib.h>
#include <string.h>

#include "codecs/base64_block.h"
#include "host/exceptions.h"
#include "host/string_views.h"
#include "script_functions/base64_buffers.h"
#include "script_functions/functions.h"

namespace {

// The working copy has room for the "=" that fill the input up to a whole group.
constexpr int64_t kPadRoom = 4;

// Sixteen characters a step, in the compiler's generic vectors (SSE2 on x86-64, which every
// such CPU has): a comparison gives a mask of all ones for each byte that matches, and the
// mask picks the distance to add to that byte.
using Chars16 = unsigned char __attribute__((vector_size(16)));
constexpr int64_t kStep = sizeof(Chars16);

unsigned char Swapped(unsigned char c, unsigned char a, unsigned char forA, unsigned char b,
                      unsigned char forB) {
  return c == a ? forA : c == b ? forB : c;
}

// Copies `count` characters from `in` to `out` (which may be the same), writing `forA` for
// every `a` and `forB` for every `b`.
void TranslateCopy(const unsigned char *in, unsigned char *out, int64_t count, unsigned char a,
                   unsigned char forA, unsigned char b, unsigned char forB) {
  int64_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    Chars16 v;
    memcpy(&v, in + i, sizeof v);
    const Chars16 isA = reinterpret_cast<Chars16>(v == a);
    const Chars16 isB = reinterpret_cast<Chars16>(v == b);
    v +=
        (isA & static_cast<unsigned char>(forA - a)) | (isB & static_cast<unsigned char>(forB - b));
    memcpy(out + i, &v, sizeof v);
  }
  for (; i < count; ++i) out[i] = Swapped(in[i], a, forA, b, forB);
}

void ToUrlAlphabet(unsigned char *text, int64_t count) {
  TranslateCopy(text, text, count, '+', '-', '/', '_');
}

// At most two "=", and only at the very end: padding before a final break string stays.
int64_t WithoutFinalPadding(const unsigned char *text, int64_t count) {
  for (int dropped = 0; dropped < 2 && count > 0 && text[count - 1] == '='; ++dropped) --count;
  return count;
}

REALstring RaiseOutOfMemory() {
  RaiseException("OutOfMemoryException", "Failed to allocate temporary buffer");
  return nullptr;
}

}  // namespace

REALstring EncodeBase64url(REALstring s, int64_t breakposition, REALstring breakstring) {
  if (!s) return nullptr;
  rbData input(s);
  rbData lineBreak(breakstring);
  unsigned char *out = nullptr;
  const int64_t written = EncodeIntoNewBuffer(input, breakposition, lineBreak, &out, ToUrlAlphabet);
  REALstring result = BuildCodecResult(out, WithoutFinalPadding(out, written));
  free(out);
  return result;
}

REALstring DecodeBase64url(REALstring s) {
  if (!s) return nullptr;
  rbData input(s);
  int64_t workSize = 0;
  if (__builtin_add_overflow(input.length, kPadRoom, &workSize)) return RaiseOutOfMemory();
  unsigned char *work = workSize > 0 ? AllocateZeroed(workSize) : nullptr;
  if (!work) return RaiseOutOfMemory();

  // The host's bytes are read, never changed: the translation writes the working copy.
  TranslateCopy(input.data, work, input.length, '-', '+', '_', '/');
  // Every byte counts towards the whole group, skipped characters and line ends included.
  int64_t decodeLength = input.length;
  while (decodeLength % 4 != 0) work[decodeLength++] = '=';

  unsigned char *out = AllocateDecodeBuffer(decodeLength);
  if (!out) {
    free(work);  // given back before the raise, which itself needs memory
    return RaiseOutOfMemory();
  }
  REALstring result = BuildCodecResult(out, decode64(work, out, decodeLength));
  free(out);
  free(work);
  return result;
}
