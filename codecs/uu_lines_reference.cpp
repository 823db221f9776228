// Whole uuencoded data lines one character at a time: the fallback on every machine, the tail
// of the vector kernels and their test oracle.
#include "codecs/base64_kernels.h"
#include "codecs/uu_chars.h"
#include "codecs/uu_lines.h"

namespace {

// "M", 60 characters that are not line ends, and a line end.
bool IsWholeLine(const unsigned char *line) {
  if (line[0] != 'M') return false;
  for (int64_t i = 1; i <= kUuWholeLineData; ++i)
    if (IsUuLineEnd(line[i])) return false;
  return IsUuLineEnd(line[kUuWholeLineData + 1]);
}

}  // namespace

int64_t uu_encode_lines_reference(const unsigned char *in, int64_t length, unsigned char *out) {
  const int64_t lines = length > 0 ? length / kUuWholeLineBytes : 0;
  for (int64_t line = 0; line < lines; ++line) {
    const unsigned char *bytes = in + line * kUuWholeLineBytes;
    unsigned char *text = out + line * kUuWholeLineChars;
    *text++ = 'M';
    for (int64_t i = 0; i < kUuWholeLineBytes; i += 3) {
      const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
      *text++ = UuChar(b0 >> 2);
      *text++ = UuChar(((b0 & 3) << 4) | (b1 >> 4));
      *text++ = UuChar(((b1 & 15) << 2) | (b2 >> 6));
      *text++ = UuChar(b2 & 63);
    }
    *text = '\n';
  }
  return lines * kUuWholeLineChars;
}

int64_t uu_decode_lines_reference(const unsigned char *in, int64_t length, unsigned char *out,
                                  int64_t *written) {
  int64_t p = 0;
  int64_t bytes = 0;
  // A line needs its 61 characters and at least one line end.
  while (length - p >= kUuWholeLineData + 2 && IsWholeLine(in + p)) {
    for (int64_t c = p + 1; c <= p + kUuWholeLineData; c += 4) {
      const unsigned d0 = UuValue(in[c]), d1 = UuValue(in[c + 1]);
      const unsigned d2 = UuValue(in[c + 2]), d3 = UuValue(in[c + 3]);
      out[bytes++] = static_cast<unsigned char>((d0 << 2) | (d1 >> 4));
      out[bytes++] = static_cast<unsigned char>(((d1 & 15) << 4) | (d2 >> 2));
      out[bytes++] = static_cast<unsigned char>(((d2 & 3) << 6) | d3);
    }
    p += kUuWholeLineData + 1;
    while (p < length && IsUuLineEnd(in[p])) ++p;
  }
  *written = bytes;
  return p;
}
