// EncodeBase64QVZ and DecodeBase64QVZ: Base64 on the stored bytes of a whole string.
#include <stdlib.h>

#include "codecs/base64_block.h"
#include "host/string_views.h"
#include "script_functions/base64_buffers.h"
#include "script_functions/functions.h"

REALstring EncodeBase64(REALstring s, int64_t breakposition, REALstring breakstring) {
  if (!s) return nullptr;
  rbData input(s);
  rbData lineBreak(breakstring);
  unsigned char *out = nullptr;
  const int64_t written = EncodeIntoNewBuffer(input, breakposition, lineBreak, &out);
  REALstring result = BuildCodecResult(out, written);
  free(out);
  return result;
}

REALstring DecodeBase64(REALstring s) {
  if (!s) return nullptr;
  rbData input(s);
  unsigned char *out = AllocateDecodeBuffer(input.length);
  if (!out) return nullptr;
  REALstring result = BuildCodecResult(out, decode64(input.data, out, input.length));
  free(out);
  return result;
}
