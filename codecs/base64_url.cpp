// EncodeBase64URLQVZ and DecodeBase64URLQVZ: the base64url alphabet ("-" and "_" for "+" and
// "/") without padding, by translating around the standard codec.
#include <stdlib.h>
#include <string.h>

#include "codecs/base64_block.h"
#include "codecs/base64_buffers.h"
#include "codecs/functions.h"
#include "host/exceptions.h"
#include "host/string_views.h"

namespace {

// The working copy has room for the "=" that fill the input up to a whole group.
constexpr int64_t kPadRoom = 4;

void ToUrlAlphabet(unsigned char *text, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if (text[i] == '+') text[i] = '-';
    if (text[i] == '/') text[i] = '_';
  }
}

void FromUrlAlphabet(unsigned char *text, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if (text[i] == '-') text[i] = '+';
    if (text[i] == '_') text[i] = '/';
  }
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
  const int64_t written = EncodeIntoNewBuffer(input, breakposition, lineBreak, &out);
  REALstring result = nullptr;
  if (out && written > 0) {
    ToUrlAlphabet(out, written);
    result = BuildCodecResult(out, WithoutFinalPadding(out, written));
  }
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

  if (input.length > 0) memcpy(work, input.data, static_cast<size_t>(input.length));
  FromUrlAlphabet(work, input.length);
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
