// Whole uuencoded data lines, written once over the steps of any instruction set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utility>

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

// ---- uudecoding ------------------------------------------------------------------------

// The 60 data characters at chars[0..60) of a whole line. When none is CR or LF, writes their
// 45 bytes to out[0..45) exactly and returns true; otherwise writes nothing. Reads chars[0..60)
// only: blocks narrower than the line cover it in loads of which the last overlaps the one
// before it, and a block as wide as a line is loaded under a mask.
template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE bool DecodeUuSixty(const typename Ops::UuConstants &k, const unsigned char *chars,
                                     unsigned char *out) {
  constexpr int64_t kChars = Ops::kDecodeBlock;
  constexpr int64_t kBytes = kChars / 4 * 3;
  if constexpr (kChars >= kUuWholeLineData) {
    const typename Ops::Text text = Ops::LoadUuTextFirst(chars, kUuWholeLineData);
    if (Ops::AnyUuLineEnd(Ops::AddUuLineEnds(k, text, Ops::NoUuLineEnds()))) return false;
    Ops::StoreUuBytesFirst(out, Ops::UuBytes(k, text), kUuWholeLineBytes);
  } else {
    constexpr int64_t kBlocks = (kUuWholeLineData + kChars - 1) / kChars;
    constexpr int64_t kLastAt = kUuWholeLineData - kChars;
    // Every block but the last is stored whole, its bytes past the groups' covered by the next
    // store, so no store may reach past the line's bytes.
    static_assert((kBlocks - 2) * kBytes + kChars <= kUuWholeLineBytes);
    typename Ops::UuEnds ends = Ops::NoUuLineEnds();
    typename Ops::Packed bytes[kBlocks];
    // Unrolled by the fold, so that every block stays in its own register.
    const auto each = [&]<size_t... kI>(std::index_sequence<kI...>, auto step) { (step(kI), ...); };
    each(std::make_index_sequence<kBlocks>(), [&](size_t i) {
      const typename Ops::Text text =
          Ops::LoadText(chars + (i + 1 < kBlocks ? i * kChars : kLastAt));
      ends = Ops::AddUuLineEnds(k, text, ends);
      bytes[i] = Ops::UuBytes(k, text);
    });
    if (Ops::AnyUuLineEnd(ends)) return false;
    each(std::make_index_sequence<kBlocks - 1>(),
         [&](size_t i) { Ops::StoreWholeBlock(out + i * kBytes, bytes[i]); });
    Ops::StoreBlockBytes(out + kLastAt / 4 * 3, bytes[kBlocks - 1]);
  }
  return true;
}

// What the block of a line holds in the lines of one block each (below), position by
// position: `first` or `second` at each of the 60 data characters and the kEnds characters of
// the line end, then "M" in both, the next line's count. A character of the block matches where
// it equals either; the line is one of those lines exactly when its data characters match
// neither (no line end among them) and the rest match.
template <int64_t kEnds>
struct UuLineShape {
  static constexpr int64_t kChecked = kUuWholeLineData + kEnds + 1;
  static constexpr uint64_t kCheckedBits = (uint64_t{1} << kChecked) - 1;
  static constexpr uint64_t kDataBits = (uint64_t{1} << kUuWholeLineData) - 1;
  static constexpr ByteTable<64> Table(unsigned char lineEnd) {
    ByteTable<64> t{};
    for (int64_t i = 0; i < kChecked - 1; ++i) t.bytes[i] = lineEnd;
    t.bytes[kChecked - 1] = 'M';
    return t;
  }
  static constexpr ByteTable<64> kFirst = Table('\r');
  static constexpr ByteTable<64> kSecond = Table('\n');
};

// Lines of one block each, for blocks of 64 characters: "M" at in[p], then the block at
// in[p + 1..p + 65) holds the line's 60 data characters, its line end of kEnds characters (LF
// or CR alone, or CR LF) and the next line's "M". Decodes such lines, 45 bytes each, exactly,
// moving p to the next line's start, and stops before the first line that is not one or whose
// block would reach past the input. Two compares of each block against UuLineShape decide its
// line, with no test per character, and the step from a line to the next is the same for the
// run: nearly every text's lines go this way. The line that ends the run, if whole, is read
// as any other.
template <Base64VectorOps Ops, int64_t kEnds>
QVZ_KERNEL_INLINE void DecodeUuLinesInBlocks(const typename Ops::UuConstants &k,
                                             const unsigned char *in, int64_t length,
                                             unsigned char *out, int64_t *position,
                                             int64_t *written) {
  static_assert(Ops::kDecodeBlock == 64);
  using Shape = UuLineShape<kEnds>;
  constexpr int64_t kStep = 1 + kUuWholeLineData + kEnds;
  const typename Ops::Text first = Ops::LoadText(Shape::kFirst.bytes);
  const typename Ops::Text second = Ops::LoadText(Shape::kSecond.bytes);
  int64_t p = *position;
  int64_t bytes = *written;
  const int64_t lastStart = length - 1 - Ops::kDecodeBlock;  // the last line whose block fits
  if (p <= lastStart && in[p] == 'M') {
    while (p <= lastStart) {
      const typename Ops::Text text = Ops::LoadText(in + p + 1);
      if ((Ops::UuMatchesNeither(text, first, second) & Shape::kCheckedBits) != Shape::kDataBits) {
        break;
      }
      Ops::StoreUuBytesFirst(out + bytes, Ops::UuBytes(k, text), kUuWholeLineBytes);
      bytes += kUuWholeLineBytes;
      p += kStep;
    }
  }
  *position = p;
  *written = bytes;
}

template <Base64VectorOps Ops>
int64_t UuDecodeLines(const unsigned char *in, int64_t length, unsigned char *out,
                      int64_t *written) {
  const typename Ops::UuConstants k = Ops::MakeUuConstants();
  int64_t p = 0;
  int64_t bytes = 0;
  while (true) {
    if constexpr (Ops::kDecodeBlock == 64) {
      DecodeUuLinesInBlocks<Ops, 1>(k, in, length, out, &p, &bytes);
      DecodeUuLinesInBlocks<Ops, 2>(k, in, length, out, &p, &bytes);
    }
    if (length - p < kUuWholeLineData + 2 || in[p] != 'M' ||
        !IsUuLineEnd(in[p + kUuWholeLineData + 1]) ||
        !DecodeUuSixty<Ops>(k, in + p + 1, out + bytes)) {
      break;
    }
    bytes += kUuWholeLineBytes;
    // Past the line end just checked; usually the next line starts there.
    p += kUuWholeLineData + 2;
    while (p < length && IsUuLineEnd(in[p])) ++p;
  }
  *written = bytes;
  return p;
}

}  // namespace
