// Decoding, written once over the steps of any instruction set: the fast path over clean
// blocks, the step over line ends, the learnt layout of wrapped lines, and the hand-offs to the
// reference wherever the exact rules must decide.
#pragma once

#include <stdint.h>
#include <string.h>

#include <utility>

#include "codecs/driver/steps.h"
#include "compiler/compiler.h"

namespace {
// ---- Decoding --------------------------------------------------------------------------

// Length of the run of foreign characters that starts at bit `first` of a block's mask (bit i
// set when character i is in the alphabet, no bits above the block); a run that reaches the
// block's end counts to there.
inline int ForeignRun(int first, uint64_t inAlphabet, int blockChars) {
  const uint64_t after = inAlphabet >> first;
  return after == 0 ? blockChars - first : QVZ_COUNT_TRAILING_ZEROS64(after);
}

// Copies the n <= kMax bytes at from[0..n) to out[0..n) exactly, in at most three overlapping
// moves: a call to memcpy here would cost the wrapped decoder a tenth of its speed. kMax (at
// most 48) leaves out the moves no block can need.
template <int64_t kMax>
QVZ_KERNEL_INLINE void CopyDecodedBytes(unsigned char *out, const unsigned char *from, int64_t n) {
  static_assert(kMax <= 48);
  if (kMax > 32 && n > 32) {
    const Bytes16 head = LoadBytes16(from);
    const Bytes16 middle = LoadBytes16(from + 16);
    const Bytes16 tail = LoadBytes16(from + n - 16);
    StoreBytes16(out, head);
    StoreBytes16(out + 16, middle);
    StoreBytes16(out + n - 16, tail);
  } else if (kMax >= 16 && n >= 16) {
    const Bytes16 head = LoadBytes16(from);
    const Bytes16 tail = LoadBytes16(from + n - 16);
    StoreBytes16(out, head);
    StoreBytes16(out + n - 16, tail);
  } else if (n >= 8) {
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + n - 8, 8);
    memcpy(out, &head, 8);
    memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + n - 4, 4);
    memcpy(out, &head, 4);
    memcpy(out + n - 4, &tail, 4);
  } else {
    for (int64_t i = 0; i < n; ++i) out[i] = from[i];
  }
}

// Whether any of the n bytes at from[0..n) is 0x80 or above: for the groups taken from
// spill before a foreign character, which no vector step or'ed into its register. Words that
// overlap at the end cover every byte once or twice.
QVZ_KERNEL_INLINE bool AnyHighByte(const unsigned char *from, int64_t n) {
  uint64_t any = 0;
  if (n >= 8) {
    for (int64_t i = 0; i + 8 <= n; i += 8) {
      uint64_t word;
      memcpy(&word, from + i, 8);
      any |= word;
    }
    uint64_t last;
    memcpy(&last, from + n - 8, 8);
    any |= last;
  } else {
    for (int64_t i = 0; i < n; ++i) any |= from[i];
  }
  return (any & 0x8080808080808080ULL) != 0;
}

// ---- Compositions over the blocks of any instruction set

// One block's characters in `text`: when all are in the alphabet, its bytes are or'ed into
// `seen` and stored, exactly (StoreBlockBytes) or whole (StoreWholeBlock: out[0..kDecodeBlock),
// the bytes past its own for a later store to cover or to be left past the count), and the
// result is true; otherwise nothing is written.
template <Base64VectorOps Ops, bool kStoreWhole>
QVZ_KERNEL_INLINE bool DecodeTextBlock(const typename Ops::DecodeConstants &k,
                                       typename Ops::Text text, unsigned char *out,
                                       typename Ops::HighBits *seen) {
  const typename Ops::Translated t = Ops::Translate(k, text);
  if (!Ops::NoneForeign(k, Ops::ForeignOf(t))) return false;
  const typename Ops::Packed bytes = Ops::Pack(k, t);
  Ops::AddSeen(seen, bytes);
  if constexpr (kStoreWhole) {
    Ops::StoreWholeBlock(out, bytes);
  } else {
    Ops::StoreBlockBytes(out, bytes);
  }
  return true;
}

// The block made of first[0..f) and second[f..kDecodeBlock), 0 <= f <= kDecodeBlock: a line of
// wrapped text joined to the next across its line end. Reads kDecodeBlock characters at each.
// When all its characters are in the alphabet, writes its bytes to out exactly, or's them into
// `seen` and returns true; otherwise writes nothing.
template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE bool DecodeJoined(const typename Ops::DecodeConstants &k,
                                    const unsigned char *first, const unsigned char *second,
                                    int64_t f, unsigned char *out, typename Ops::HighBits *seen) {
  return DecodeTextBlock<Ops, false>(k, Ops::JoinText(first, second, f), out, seen);
}

// Block j of a line of `blocks` blocks starts at this character: whole blocks, then the last
// ending with the line.
template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE int64_t LineBlockStart(int64_t j, int64_t blocks, int64_t chars) {
  return j < blocks - 1 ? j * Ops::kDecodeBlock : chars - Ops::kDecodeBlock;
}

// Block j, when the line has it, its foreign characters added to `foreign`; otherwise `none`.
template <Base64VectorOps Ops, int64_t J>
QVZ_KERNEL_INLINE typename Ops::Translated LoadLineBlock(const typename Ops::DecodeConstants &k,
                                                         const unsigned char *in, int64_t chars,
                                                         int64_t blocks,
                                                         const typename Ops::Translated &none,
                                                         typename Ops::Foreign *foreign) {
  constexpr int64_t kMaxBlocks = (Ops::kMaxLineChars + Ops::kDecodeBlock - 1) / Ops::kDecodeBlock;
  if (J >= kMaxBlocks || J >= blocks) return none;
  const typename Ops::Translated t =
      Ops::Translate(k, Ops::LoadText(in + LineBlockStart<Ops>(J, blocks, chars)));
  *foreign = Ops::EitherForeign(*foreign, Ops::ForeignOf(t));
  return t;
}

// Block j's bytes, or'ed into `seen`: stored whole where the later stores of the line cover
// what that adds, else exactly.
template <Base64VectorOps Ops, int64_t J>
QVZ_KERNEL_INLINE void StoreLineBlock(const typename Ops::DecodeConstants &k,
                                      const typename Ops::Translated &t, int64_t chars,
                                      int64_t blocks, unsigned char *out,
                                      typename Ops::HighBits *seen) {
  constexpr int64_t kMaxBlocks = (Ops::kMaxLineChars + Ops::kDecodeBlock - 1) / Ops::kDecodeBlock;
  if (J >= kMaxBlocks || J >= blocks) return;
  const typename Ops::Packed bytes = Ops::Pack(k, t);
  Ops::AddSeen(seen, bytes);
  const int64_t at = LineBlockStart<Ops>(J, blocks, chars) / 4 * 3;
  if (J < blocks - 1 && at + Ops::kDecodeBlock <= chars / 4 * 3) {
    Ops::StoreWholeBlock(out + at, bytes);
  } else {
    Ops::StoreBlockBytes(out + at, bytes);
  }
}

// The `chars` characters at in[0..chars), a multiple of 4 from kDecodeBlock to kMaxLineChars:
// a line of wrapped text, in whole blocks of which the last ends with the line and may
// overlap the one before. Reads only the line. When all its characters are in the alphabet,
// writes its 3 * chars / 4 bytes to out exactly, or's them into `seen` and returns true;
// otherwise writes nothing. Named blocks rather than an array, so that they stay in
// registers; with `chars` a constant the tests vanish.
template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE bool DecodeLine(const typename Ops::DecodeConstants &k, const unsigned char *in,
                                  int64_t chars, unsigned char *out, typename Ops::HighBits *seen) {
  static_assert(Ops::kMaxLineChars <= 5 * Ops::kDecodeBlock, "five blocks at most");
  const int64_t blocks = (chars + Ops::kDecodeBlock - 1) / Ops::kDecodeBlock;
  const typename Ops::Translated t0 =
      Ops::Translate(k, Ops::LoadText(in + LineBlockStart<Ops>(0, blocks, chars)));
  typename Ops::Foreign foreign = Ops::ForeignOf(t0);
  const typename Ops::Translated t1 = LoadLineBlock<Ops, 1>(k, in, chars, blocks, t0, &foreign);
  const typename Ops::Translated t2 = LoadLineBlock<Ops, 2>(k, in, chars, blocks, t0, &foreign);
  const typename Ops::Translated t3 = LoadLineBlock<Ops, 3>(k, in, chars, blocks, t0, &foreign);
  const typename Ops::Translated t4 = LoadLineBlock<Ops, 4>(k, in, chars, blocks, t0, &foreign);
  if (!Ops::NoneForeign(k, foreign)) return false;
  StoreLineBlock<Ops, 0>(k, t0, chars, blocks, out, seen);
  StoreLineBlock<Ops, 1>(k, t1, chars, blocks, out, seen);
  StoreLineBlock<Ops, 2>(k, t2, chars, blocks, out, seen);
  StoreLineBlock<Ops, 3>(k, t3, chars, blocks, out, seen);
  StoreLineBlock<Ops, 4>(k, t4, chars, blocks, out, seen);
  return true;
}

// Line ends of at most this many bytes are learnt; one 8-byte load checks them.
constexpr int64_t kMaxLineEnd = 8;

// Wrapped text: lines of `lineChars` alphabet characters, each followed by the same line end
// of foreign characters none of which is "=". Where no "=" stands, every foreign character is
// skipped wherever it stands, so the groups are the alphabet characters taken four at a time:
// a block made of a line's last characters and the next line's first, across the line end,
// decodes exactly as the reference decodes them.
struct WrappedLines {
  int64_t lineChars = 0;  // 0: not (or no longer) known
  int64_t endLength = 0;
  uint64_t endBytes = 0;  // the line end's bytes, the first in the lowest byte
  uint64_t endMask = 0;   // all ones over those bytes
};

// The last line end stepped over where a group's first character was sought, and whether only
// alphabet characters have followed it: two such in a row, alike, give the lines' layout.
struct LastLineEnd {
  bool valid = false;
  int64_t end = 0;  // input position just past it
  int64_t length = 0;
  uint64_t bytes = 0;

  void Forget() { valid = false; }

  // A run of `length` foreign characters at in[at..at + length), followed by an alphabet
  // character. Returns the lines' layout when the last run was alike and only alphabet
  // characters stood between, at least `minChars` of them.
  WrappedLines Saw(const unsigned char *in, int64_t at, int64_t runLength, int64_t minChars) {
    WrappedLines lines;
    uint64_t runBytes = 0;
    bool usable = runLength <= kMaxLineEnd;
    for (int64_t i = 0; usable && i < runLength; ++i) {
      usable = in[at + i] != '=';
      runBytes |= static_cast<uint64_t>(in[at + i]) << (8 * i);
    }
    if (!usable) {
      Forget();
      return lines;
    }
    if (valid && length == runLength && bytes == runBytes && at - end >= minChars) {
      lines.lineChars = at - end;
      lines.endLength = runLength;
      lines.endBytes = runBytes;
      lines.endMask = runLength == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * runLength)) - 1;
    }
    valid = true;
    end = at + runLength;
    length = runLength;
    bytes = runBytes;
    return lines;
  }
};

// Where the vector decoder has got to: `start` is where the group being sought starts (where
// the previous group ended, before any skipped characters), `next` where its first character
// is looked for; the characters between are foreign.
struct DecodePosition {
  int64_t start;
  int64_t next;
  int64_t written;
};

// Whole blocks of wrapped text, each of kDecodeBlock alphabet characters and at most one line
// end, while the line ends stand where the layout puts them: the position of each is known
// before the block is loaded, so no load waits for another's result. `left` is the number of
// alphabet characters before the next line end. Stops before the first block that does not
// fit the layout (its blocks' characters are then not all alphabet characters, or its line
// end is not the learnt one), or whose loads would reach `end`.
template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE void DecodeWrappedLines(const typename Ops::DecodeConstants &k,
                                          const unsigned char *in, unsigned char *out, int64_t end,
                                          const WrappedLines &lines, int64_t left,
                                          DecodePosition *at, typename Ops::HighBits *seen) {
  constexpr int64_t kBlock = Ops::kDecodeBlock;
  // The second load of a block reads up to in[next + endLength + kBlock), the check of its
  // line end up to in[next + kBlock + kMaxLineEnd).
  const int64_t lastNext = end - kBlock - kMaxLineEnd;
  const int64_t lineCharsLessBlock = lines.lineChars - kBlock;
  int64_t next = at->next;
  int64_t written = at->written;
  while (next <= lastNext) {
    // All ones when the line end falls in this block (left < kBlock), else 0: the steps are
    // arithmetic, not branches, whose pattern over the lines would be hard to predict.
    const int64_t endHere = (left - kBlock) >> 63;
    const int64_t f = kBlock + ((left - kBlock) & endHere);
    const int64_t shift = lines.endLength & endHere;
    uint64_t there;
    memcpy(&there, in + next + f, sizeof there);
    if (((there ^ lines.endBytes) & lines.endMask & static_cast<uint64_t>(endHere)) != 0) break;
    if (!DecodeJoined<Ops>(k, in + next, in + next + shift, f, out + written, seen)) break;
    written += kBlock / 4 * 3;
    next += kBlock + shift;
    // One compare and one conditional move: the characters left on the line are the one chain
    // from block to block.
    const int64_t onNextLine = left + lineCharsLessBlock;
    left -= kBlock;
    if (endHere) left = onNextLine;
  }
  at->start = next;
  at->next = next;
  at->written = written;
}

// Whole lines of wrapped text whose length is a multiple of 4 and fits in registers, each line
// and its line end in one step: the line's characters are checked and decoded in overlapping
// blocks, the line end is checked in one load, and the next line starts a fixed distance on.
// With kLineChars a constant (the usual widths) the step is straight-line code.
template <Base64VectorOps Ops, int64_t kLineChars>
QVZ_KERNEL_INLINE void DecodeWholeLines(const typename Ops::DecodeConstants &k,
                                        const unsigned char *in, unsigned char *out, int64_t end,
                                        const WrappedLines &lines, DecodePosition *at,
                                        typename Ops::HighBits *seen) {
  const int64_t chars = kLineChars != 0 ? kLineChars : lines.lineChars;
  const int64_t lineStep = chars + lines.endLength;
  // The check of a line end reads up to in[next + chars + kMaxLineEnd).
  const int64_t lastNext = end - chars - kMaxLineEnd;
  int64_t next = at->next;
  int64_t start = at->start;
  int64_t written = at->written;
  while (next <= lastNext) {
    uint64_t there;
    memcpy(&there, in + next + chars, sizeof there);
    if (((there ^ lines.endBytes) & lines.endMask) != 0) break;
    if (!DecodeLine<Ops>(k, in + next, chars, out + written, seen)) break;
    written += chars / 4 * 3;
    start = next + chars;
    next += lineStep;
  }
  at->start = start;
  at->next = next;
  at->written = written;
}

// Lines of kLineChars alphabet characters, a period at a time: the blocks of kDecodeBlock
// characters taken across the line ends come back to the start of a line after kPeriodLines
// lines, so every block's place, and the place of the line end it holds, is a constant of the
// period (but for the line end's length, a multiple of the line count). Each block is one
// load, or two joined across its line end; it is checked, with its line end, and stored before
// the next, whole: a later block's store covers what that adds, and the last one's reaches a
// quarter of a block past the period's bytes, inside the bound, since the period is followed
// by more than a block of text. `at` must stand at a line end: at->start on it, at->next just
// past it.
template <Base64VectorOps Ops, int64_t kLineChars>
struct LinePeriod {
  static constexpr int64_t kBlock = Ops::kDecodeBlock;
  static constexpr int64_t Gcd(int64_t a, int64_t b) { return b == 0 ? a : Gcd(b, a % b); }
  static constexpr int64_t kBlocks = kLineChars / Gcd(kLineChars, kBlock);
  static constexpr int64_t kPeriodLines = kBlocks * kBlock / kLineChars;

  const typename Ops::DecodeConstants &k;
  const unsigned char *in;
  unsigned char *out;
  const WrappedLines &lines;
  typename Ops::HighBits *seen;
  int64_t base;  // the line end that starts the period
  int64_t written;
  int64_t stop = -1;  // where a block did not fit, or -1

  // Block J takes the alphabet characters from J * kBlock on; it starts just past the last
  // character of the block before, so on a line end when it starts a line.
  template <int64_t J>
  QVZ_KERNEL_INLINE bool Block() {
    constexpr int64_t a = J * kBlock;
    constexpr int64_t lineEndsBefore = (a + kLineChars - 1) / kLineChars;
    constexpr int64_t onLine = a % kLineChars;
    constexpr int64_t beforeEnd = onLine == 0 ? 0 : kLineChars - onLine;
    const int64_t first = base + a + lines.endLength * lineEndsBefore;
    unsigned char *to = out + written + J * (kBlock / 4 * 3);
    bool fits;
    if constexpr (beforeEnd < kBlock) {
      uint64_t there;
      memcpy(&there, in + first + beforeEnd, sizeof there);
      fits = ((there ^ lines.endBytes) & lines.endMask) == 0 &&
             DecodeTextBlock<Ops, true>(
                 k, Ops::JoinText(in + first, in + first + lines.endLength, beforeEnd), to, seen);
    } else {
      fits = DecodeTextBlock<Ops, true>(k, Ops::LoadText(in + first), to, seen);
    }
    if (!fits) stop = first;
    return fits;
  }

  template <int64_t... J>
  QVZ_KERNEL_INLINE bool Blocks(std::integer_sequence<int64_t, J...>) {
    return (Block<J>() && ...);
  }

  // Whole periods while their loads stay before `end`; then the position and count where the
  // last one stopped.
  QVZ_KERNEL_INLINE void Run(int64_t end, DecodePosition *at) {
    const int64_t span = kPeriodLines * (kLineChars + lines.endLength);
    // The last block reads up to kBlock + the line end's length past the period's last line,
    // the check of a line end kMaxLineEnd past it.
    const int64_t lastBase = end - span - kBlock - kMaxLineEnd;
    while (base <= lastBase) {
      if (!Blocks(std::make_integer_sequence<int64_t, kBlocks>())) break;
      base += span;
      written += kBlocks * (kBlock / 4 * 3);
    }
    if (stop < 0) {
      at->start = base;
      at->next = base;
      at->written = written;
      return;
    }
    // The blocks of the period before the one that did not fit were written.
    int64_t blocksDone = 0;
    for (int64_t a = 0; a < kBlocks * kBlock; a += kBlock) {
      if (base + a + lines.endLength * ((a + kLineChars - 1) / kLineChars) == stop) break;
      ++blocksDone;
    }
    at->start = stop;
    at->next = stop;
    at->written = written + blocksDone * (kBlock / 4 * 3);
  }
};

template <Base64VectorOps Ops, int64_t kLineChars>
QVZ_KERNEL_INLINE void DecodeLinePeriods(const typename Ops::DecodeConstants &k,
                                         const unsigned char *in, unsigned char *out, int64_t end,
                                         const WrappedLines &lines, DecodePosition *at,
                                         typename Ops::HighBits *seen) {
  LinePeriod<Ops, kLineChars> period{k, in, out, lines, seen, at->start, at->written};
  period.Run(end, at);
}

// Whole lines four at a time, for steps that decode four lines in one (kDecodesWrappedQuads),
// while the step's whole stores stay inside every caller's buffer: they reach 64 bytes past
// the third line's bytes, and the buffer holds three bytes for every four characters of the
// text. `at` must stand at the start of a line; stops at the first four lines that do not
// fit the layout.
//
// A function of its own, its constants and `seen` copied in: the compiler cannot know that
// its stores miss what the caller's pointers point to, and would load them again each round.
template <Base64VectorOps Ops>
QVZ_NEVER_INLINE void DecodeLineQuads(const typename Ops::DecodeConstants &constants,
                                      const unsigned char *in, unsigned char *out, int64_t end,
                                      const WrappedLines &lines, DecodePosition *at,
                                      typename Ops::HighBits *seenSoFar) {
  const typename Ops::DecodeConstants k = constants;
  typename Ops::HighBits seen = Ops::NoHighBits();
  const typename Ops::WrappedQuad quad =
      Ops::MakeWrappedQuad(lines.lineChars, lines.endLength, lines.endBytes);
  const int64_t lineIn = lines.lineChars + lines.endLength;
  const int64_t quadIn = 4 * lineIn;
  const int64_t quadOut = 3 * lines.lineChars;
  // written <= 3 * next / 4 (three bytes for every four alphabet characters before next), so
  // the margin keeps the stores inside the caller's bound.
  const int64_t lastNext = end - quadIn - kWrappedQuadMargin;
  int64_t next = at->next;
  int64_t written = at->written;
  if (next > lastNext) return;
  while (next <= lastNext) {
    if (!Ops::DecodeFourLines(k, in + next, out + written, quad, &seen)) break;
    next += quadIn;
    written += quadOut;
  }
  Ops::AddSeen(seenSoFar, seen);
  if (next != at->next) {
    at->start = next - lines.endLength;
    at->next = next;
    at->written = written;
  }
}

// Where the lines of a layout stopped, and whether any byte they decoded is 0x80 or above.
struct LinesDecoded {
  DecodePosition at;
  bool highBit;
};

// The lines of a learnt layout from `from`, by the loop that suits them. A function of its
// own, its constants, layout and position copied in: inlined, its blocks in registers would crowd
// the clean path's loop out of them, and the compiler cannot know that its stores miss the caller's
// constants.
template <Base64VectorOps Ops, TextAlphabet A>
QVZ_NEVER_INLINE LinesDecoded DecodeLines(const unsigned char *in, unsigned char *out, int64_t end,
                                          const WrappedLines &layout, DecodePosition from) {
  const typename Ops::DecodeConstants k = Ops::MakeDecodeConstants(A);
  const WrappedLines lines = layout;
  typename Ops::HighBits seen = Ops::NoHighBits();
  LinesDecoded done{from, false};
  DecodePosition *at = &done.at;
  if (lines.lineChars % 4 != 0 || lines.lineChars > Ops::kMaxLineChars) {
    DecodeWrappedLines<Ops>(k, in, out, end, lines, lines.lineChars, at, &seen);
    done.highBit = Ops::AnyHighBit(seen);
    return done;
  }
  if constexpr (kDecodesWrappedQuads<Ops>) {
    if (Ops::FitsWrappedQuad(lines.lineChars, lines.endLength)) {
      // Four lines a step, then the lines left one at a time up to the one that does not fit.
      DecodeLineQuads<Ops>(k, in, out, end, lines, at, &seen);
      DecodeWholeLines<Ops, 0>(k, in, out, end, lines, at, &seen);
      done.highBit = Ops::AnyHighBit(seen);
      return done;
    }
  }
  if (at->next - at->start == lines.endLength && lines.lineChars == 76) {
    DecodeLinePeriods<Ops, 76>(k, in, out, end, lines, at, &seen);
  } else if (at->next - at->start == lines.endLength && lines.lineChars == 64) {
    DecodeLinePeriods<Ops, 64>(k, in, out, end, lines, at, &seen);
  } else {
    DecodeWholeLines<Ops, 0>(k, in, out, end, lines, at, &seen);
  }
  done.highBit = Ops::AnyHighBit(seen);
  return done;
}

// kCleanRoundBlocks blocks at in[0..), all translated before one check. Returns how many of
// them, from the first, are all alphabet characters: their bytes are stored whole
// (StoreWholeBlock, writing up to out + kCleanRoundBlocks * kDecodeBlock) and or'ed into
// `seen`. When that is fewer than all, the block after them is not: its mask goes to
// *inAlphabet and its bytes, right for the groups before its first foreign character, to
// spill. The blocks' translations serve both the check and the stores, so a round that fails
// costs no more work than one that passes.
template <Base64VectorOps Ops>
requires DecodesInRounds<Ops> QVZ_KERNEL_INLINE int DecodeCleanRound(
    const typename Ops::DecodeConstants &k, const unsigned char *in, unsigned char *out,
    unsigned char *spill, uint64_t *inAlphabet, typename Ops::HighBits *seen) {
  constexpr int kRound = Ops::kCleanRoundBlocks;
  constexpr int64_t kBlock = Ops::kDecodeBlock;
  typename Ops::Translated blocks[kRound];
  blocks[0] = Ops::Translate(k, Ops::LoadText(in));
  typename Ops::Foreign foreign = Ops::ForeignOf(blocks[0]);
  for (int j = 1; j < kRound; ++j) {
    blocks[j] = Ops::Translate(k, Ops::LoadText(in + j * kBlock));
    foreign = Ops::EitherForeign(foreign, Ops::ForeignOf(blocks[j]));
  }
  const bool clean = Ops::NoneForeign(k, foreign);
  for (int j = 0; j < kRound; ++j) {
    const uint64_t mask = clean ? Ops::kAllInAlphabet : Ops::InAlphabet(k, blocks[j]);
    const typename Ops::Packed bytes = Ops::Pack(k, blocks[j]);
    if (mask != Ops::kAllInAlphabet) {
      Ops::StoreWholeBlock(spill, bytes);
      *inAlphabet = mask;
      return j;
    }
    Ops::AddSeen(seen, bytes);
    Ops::StoreWholeBlock(out + j * (kBlock / 4 * 3), bytes);
  }
  return kRound;
}

// Decodes whole blocks of alphabet characters, steps over runs of foreign characters that
// stand where a group's first character is sought (line ends of wrapped text: any "=" among
// them is skipped there too), follows wrapped lines once two alike line ends have shown their
// layout, and leaves every other block to the reference: a foreign character or "=" inside a
// group, partial groups and everything near the end or the limit.
//
// The blocks run only while they end at or before both the length and the limit, so every
// group they decode starts before the limit and no load reaches the length.
//
// The bytes the vector steps store are or'ed into one register, `seen`, which sets the cursor's
// highBit on the way out; the few bytes taken from spill, and the reference's, set it directly.
template <Base64VectorOps Ops, TextAlphabet A>
QVZ_NEVER_INLINE void DecodeWideUntil(const unsigned char *in, unsigned char *out, int64_t length,
                                      int64_t limit, Base64DecodeCursor *cursor) {
  constexpr int64_t kBlock = Ops::kDecodeBlock;
  const int64_t end = limit < length ? limit : length;
  if (cursor->ended || cursor->position < 0 || end < kBlock) {
    DecodeEnd<Ops, A>(in, out, length, limit, cursor);
    return;
  }
  const typename Ops::DecodeConstants k = Ops::MakeDecodeConstants(A);
  alignas(64) unsigned char spill[kBlock];
  DecodePosition at{cursor->position, cursor->position, cursor->written};
  LastLineEnd lastLineEnd;
  typename Ops::HighBits seen = Ops::NoHighBits();
  // A block at `at.next` that is not all alphabet characters, its bytes in spill. Returns false
  // when the reference has ended the decoding.
  auto stepOverForeign = [&](uint64_t inAlphabet) QVZ_ALWAYS_INLINE {
    const int firstForeign = QVZ_COUNT_TRAILING_ZEROS64(~inAlphabet);
    const int wholeGroups = firstForeign / 4;
    CopyDecodedBytes<3 * (kBlock / 4 - 1)>(out + at.written, spill, 3 * wholeGroups);
    if (AnyHighByte(spill, 3 * wholeGroups)) cursor->highBit = true;
    at.written += 3 * wholeGroups;
    if (wholeGroups > 0) at.start = at.next + 4 * wholeGroups;
    at.next += 4 * wholeGroups;
    if (firstForeign % 4 == 0) {
      // Foreign characters where a group's first character is sought: step over them; the
      // group still starts at `start`.
      const int skip = ForeignRun(firstForeign, inAlphabet, kBlock);
      if (firstForeign + skip < kBlock) {
        const WrappedLines lines = lastLineEnd.Saw(in, at.next, skip, kBlock);
        if (lines.lineChars > 0) {
          at.next += skip;
          const LinesDecoded done = DecodeLines<Ops, A>(in, out, end, lines, at);
          at = done.at;
          if (done.highBit) cursor->highBit = true;
          lastLineEnd.Forget();
          return true;
        }
      } else {
        lastLineEnd.Forget();
      }
      at.next += skip;
      return true;
    }
    // A foreign character inside a group: the reference decodes the groups that start in
    // this block, then the fast path resumes where it stopped.
    lastLineEnd.Forget();
    const int64_t blockEnd = at.next - 4 * wholeGroups + kBlock;
    cursor->position = at.start;
    cursor->written = at.written;
    DecodeReference<A>(in, out, length, blockEnd, cursor);
    if (cursor->ended) return false;
    at.start = at.next = cursor->position;
    at.written = cursor->written;
    return true;
  };
  if constexpr (DecodesInRounds<Ops>) {
    // Rounds of several blocks while they fit before `end` and their stores before the bound,
    // ceil(3 * length / 4). The rounds are a loop of their own, with no call in it, so that
    // the constants stay in registers; a block that is not all alphabet characters leaves it.
    constexpr int64_t kRound = Ops::kCleanRoundBlocks;
    constexpr int64_t kRoundReach = (kRound - 1) * (kBlock / 4 * 3) + kBlock;
    const int64_t bound = Base64DecodedBound(length);
    const int64_t lastRoundNext = end - kRound * kBlock;
    const int64_t lastRoundWritten = bound - kRoundReach;
    while (at.next <= lastRoundNext && at.written <= lastRoundWritten) {
      int64_t next = at.next;
      int64_t written = at.written;
      uint64_t inAlphabet = Ops::kAllInAlphabet;
      int done = kRound;
      while (next <= lastRoundNext && written <= lastRoundWritten) {
        done = DecodeCleanRound<Ops>(k, in + next, out + written, spill, &inAlphabet, &seen);
        next += done * kBlock;
        written += done * (kBlock / 4 * 3);
        if (done < kRound) break;
      }
      if (next != at.next) {
        at.next = at.start = next;
        at.written = written;
      }
      if (done == kRound) break;
      if (!stepOverForeign(inAlphabet)) {
        if (Ops::AnyHighBit(seen)) cursor->highBit = true;
        return;
      }
    }
  }
  // Two blocks a round while they fit: one test for both. When they are not all alphabet
  // characters, the first block is decoded again on its own.
  while (at.next <= end - 2 * kBlock) {
    if (Ops::DecodePair(k, in + at.next, out + at.written, &seen)) {
      at.next += 2 * kBlock;
      at.written += 2 * kBlock / 4 * 3;
      at.start = at.next;
      continue;
    }
    const uint64_t firstBlock = Ops::DecodeBlock(k, in + at.next, out + at.written, spill, &seen);
    if (firstBlock == Ops::kAllInAlphabet) {
      at.next += kBlock;
      at.written += kBlock / 4 * 3;
      at.start = at.next;
      continue;
    }
    if (!stepOverForeign(firstBlock)) {
      if (Ops::AnyHighBit(seen)) cursor->highBit = true;
      return;
    }
  }
  while (at.next <= end - kBlock) {
    const uint64_t inAlphabet = Ops::DecodeBlock(k, in + at.next, out + at.written, spill, &seen);
    if (inAlphabet == Ops::kAllInAlphabet) {
      at.next += kBlock;
      at.written += kBlock / 4 * 3;
      at.start = at.next;
      continue;
    }
    if (!stepOverForeign(inAlphabet)) {
      if (Ops::AnyHighBit(seen)) cursor->highBit = true;
      return;
    }
  }
  if (Ops::AnyHighBit(seen)) cursor->highBit = true;
  // A group that ended at the end of the input ends the decoding, as it does the reference's.
  const bool endedAtLength = at.start == length && at.start != cursor->position;
  cursor->position = at.start;
  cursor->written = at.written;
  if (endedAtLength) {
    cursor->ended = true;
    return;
  }
  DecodeEnd<Ops, A>(in, out, length, limit, cursor);
}

// Where a narrower kernel takes the end, it also takes a text of under two blocks whole, before
// the wide steps' frame and constants are set up: that would cost a short call more than one
// wide block saves it.
template <Base64VectorOps Ops, TextAlphabet A>
void DecodeUntil(const unsigned char *in, unsigned char *out, int64_t length, int64_t limit,
                 Base64DecodeCursor *cursor) {
  if constexpr (HandsEndsToNarrower<Ops>) {
    const int64_t end = limit < length ? limit : length;
    if (end - cursor->position < 2 * Ops::kDecodeBlock) {
      DecodeEnd<Ops, A>(in, out, length, limit, cursor);
      return;
    }
  }
  DecodeWideUntil<Ops, A>(in, out, length, limit, cursor);
}

}  // namespace
