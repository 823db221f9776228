// Encoding, written once over the steps of any instruction set: runs of whole blocks, line
// breaking around them, and the reference for the partial group and whatever the blocks
// cannot reach.
#pragma once

#include <stdint.h>
#include <string.h>

#include "codecs/driver/steps.h"
#include "compiler/compiler.h"

namespace {
// ---- Encoding --------------------------------------------------------------------------

// Groups the encoder writes up to and including the one after which the next break falls,
// given the characters already on the line: the counter grows by 4 per group and the break
// follows the first group that brings it to the break position or beyond.
inline int64_t GroupsUntilBreak(int64_t breakposition, int64_t lineChars) {
  int64_t missing = 0;
  if (QVZ_SUB_OVERFLOWS(breakposition, lineChars, &missing)) return INT64_MAX;
  if (missing <= 4) return 1;
  return missing / 4 + (missing % 4 != 0);
}

// A whole line of `groups` groups, in whole vector steps: the last step may read up to 13
// bytes past the line's input (a four-group step for one group reads 16 bytes for 3) and
// write up to 12 characters past its text (16 for 4). The caller makes sure both stay inside
// its buffers and that later text overwrites the extra characters. With `groups` a constant
// the steps are straight-line code.
template <Base64VectorOps Ops, bool kAfterInput>
QVZ_KERNEL_INLINE void EncodeLineOvershooting(const typename Ops::EncodeConstants &k,
                                              const unsigned char *in, unsigned char *out,
                                              int64_t groups) {
  if constexpr (kCodesExactGroups<Ops>) {
    // Exact steps: a block's load may reach further than the line's over-read allows.
    for (; groups >= Ops::kBlockGroups; groups -= Ops::kBlockGroups) {
      Ops::EncodeGroups(k, in, out, Ops::kBlockGroups);
      in += 3 * Ops::kBlockGroups;
      out += 4 * Ops::kBlockGroups;
    }
    if (groups > 0) Ops::EncodeGroups(k, in, out, groups);
    return;
  }
  // The first block reads before the line only when the line does not start the input.
  const bool peel = !kAfterInput && groups > 4;
  if (peel) {
    Ops::EncodeBlock(k, in, out);
    in += 3 * Ops::kBlockGroups;
    out += 4 * Ops::kBlockGroups;
    groups -= Ops::kBlockGroups;
  }
  for (; groups >= Ops::kBlockGroups; groups -= Ops::kBlockGroups) {
    Ops::EncodeBlockAfter(k, in, out);
    in += 3 * Ops::kBlockGroups;
    out += 4 * Ops::kBlockGroups;
  }
  if (groups > 4) {
    Ops::EncodeBlockAfter(k, in, out);
  } else if (groups > 0) {
    Ops::EncodeQuad(k, in, out);
  }
}
constexpr int64_t kLineOverRead = 13;

// Up to `groups` groups in whole vector steps that neither read past `available` input bytes
// nor write past the characters of the groups they code. Returns the groups coded; the rest
// (fewer than a block's worth, or the bytes too close to the end for a whole load) is left to
// the reference.
template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE int64_t EncodeRunExact(const typename Ops::EncodeConstants &k,
                                         const unsigned char *in, unsigned char *out,
                                         int64_t groups, int64_t available) {
  constexpr int64_t kBlockBytes = 3 * Ops::kBlockGroups;
  // A block codes kBlockBytes bytes but loads kEncodeLoad: it runs only while that whole load
  // ends at or before `available`. Two blocks a round keep more of them in flight; all but the
  // first read the bytes before them too.
  // (Without the first block, neither loop runs.)
  int64_t done = 0;
  if (groups >= Ops::kBlockGroups && available >= Ops::kEncodeLoad) {
    Ops::EncodeBlock(k, in, out);
    done = Ops::kBlockGroups;
  }
  // Four blocks a round, with the tests of one, while they fit: the loop's own instructions
  // would otherwise take a fair share of what the processor can issue.
  const int64_t fourBlocksLastDone = groups - 4 * Ops::kBlockGroups;
  const int64_t fourLoadsLastDone = (available - 3 * kBlockBytes - Ops::kEncodeLoad) / 3;
  const int64_t lastFour =
      fourBlocksLastDone < fourLoadsLastDone ? fourBlocksLastDone : fourLoadsLastDone;
  if (done > 0) {
    for (; done <= lastFour; done += 4 * Ops::kBlockGroups) {
      const unsigned char *from = in + 3 * done;
      unsigned char *to = out + 4 * done;
      Ops::EncodeBlockAfter(k, from, to);
      Ops::EncodeBlockAfter(k, from + kBlockBytes, to + 4 * Ops::kBlockGroups);
      Ops::EncodeBlockAfter(k, from + 2 * kBlockBytes, to + 8 * Ops::kBlockGroups);
      Ops::EncodeBlockAfter(k, from + 3 * kBlockBytes, to + 12 * Ops::kBlockGroups);
    }
  }
  while (groups - done >= 2 * Ops::kBlockGroups &&
         available - 3 * done >= kBlockBytes + Ops::kEncodeLoad) {
    Ops::EncodeBlockAfter(k, in + 3 * done, out + 4 * done);
    Ops::EncodeBlockAfter(k, in + 3 * done + kBlockBytes, out + 4 * done + 4 * Ops::kBlockGroups);
    done += 2 * Ops::kBlockGroups;
  }
  while (groups - done >= Ops::kBlockGroups && available - 3 * done >= Ops::kEncodeLoad) {
    Ops::EncodeBlockAfter(k, in + 3 * done, out + 4 * done);
    done += Ops::kBlockGroups;
  }
  if constexpr (kCodesExactGroups<Ops>) {
    // The rest exactly, since the groups asked for are all inside the input: up to a block's
    // worth a step, as a block's load may reach further than its groups.
    const int64_t last = groups < available / 3 ? groups : available / 3;
    for (; done < last; done += Ops::kBlockGroups) {
      const int64_t n = last - done < Ops::kBlockGroups ? last - done : Ops::kBlockGroups;
      Ops::EncodeGroups(k, in + 3 * done, out + 4 * done, n);
      if (n < Ops::kBlockGroups) return last;
    }
    return done;
  }
  while (groups - done >= 4 && available - 3 * done >= 16) {
    Ops::EncodeQuad(k, in + 3 * done, out + 4 * done);
    done += 4;
  }
  return done;
}

// The break string as one 16-byte store when it fits, so that short line ends (CR LF, LF)
// cost one instruction; the store's extra bytes fall where the next line's text goes.
struct BreakString {
  const unsigned char *bytes;
  int64_t length;
  Bytes16 padded;  // used when length <= 16
};

inline BreakString MakeBreakString(const unsigned char *bytes, int64_t length) {
  BreakString brk{bytes, length, {}};
  if (length > 0 && length <= 16) {
    unsigned char padded[16] = {};
    memcpy(padded, bytes, static_cast<size_t>(length));
    brk.padded = LoadBytes16(padded);
  }
  return brk;
}

// Writes the break string at out and returns its length. A short one is a 16-byte store; a
// long one is copied, which the line loop for it can afford.
template <bool kShortBreak>
QVZ_KERNEL_INLINE int64_t WriteBreakOvershooting(const BreakString &brk, unsigned char *out) {
  if (kShortBreak) {
    StoreBytes16(out, brk.padded);
  } else {
    memcpy(out, brk.bytes, static_cast<size_t>(brk.length));
  }
  return brk.length;
}

// Where the coding of a wrapped slice has got to.
struct EncodeProgress {
  int64_t read;
  int64_t written;
  int64_t lineChars;
};

// A line and its break go out in whole steps only when at least kLineOverRead more input
// bytes follow the line: its loads then end inside the input, and the at least five groups
// (20 characters) still to come overwrite the up to 12 extra characters of its last step and
// the up to 15 extra bytes of the break store, which all lie within the output of this call.
inline bool LineFits(int64_t groups, int64_t remaining) {
  return remaining >= kLineOverRead && groups <= (remaining - kLineOverRead) / 3;
}

// Whole lines of `lineGroups` groups each (kLineGroups when that is not 0, which makes the
// line straight-line code), starting at the start of a line.
template <Base64VectorOps Ops, bool kShortBreak, int64_t kLineGroups>
QVZ_KERNEL_INLINE void EncodeWholeLines(const typename Ops::EncodeConstants &k,
                                        const unsigned char *in, unsigned char *out, int64_t length,
                                        int64_t lineGroups, const BreakString &brk,
                                        EncodeProgress *progress) {
  const int64_t groups = kLineGroups != 0 ? kLineGroups : lineGroups;
  if (!LineFits(groups, length - progress->read)) return;
  // LineFits for every line that starts at or before lastStart; no overflow, since one fits.
  const int64_t lastStart = length - kLineOverRead - 3 * groups;
  int64_t read = progress->read;
  int64_t written = progress->written;
  if (read < 4) {
    // A line after a first line of one group: its first block must not read before the input.
    EncodeLineOvershooting<Ops, false>(k, in + read, out + written, groups);
    read += 3 * groups;
    written += 4 * groups;
    written += WriteBreakOvershooting<kShortBreak>(brk, out + written);
  }
  if constexpr (kLineGroups == 19 && Ops::kBlockGroups == 8 && PairsLineTails<Ops>) {
    // Lines of 76 characters two at a time, the three groups that end each after its two
    // blocks coded together in one register. The stores go in the order of the text, so that
    // each overshoot (of a tail, of a break) is overwritten by what follows it.
    const int64_t lineChars = 4 * kLineGroups + brk.length;
    while (read + 3 * kLineGroups <= lastStart) {
      const unsigned char *first = in + read;
      const unsigned char *second = first + 3 * kLineGroups;
      unsigned char *to = out + written;
      const typename Ops::TailPair tails = Ops::EncodeTailPair(k, first + 48, second + 48);
      Ops::EncodeBlockAfter(k, first, to);
      Ops::EncodeBlockAfter(k, first + 24, to + 32);
      Ops::StoreFirstTail(to + 64, tails);
      WriteBreakOvershooting<kShortBreak>(brk, to + 76);
      Ops::EncodeBlockAfter(k, second, to + lineChars);
      Ops::EncodeBlockAfter(k, second + 24, to + lineChars + 32);
      Ops::StoreSecondTail(to + lineChars + 64, tails);
      WriteBreakOvershooting<kShortBreak>(brk, to + lineChars + 76);
      read += 6 * kLineGroups;
      written += 2 * lineChars;
    }
  }
  while (read <= lastStart) {
    EncodeLineOvershooting<Ops, true>(k, in + read, out + written, groups);
    read += 3 * groups;
    written += 4 * groups;
    written += WriteBreakOvershooting<kShortBreak>(brk, out + written);
  }
  progress->read = read;
  progress->written = written;
}

template <Base64VectorOps Ops, bool kShortBreak>
QVZ_KERNEL_INLINE void EncodeLines(const typename Ops::EncodeConstants &k, const unsigned char *in,
                                   unsigned char *out, int64_t length, int64_t breakposition,
                                   const BreakString &brk, EncodeProgress *progress) {
  // The line under way first, then whole lines, at the usual widths in straight-line code.
  const int64_t first = GroupsUntilBreak(breakposition, progress->lineChars);
  if (!LineFits(first, length)) return;
  EncodeLineOvershooting<Ops, false>(k, in, out, first);
  progress->read = 3 * first;
  progress->written = 4 * first + WriteBreakOvershooting<kShortBreak>(brk, out + 4 * first);
  progress->lineChars = 0;
  const int64_t lineGroups = GroupsUntilBreak(breakposition, 0);
  if (lineGroups == 19) {
    EncodeWholeLines<Ops, kShortBreak, 19>(k, in, out, length, lineGroups, brk, progress);
  } else if (lineGroups == 16) {
    EncodeWholeLines<Ops, kShortBreak, 16>(k, in, out, length, lineGroups, brk, progress);
  } else {
    EncodeWholeLines<Ops, kShortBreak, 0>(k, in, out, length, lineGroups, brk, progress);
  }
}

// Whole lines of `lineGroups` groups four at a time, for steps that code four lines in one
// (kEncodesLineQuads), from the start of a line, while kLineQuadAfter groups follow; returns
// the number of four lines coded. A function of its own, its constants copied in, so that its
// loop keeps them in registers.
template <Base64VectorOps Ops>
QVZ_NEVER_INLINE int64_t EncodeLineQuads(const typename Ops::EncodeConstants &constants,
                                         const unsigned char *in, unsigned char *out,
                                         int64_t groups, int64_t lineGroups,
                                         const typename Ops::Break &brk, int64_t breakLength) {
  const typename Ops::EncodeConstants k = constants;
  const typename Ops::LineQuad quad = Ops::MakeLineQuad(lineGroups, brk);
  const int64_t quadIn = 12 * lineGroups;
  const int64_t quadOut = 4 * (4 * lineGroups + breakLength);
  int64_t quads = 0;
  for (; groups - 4 * lineGroups * quads >= 4 * lineGroups + kLineQuadAfter; ++quads) {
    Ops::EncodeFourLines(k, in + quadIn * quads, out + quadOut * quads, quad);
  }
  return quads;
}

// The whole groups of wrapped text as one stream of blocks, each break stored inside the block
// that holds it, for steps that store exactly around a break (kStoresAroundBreaks). Lines of
// at least a block's groups, so that no block holds two breaks. Codes every whole group and
// writes every break that follows one; the partial group at the end is the reference's.
template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE void EncodeStreamAroundBreaks(const typename Ops::EncodeConstants &k,
                                                const unsigned char *in, unsigned char *out,
                                                int64_t length, int64_t breakposition,
                                                const typename Ops::Break &brk, int64_t breakLength,
                                                EncodeProgress *progress) {
  constexpr int64_t kGroups = Ops::kBlockGroups;
  const int64_t lineGroups = GroupsUntilBreak(breakposition, 0);
  const int64_t groups = length / 3;
  int64_t untilBreak = GroupsUntilBreak(breakposition, progress->lineChars);
  int64_t lineChars = progress->lineChars;
  int64_t done = 0;
  int64_t written = 0;
  // One block, or the fewer groups left at the end.
  auto step = [&](int64_t n) QVZ_ALWAYS_INLINE {
    if (untilBreak > n) {
      if (n == kGroups && length - 3 * done >= Ops::kEncodeLoad) {
        Ops::EncodeBlock(k, in + 3 * done, out + written);
      } else {
        Ops::EncodeGroups(k, in + 3 * done, out + written, n);
      }
      written += 4 * n;
      lineChars += 4 * n;
      untilBreak -= n;
    } else {
      Ops::EncodeGroupsAroundBreak(k, in + 3 * done, out + written, n, 4 * untilBreak, brk);
      written += 4 * n + breakLength;
      lineChars = 4 * (n - untilBreak);
      untilBreak = lineGroups - (n - untilBreak);
    }
    done += n;
  };
  if constexpr (kEncodesLineQuads<Ops>) {
    if (Ops::FitsLineQuad(lineGroups, breakLength)) {
      // The line under way up to its break, then four whole lines a step while the step's
      // loads end inside the input.
      while (untilBreak != lineGroups && groups - done >= untilBreak) {
        step(untilBreak < kGroups ? untilBreak : kGroups);
      }
      if (untilBreak == lineGroups && groups - done >= 4 * lineGroups + kLineQuadAfter) {
        const int64_t quads = EncodeLineQuads<Ops>(k, in + 3 * done, out + written, groups - done,
                                                   lineGroups, brk, breakLength);
        done += 4 * lineGroups * quads;
        written += 4 * (4 * lineGroups + breakLength) * quads;
        lineChars = 0;
      }
    }
  }
  while (groups - done >= kGroups) step(kGroups);
  if (groups > done) step(groups - done);
  progress->read = 3 * done;
  progress->written = written;
  progress->lineChars = lineChars;
}

template <Base64VectorOps Ops, TextAlphabet A>
int64_t EncodeSlice(const unsigned char *in, unsigned char *out, int64_t length,
                    int64_t breakposition, const unsigned char *breakString, int64_t breakLength,
                    Base64EncodeState *state) {
  if (length <= 0) return 0;
  const typename Ops::EncodeConstants k = Ops::MakeEncodeConstants(A);
  int64_t read = 0;
  int64_t written = 0;
  if constexpr (kStoresAroundBreaks<Ops>) {
    if (breakposition > 0 && breakLength > 0 && breakLength <= Ops::kMaxBreakLength &&
        GroupsUntilBreak(breakposition, 0) >= Ops::kBlockGroups) {
      EncodeProgress progress{0, 0, state->lineChars};
      EncodeStreamAroundBreaks<Ops>(k, in, out, length, breakposition,
                                    Ops::MakeBreak(breakString, breakLength), breakLength,
                                    &progress);
      state->lineChars = progress.lineChars;
      return progress.written + EncodeReference<A>(in + progress.read, out + progress.written,
                                                   length - progress.read, breakposition,
                                                   breakString, breakLength, state);
    }
  }
  if (breakposition > 0 && breakLength > 0) {
    const BreakString brk = MakeBreakString(breakString, breakLength);
    EncodeProgress progress{0, 0, state->lineChars};
    if (breakLength <= 16) {
      EncodeLines<Ops, true>(k, in, out, length, breakposition, brk, &progress);
    } else {
      EncodeLines<Ops, false>(k, in, out, length, breakposition, brk, &progress);
    }
    read = progress.read;
    written = progress.written;
    // The last line: its group that ends the line, if it is in this slice, is the reference's,
    // which then writes the break.
    const int64_t untilBreak = GroupsUntilBreak(breakposition, progress.lineChars) - 1;
    const int64_t whole = (length - read) / 3;
    const int64_t done = EncodeRunExact<Ops>(
        k, in + read, out + written, untilBreak < whole ? untilBreak : whole, length - read);
    read += 3 * done;
    written += 4 * done;
    state->lineChars = progress.lineChars + 4 * done;
  } else {
    const int64_t done = EncodeRunExact<Ops>(k, in, out, length / 3, length);
    read = 3 * done;
    written = 4 * done;
  }
  return written + EncodeReference<A>(in + read, out + written, length - read, breakposition,
                                      breakString, breakLength, state);
}

}  // namespace
