// The part of a vector Base64 kernel that does not depend on the instruction set: line
// breaking around whole vector blocks, and the decoder's fast path with its hand-offs to the
// reference wherever the exact rules must decide. A record of static steps (Base64VectorOps,
// below) supplies the vector work.
//
// Only files compiled for an instruction set include this header, and everything in it has
// internal linkage (see ssse3/base64_ssse3_steps.h).
#pragma once

#include <stdint.h>
#include <string.h>

#include <concepts>
#include <utility>

#include "codecs/base64_kernel_alphabets.h"
#include "codecs/base64_kernel_inline.h"
#include "codecs/base64_kernels.h"
#include "codecs/uu_chars.h"
#include "codecs/uu_lines.h"
#include "compiler/compiler.h"

namespace {

// The vector steps of one instruction set, all static:
//
//   EncodeConstants, MakeEncodeConstants(alphabet), DecodeConstants, MakeDecodeConstants(alphabet)
//                  the tables of the steps for one alphabet (TextAlphabet), built once per call
//                  and passed to every step; the loops are the same for every alphabet
//   kBlockGroups   groups one EncodeBlock codes (4, 8 or 16)
//   kEncodeLoad    bytes one EncodeBlock reads from its input (16, 28 or 48)
//   EncodeBlock    kBlockGroups groups: reads kEncodeLoad bytes, writes 4 * kBlockGroups
//   EncodeBlockAfter  the same, but may also read the 4 bytes before its input, which
//                  lets it load once; only for blocks after the first of a call
//   EncodeQuad     four groups: reads 16 bytes, writes 16 characters
//   EncodeGroups   optional: exactly n groups, 0 <= n <= kBlockGroups, reading 3n bytes and
//                  writing 4n characters (masked loads and stores); where it is given, the
//                  ends of lines and runs are coded with it rather than by overshooting steps
//   Break, kMaxBreakLength, MakeBreak(bytes, length), EncodeGroupsAroundBreak
//                  optional: n groups with a break string of up to kMaxBreakLength bytes
//                  after their first `before` characters, written exactly; where it is given,
//                  wrapped text is one stream of blocks with the break stored inside its block
//   kDecodeBlock   characters one DecodeBlock reads (16, 32 or 64)
//   HighBits, NoHighBits(), AnyHighBit(seen)   the decoded bytes the steps store, or'ed
//                  together in a register as they go (every decoding step takes `seen`), and
//                  whether any of them is 0x80 or above
//   kAllInAlphabet the mask DecodeBlock returns when every character is in the alphabet
//   DecodeBlock    see SseOps::DecodeBlock
//   DecodePair     two blocks at once: true when all their characters are in the alphabet
//                  and their bytes are written, exactly; otherwise nothing is written
//   DecodeJoined   a block made of two loads, for a line joined to the next across its line
//                  end, see SseOps::DecodeJoined
//   kMaxLineChars, DecodeLine   a whole line of wrapped text, see SseOps::DecodeLine
//   UuConstants, MakeUuConstants(), DecodeUuSixty   the data characters of a whole uuencoded
//                  line, see SseOps::DecodeUuSixty
template <class Ops>
concept Base64VectorOps = requires(const typename Ops::EncodeConstants &encode,
                                   const typename Ops::DecodeConstants &decode,
                                   const typename Ops::UuConstants &uu, const unsigned char *in,
                                   unsigned char *out, int64_t f, TextAlphabet alphabet,
                                   typename Ops::HighBits *seen) {
  { Ops::MakeEncodeConstants(alphabet) } -> std::same_as<typename Ops::EncodeConstants>;
  { Ops::MakeDecodeConstants(alphabet) } -> std::same_as<typename Ops::DecodeConstants>;
  { Ops::MakeUuConstants() } -> std::same_as<typename Ops::UuConstants>;
  requires Ops::kBlockGroups == 4 || Ops::kBlockGroups == 8 || Ops::kBlockGroups == 16;
  requires Ops::kEncodeLoad >= 3 * Ops::kBlockGroups &&Ops::kEncodeLoad <= 4 * Ops::kBlockGroups;
  { Ops::EncodeBlock(encode, in, out) } -> std::same_as<void>;
  { Ops::EncodeBlockAfter(encode, in, out) } -> std::same_as<void>;
  { Ops::EncodeQuad(encode, in, out) } -> std::same_as<void>;
  requires Ops::kDecodeBlock == 16 || Ops::kDecodeBlock == 32 || Ops::kDecodeBlock == 64;
  { Ops::kAllInAlphabet } -> std::convertible_to<uint64_t>;
  { Ops::NoHighBits() } -> std::same_as<typename Ops::HighBits>;
  { Ops::AnyHighBit(*seen) } -> std::same_as<bool>;
  { Ops::DecodeBlock(decode, in, out, out, seen) } -> std::convertible_to<uint64_t>;
  { Ops::DecodePair(decode, in, out, seen) } -> std::same_as<bool>;
  { Ops::DecodeJoined(decode, in, in, f, out, seen) } -> std::same_as<bool>;
  requires Ops::kMaxLineChars >= Ops::kDecodeBlock;
  { Ops::DecodeLine(decode, in, f, out, seen) } -> std::same_as<bool>;
  { Ops::DecodeUuSixty(uu, in, out) } -> std::same_as<bool>;
};

// Whether the steps can code an exact number of groups (Base64VectorOps::EncodeGroups).
template <class Ops>
constexpr bool kCodesExactGroups = requires(const typename Ops::EncodeConstants &k,
                                            const unsigned char *in, unsigned char *out,
                                            int64_t n) {
  Ops::EncodeGroups(k, in, out, n);
};

// Whether the steps can store a block's characters on both sides of a break string. The
// conjunction keeps the second test from naming a Break the steps do not have.
template <class Ops>
concept StoresAroundBreaks = requires {
  typename Ops::Break;
}
&&requires(const typename Ops::EncodeConstants &k, const unsigned char *in, unsigned char *out,
           int64_t n, const typename Ops::Break &brk) {
  { Ops::MakeBreak(in, n) } -> std::same_as<typename Ops::Break>;
  Ops::EncodeGroupsAroundBreak(k, in, out, n, n, brk);
  requires Ops::kMaxBreakLength >
  0;
};
template <class Ops>
constexpr bool kStoresAroundBreaks = StoresAroundBreaks<Ops>;

// The reference of each alphabet: the tails of the kernels and where the exact rules decide.
template <TextAlphabet A>
QVZ_KERNEL_INLINE int64_t EncodeReference(const unsigned char *in, unsigned char *out,
                                          int64_t length, int64_t breakposition,
                                          const unsigned char *breakString, int64_t breakLength,
                                          Base64EncodeState *state) {
  if constexpr (A == TextAlphabet::kBase64Url) {
    return encode64url_slice_reference(in, out, length, breakposition, breakString, breakLength,
                                       state);
  } else {
    return encode64_slice_reference(in, out, length, breakposition, breakString, breakLength,
                                    state);
  }
}

template <TextAlphabet A>
QVZ_KERNEL_INLINE void DecodeReference(const unsigned char *in, unsigned char *out, int64_t length,
                                       int64_t limit, Base64DecodeCursor *cursor) {
  if constexpr (A == TextAlphabet::kBase64Url) {
    decode64url_until_reference(in, out, length, limit, cursor);
  } else {
    decode64_until_reference(in, out, length, limit, cursor);
  }
}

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
    for (; groups >= Ops::kBlockGroups; groups -= Ops::kBlockGroups) {
      Ops::EncodeBlock(k, in, out);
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
    // The rest exactly, since the groups asked for are all inside the input.
    const int64_t rest =
        groups - done < available / 3 - done ? groups - done : available / 3 - done;
    if (rest > 0) Ops::EncodeGroups(k, in + 3 * done, out + 4 * done, rest);
    return done + (rest > 0 ? rest : 0);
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
      if (n == kGroups) {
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
    if (!Ops::DecodeJoined(k, in + next, in + next + shift, f, out + written, seen)) break;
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
    if (!Ops::DecodeLine(k, in + next, chars, out + written, seen)) break;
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
// the next. `at` must stand at a line end: at->start on it, at->next just past it.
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
             Ops::DecodeJoined(k, in + first, in + first + lines.endLength, beforeEnd, to, seen);
    } else {
      fits = Ops::DecodeLine(k, in + first, kBlock, to, seen);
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

template <Base64VectorOps Ops>
QVZ_KERNEL_INLINE void DecodeLines(const typename Ops::DecodeConstants &k, const unsigned char *in,
                                   unsigned char *out, int64_t end, const WrappedLines &lines,
                                   DecodePosition *at, typename Ops::HighBits *seen) {
  if (lines.lineChars % 4 != 0 || lines.lineChars > Ops::kMaxLineChars) {
    DecodeWrappedLines<Ops>(k, in, out, end, lines, lines.lineChars, at, seen);
  } else if (at->next - at->start == lines.endLength && lines.lineChars == 76) {
    DecodeLinePeriods<Ops, 76>(k, in, out, end, lines, at, seen);
  } else if (at->next - at->start == lines.endLength && lines.lineChars == 64) {
    DecodeLinePeriods<Ops, 64>(k, in, out, end, lines, at, seen);
  } else {
    DecodeWholeLines<Ops, 0>(k, in, out, end, lines, at, seen);
  }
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
void DecodeUntil(const unsigned char *in, unsigned char *out, int64_t length, int64_t limit,
                 Base64DecodeCursor *cursor) {
  constexpr int64_t kBlock = Ops::kDecodeBlock;
  const int64_t end = limit < length ? limit : length;
  if (cursor->ended || cursor->position < 0 || end < kBlock) {
    DecodeReference<A>(in, out, length, limit, cursor);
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
          // The lines' register of their own, so that the loops' one stays in a register.
          typename Ops::HighBits linesSeen = Ops::NoHighBits();
          DecodeLines<Ops>(k, in, out, end, lines, &at, &linesSeen);
          if (Ops::AnyHighBit(linesSeen)) cursor->highBit = true;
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
  DecodeReference<A>(in, out, length, limit, cursor);
}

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
    p += kUuWholeLineData + 1;
    while (p < length && IsUuLineEnd(in[p])) ++p;
  }
  *written = bytes;
  return p;
}

// The kernel record of one instruction set.
template <Base64VectorOps Ops>
constexpr Base64Kernel KernelOf(const char *name) {
  return {name,
          EncodeSlice<Ops, TextAlphabet::kBase64>,
          DecodeUntil<Ops, TextAlphabet::kBase64>,
          EncodeSlice<Ops, TextAlphabet::kBase64Url>,
          DecodeUntil<Ops, TextAlphabet::kBase64Url>,
          UuEncodeLines<Ops>,
          UuDecodeLines<Ops>};
}

}  // namespace
