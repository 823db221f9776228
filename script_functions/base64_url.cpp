// EncodeBase64URLQVZ and DecodeBase64URLQVZ: the base64url alphabet ("-" and "_" for "+" and
// "/") without padding. The kernels code that alphabet themselves, so neither function makes
// a pass of its own over the text, but for a break string that holds "+" or "/".
#include <string.h>

#include "codecs/base64_block.h"
#include "compiler/compiler.h"
#include "host/exceptions.h"
#include "host/string_views.h"
#include "script_functions/base64_buffers.h"
#include "script_functions/functions.h"

namespace {

// The decoder has always taken room for a working copy of the input with the "=" that fill it
// up to a whole group; that room is still part of its one block, so that a call fails for want
// of memory exactly where it failed before.
constexpr int64_t kPadRoom = 4;

// Every "+" and "/" of the text becomes "-" and "_". Only break strings can hold them.
void ToUrlAlphabet(unsigned char *text, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if (text[i] == '+') text[i] = '-';
    if (text[i] == '/') text[i] = '_';
  }
}

bool HoldsStandardCharacters(const rbData &lineBreak) {
  return lineBreak.length > 0 &&
         (memchr(lineBreak.data, '+', static_cast<size_t>(lineBreak.length)) ||
          memchr(lineBreak.data, '/', static_cast<size_t>(lineBreak.length)));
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
  OutputBuffer out;
  const int64_t written = EncodeIntoNewBuffer(input, breakposition, lineBreak, &out, encode64url);
  if (written > 0 && breakposition > 0 && HoldsStandardCharacters(lineBreak))
    ToUrlAlphabet(out.bytes, written);
  return BuildEncodedText(out.bytes, WithoutFinalPadding(out.bytes, written), breakposition,
                          lineBreak);
}

REALstring DecodeBase64url(REALstring s) {
  if (!s) return nullptr;
  rbData input(s);
  // The text is decoded as it stands: filling it up to a whole group with "=" changes nothing
  // the decoder writes, since it stops at the end of the text wherever "=" would stop it.
  int64_t workRoom = 0;
  if (QVZ_ADD_OVERFLOWS(input.length, kPadRoom, &workRoom)) return RaiseOutOfMemory();
  const int64_t decodeLength = input.length + (4 - input.length % 4) % 4;
  OutputBuffer out;
  if (!ReserveDecodeOutput(&out, decodeLength, workRoom)) return RaiseOutOfMemory();
  bool highBit = false;
  const int64_t written = decode64url(input.data, out.bytes, input.length, &highBit);
  return BuildDecodedResult(out.bytes, written, highBit);
}
