// Whole uuencoded data lines, written once over the steps of any instruction set.
#pragma once

#include <stdint.h>

#include "codecs/driver/steps.h"
#include "codecs/uu_chars.h"
#include "codecs/uu_lines.h"

namespace {
// ---- uuencoding ------------------------------------------------------------------------

// The 15 groups of a whole line's 45 bytes into its 60 data characters at out[0..60). Reads
// in[0..49): the last step reads 4 bytes past the line. Overlapping steps write the same
// characters twice rather than past the line.
template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE void EncodeUuLineData(const typename Ops::EncodeConstants &k,
                                        const unsigned char *in, unsigned char *out) {
  if constexpr (kCodesExactGroups<Ops>) {
    Ops::EncodeGroups(k, in, out, 15);
  } else if constexpr (Ops::kBlockGroups == 8) {
    Ops::EncodeBlock(k, in, out);                 // groups 0 to 7
    Ops::EncodeBlockAfter(k, in + 21, out + 28);  // groups 7 to 14
  } else {
    Ops::EncodeQuad(k, in, out);
    Ops::EncodeQuad(k, in + 12, out + 16);
    Ops::EncodeQuad(k, in + 24, out + 32);
    Ops::EncodeQuad(k, in + 33, out + 44);  // groups 11 to 14
  }
}
constexpr int64_t kUuLineOverRead = 4;

template <Base64VectorOps Ops>
int64_t UuEncodeLines(const unsigned char *in, int64_t length, unsigned char *out) {
  const int64_t lines = length > 0 ? length / kUuWholeLineBytes : 0;
  const typename Ops::EncodeConstants k = Ops::MakeEncodeConstants(TextAlphabet::kUu);
  int64_t line = 0;
  // A line's steps read past it, so the lines whose steps would read past the input are the
  // reference's.
  for (; line < lines && (line + 1) * kUuWholeLineBytes + kUuLineOverRead <= length; ++line) {
    unsigned char *text = out + line * kUuWholeLineChars;
    text[0] = 'M';
    EncodeUuLineData<Ops>(k, in + line * kUuWholeLineBytes, text + 1);
    text[kUuWholeLineChars - 1] = '\n';
  }
  uu_encode_lines_reference(in + line * kUuWholeLineBytes, (lines - line) * kUuWholeLineBytes,
                            out + line * kUuWholeLineChars);
  return lines * kUuWholeLineChars;
}

template <Base64VectorOps Ops>
int64_t UuDecodeLines(const unsigned char *in, int64_t length, unsigned char *out,
                      int64_t *written) {
  const typename Ops::UuConstants k = Ops::MakeUuConstants();
  int64_t p = 0;
  int64_t bytes = 0;
  while (length - p >= kUuWholeLineData + 2 && in[p] == 'M' &&
         IsUuLineEnd(in[p + kUuWholeLineData + 1])) {
    if (!Ops::DecodeUuSixty(k, in + p + 1, out + bytes)) break;
    bytes += kUuWholeLineBytes;
    // Past the line end just checked; usually the next line starts there.
    p += kUuWholeLineData + 2;
    while (p < length && IsUuLineEnd(in[p])) ++p;
  }
  *written = bytes;
  return p;
}

}  // namespace
