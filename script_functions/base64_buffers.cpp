// Checked sizing and allocation of the Base64 string functions' buffers.
#include "script_functions/base64_buffers.h"

#include <stdlib.h>

#include "codecs/base64_block.h"
#include "host/string_builder.h"

namespace {

// More than the decoder can write for any input: it writes at most ceil(3n / 4) bytes.
constexpr int64_t kDecodeSlack = 20;

// Input bytes encoded before a pass over their text: whole groups, and text (16 KiB) that
// stays in the first-level cache.
constexpr int64_t kPassSlice = 3 * 4096;

int64_t EncodeInSlices(const rbData &input, int64_t breakposition, const rbData &lineBreak,
                       unsigned char *out, TextPass afterEachSlice) {
  Base64EncodeState line;
  int64_t written = 0;
  for (int64_t p = 0; p < input.length; p += kPassSlice) {
    const int64_t n = input.length - p < kPassSlice ? input.length - p : kPassSlice;
    const int64_t count = encode64_slice(input.data + p, out + written, n, breakposition,
                                         lineBreak.data, lineBreak.length, &line);
    afterEachSlice(out + written, count);
    written += count;
  }
  return written;
}

}  // namespace

unsigned char *AllocateZeroed(int64_t size) {
  if (size < 0) return nullptr;
  if (static_cast<uint64_t>(size) > SIZE_MAX) return nullptr;
  const size_t bytes = size > 0 ? static_cast<size_t>(size) : 1;
  return static_cast<unsigned char *>(calloc(bytes, 1));
}

int64_t EncodeIntoNewBuffer(const rbData &input, int64_t breakposition, const rbData &lineBreak,
                            unsigned char **out, TextPass afterEachSlice) {
  *out = nullptr;
  const int64_t size = Base64EncodedLength(input.length, breakposition, lineBreak.length);
  if (size < 0) return 0;
  *out = AllocateZeroed(size);
  if (!*out) return 0;
  if (afterEachSlice) return EncodeInSlices(input, breakposition, lineBreak, *out, afterEachSlice);
  return encode64(input.data, *out, input.length, breakposition, lineBreak.data, lineBreak.length);
}

unsigned char *AllocateDecodeBuffer(int64_t length) {
  int64_t size = 0;
  if (__builtin_add_overflow(length, kDecodeSlack, &size) || size <= 0) return nullptr;
  return AllocateZeroed(size);
}

REALstring BuildCodecResult(const unsigned char *bytes, int64_t count) {
  return count > 0 ? REALBuildUnicodeString(bytes, count, kREALEncodingNone) : nullptr;
}
