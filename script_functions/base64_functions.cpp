// EncodeBase64QVZ and DecodeBase64QVZ: Base64 on the stored bytes of a whole string.
#include "codecs/base64_block.h"
#include "host/string_views.h"
#include "script_functions/base64_buffers.h"
#include "script_functions/functions.h"

REALstring EncodeBase64(REALstring s, int64_t breakposition, REALstring breakstring) {
  if (!s) return nullptr;
  rbData input(s);
  rbData lineBreak(breakstring);
  OutputBuffer out;
  // A failure to size or allocate comes back as 0 bytes written, which the builder below turns
  // into nil, so out.bytes needs no check here.
  const int64_t written = EncodeIntoNewBuffer(input, breakposition, lineBreak, &out, encode64);
  return BuildEncodedText(out.bytes, written, breakposition, lineBreak);
}

REALstring DecodeBase64(REALstring s) {
  if (!s) return nullptr;
  rbData input(s);
  OutputBuffer out;
  // The request is the length plus 20, so up to 492 characters decode inside the record on the
  // stack and 493 take a block from malloc.
  if (!ReserveDecodeOutput(&out, input.length)) return nullptr;
  bool highBit = false;
  const int64_t written = decode64(input.data, out.bytes, input.length, &highBit);
  return BuildDecodedResult(out.bytes, written, highBit);
}
