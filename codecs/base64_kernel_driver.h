// The part of a vector Base64 kernel that does not depend on the instruction set: line
// breaking around whole vector blocks, and the decoder's fast path with its hand-offs to the
// reference wherever the exact rules must decide. A record of static steps (Base64VectorOps,
// below) supplies the vector work.
//
// Only files compiled for an instruction set include this header, and everything in it has
// internal linkage (see base64_kernel_sse.h).
#pragma once

#include <stdint.h>
#include <string.h>

#include <concepts>

#include "codecs/base64_kernel_sse.h"
#include "codecs/base64_kernels.h"

namespace {

// The vector steps of one instruction set, all static:
//
//   EncodeConstants, MakeEncodeConstants(), DecodeConstants, MakeDecodeConstants()
//                  the tables of the steps, built once per call and passed to every step
//   kBlockGroups   groups one EncodeBlock codes (4 or 8)
//   kEncodeLoad    bytes one EncodeBlock reads from its input (16 or 28)
//   EncodeBlock    kBlockGroups groups: reads kEncodeLoad bytes, writes 4 * kBlockGroups
//   EncodeBlockAfter  the same, but may also read the 4 bytes before its input, which
//                  lets it load once; only for blocks after the first of a call
//   EncodeQuad     four groups: reads 16 bytes, writes 16 characters
//   kDecodeBlock   characters one DecodeBlock reads (16 or 32)
//   kAllInAlphabet the mask DecodeBlock returns when every character is in the alphabet
//   DecodeBlock    see SseOps::DecodeBlock
//   kPairAllInAlphabet, DecodePair   two blocks at once, see SseOps::DecodePair
template <class Ops>
concept Base64VectorOps = requires(const typename Ops::EncodeConstants &encode,
                                   const typename Ops::DecodeConstants &decode,
                                   const unsigned char *in, unsigned char *out) {
  { Ops::MakeEncodeConstants() } -> std::same_as<typename Ops::EncodeConstants>;
  { Ops::MakeDecodeConstants() } -> std::same_as<typename Ops::DecodeConstants>;
  requires Ops::kBlockGroups == 4 || Ops::kBlockGroups == 8;
  requires Ops::kEncodeLoad >= 3 * Ops::kBlockGroups &&Ops::kEncodeLoad <= 4 * Ops::kBlockGroups;
  { Ops::EncodeBlock(encode, in, out) } -> std::same_as<void>;
  { Ops::EncodeBlockAfter(encode, in, out) } -> std::same_as<void>;
  { Ops::EncodeQuad(encode, in, out) } -> std::same_as<void>;
  requires Ops::kDecodeBlock == 16 || Ops::kDecodeBlock == 32;
  { Ops::kAllInAlphabet } -> std::convertible_to<uint32_t>;
  { Ops::kPairAllInAlphabet } -> std::convertible_to<uint64_t>;
  { Ops::DecodeBlock(decode, in, out, out) } -> std::same_as<uint32_t>;
  { Ops::DecodePair(decode, in, out, out) } -> std::same_as<uint64_t>;
};

// ---- Encoding --------------------------------------------------------------------------

// Groups the encoder writes up to and including the one after which the next break falls,
// given the characters already on the line: the counter grows by 4 per group and the break
// follows the first group that brings it to the break position or beyond.
inline int64_t GroupsUntilBreak(int64_t breakposition, int64_t lineChars) {
  int64_t missing = 0;
  if (__builtin_sub_overflow(breakposition, lineChars, &missing)) return INT64_MAX;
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
  __m128i padded;  // used when length <= 16
};

inline BreakString MakeBreakString(const unsigned char *bytes, int64_t length) {
  BreakString brk{bytes, length, _mm_setzero_si128()};
  if (length > 0 && length <= 16) {
    unsigned char padded[16] = {};
    memcpy(padded, bytes, static_cast<size_t>(length));
    brk.padded = _mm_loadu_si128(reinterpret_cast<const __m128i *>(padded));
  }
  return brk;
}

// Writes the break string at out and returns its length. A short one is a 16-byte store; a
// long one is copied, which the line loop for it can afford.
template <bool kShortBreak>
QVZ_KERNEL_INLINE int64_t WriteBreakOvershooting(const BreakString &brk, unsigned char *out) {
  if (kShortBreak) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), brk.padded);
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

template <Base64VectorOps Ops>
int64_t EncodeSlice(const unsigned char *in, unsigned char *out, int64_t length,
                    int64_t breakposition, const unsigned char *breakString, int64_t breakLength,
                    Base64EncodeState *state) {
  if (length <= 0) return 0;
  const typename Ops::EncodeConstants k = Ops::MakeEncodeConstants();
  int64_t read = 0;
  int64_t written = 0;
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
  return written + encode64_slice_reference(in + read, out + written, length - read, breakposition,
                                            breakString, breakLength, state);
}

// ---- Decoding --------------------------------------------------------------------------

// Length of the run of foreign characters that starts at bit `first` of a block's mask; a
// run that reaches the block's end counts to there.
inline int ForeignRun(int first, uint32_t inAlphabet, int blockChars) {
  const uint32_t after = inAlphabet >> first;
  return after == 0 ? blockChars - first : __builtin_ctz(after);
}

// The last run of foreign characters met where a group's first character was sought: in
// wrapped text, the line end, at the same place of a block on every line. When the next block
// shows it again, the decoder steps by the counts kept here, which the CPU has at hand,
// rather than by counts it must first compute from the block's mask: the loads of the next
// line need not wait for this one's. Matches() is true only for exactly the same place and
// run, so either way the steps are the same.
struct LineEnd {
  int first = -1;  // bit of the run's first character in the block; -1: none yet
  int run = 0;
  int64_t bytes = 0;       // bytes of the whole groups before the run
  int64_t groupChars = 0;  // their characters
  int64_t advance = 0;     // characters from the block's start to the end of the run

  bool Matches(int firstForeign, uint32_t inAlphabet, int blockChars) const {
    return firstForeign == first && ForeignRun(firstForeign, inAlphabet, blockChars) == run;
  }
  void Remember(int firstForeign, int skip) {
    first = firstForeign;
    run = skip;
    groupChars = firstForeign;
    bytes = 3 * (firstForeign / 4);
    advance = firstForeign + skip;
  }
};

// Copies the n <= 32 bytes at from[0..n) to out[0..n) exactly, in at most two overlapping
// moves: a call to memcpy here would cost the wrapped decoder a tenth of its speed.
QVZ_KERNEL_INLINE void CopyDecodedBytes(unsigned char *out, const unsigned char *from, int64_t n) {
  if (n >= 16) {
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), head);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + n - 16), tail);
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

// Decodes whole blocks of alphabet characters, steps over runs of foreign characters that
// stand where a group's first character is sought (line ends of wrapped text: any "=" among
// them is skipped there too), and leaves every other block to the reference: a foreign
// character or "=" inside a group, partial groups and everything near the end or the limit.
//
// `start` is where the group being sought starts: where the previous group ended, before any
// skipped characters. `next` is where its first character is looked for. The blocks run only
// while they end at or before both the length and the limit, so every group they decode
// starts before the limit and no load reaches the length.
template <Base64VectorOps Ops>
void DecodeUntil(const unsigned char *in, unsigned char *out, int64_t length, int64_t limit,
                 Base64DecodeCursor *cursor) {
  constexpr int64_t kBlock = Ops::kDecodeBlock;
  const int64_t end = limit < length ? limit : length;
  if (cursor->ended || cursor->position < 0 || end < kBlock) {
    decode64_until_reference(in, out, length, limit, cursor);
    return;
  }
  const typename Ops::DecodeConstants k = Ops::MakeDecodeConstants();
  alignas(32) unsigned char spill[32];
  int64_t start = cursor->position;
  int64_t next = start;
  int64_t written = cursor->written;
  LineEnd expected;
  // After whole blocks of alphabet characters: when the last group ended at the end of the
  // input, decoding is over.
  auto endedAtLength = [&]() __attribute__((always_inline)) {
    if (next != length) return false;
    cursor->position = next;
    cursor->written = written;
    cursor->ended = true;
    return true;
  };
  // A block at `next` that is not all alphabet characters, its bytes in spill. Returns false
  // when the reference has ended the decoding.
  auto stepOverForeign = [&](uint32_t inAlphabet) __attribute__((always_inline)) {
    const int firstForeign = __builtin_ctz(~inAlphabet);
    if (expected.Matches(firstForeign, inAlphabet, kBlock)) {
      // The same line end as last time: every step below uses the remembered counts, so the
      // next load's address does not wait for this block's mask.
      CopyDecodedBytes(out + written, spill, expected.bytes);
      written += expected.bytes;
      if (expected.bytes > 0) start = next + expected.groupChars;
      next += expected.advance;
      return true;
    }
    const int wholeGroups = firstForeign / 4;
    CopyDecodedBytes(out + written, spill, 3 * wholeGroups);
    written += 3 * wholeGroups;
    if (wholeGroups > 0) start = next + 4 * wholeGroups;
    next += 4 * wholeGroups;
    if (firstForeign % 4 == 0) {
      // Foreign characters where a group's first character is sought: step over them; the
      // group still starts at `start`.
      const int skip = ForeignRun(firstForeign, inAlphabet, kBlock);
      next += skip;
      expected.Remember(firstForeign, skip);
      return true;
    }
    // A foreign character inside a group: the reference decodes the groups that start in
    // this block, then the fast path resumes where it stopped.
    const int64_t blockEnd = next - 4 * wholeGroups + kBlock;
    cursor->position = start;
    cursor->written = written;
    decode64_until_reference(in, out, length, blockEnd, cursor);
    if (cursor->ended) return false;
    start = next = cursor->position;
    written = cursor->written;
    return true;
  };
  // Two blocks a round while they fit: one test for both. When they are not all alphabet
  // characters, the first block is taken from the pair's work and the second is loaded anew.
  // Once a line end has been stepped over the text is wrapped, and single blocks follow the
  // lines more closely: a pair would mostly hold a line end and be decoded twice.
  while (expected.first < 0 && next <= end - 2 * kBlock) {
    const uint64_t inAlphabet = Ops::DecodePair(k, in + next, out + written, spill);
    if (inAlphabet == Ops::kPairAllInAlphabet) {
      next += 2 * kBlock;
      written += 2 * kBlock / 4 * 3;
      start = next;
      if (endedAtLength()) return;
      continue;
    }
    const uint32_t firstBlock = static_cast<uint32_t>(inAlphabet & Ops::kAllInAlphabet);
    if (firstBlock == Ops::kAllInAlphabet) {
      memcpy(out + written, spill, kBlock / 4 * 3);
      next += kBlock;
      written += kBlock / 4 * 3;
      start = next;
      continue;
    }
    if (!stepOverForeign(firstBlock)) return;
  }
  while (next <= end - kBlock) {
    const uint32_t inAlphabet = Ops::DecodeBlock(k, in + next, out + written, spill);
    if (inAlphabet == Ops::kAllInAlphabet) {
      next += kBlock;
      written += kBlock / 4 * 3;
      start = next;
      if (endedAtLength()) return;
      continue;
    }
    if (!stepOverForeign(inAlphabet)) return;
  }
  cursor->position = start;
  cursor->written = written;
  decode64_until_reference(in, out, length, limit, cursor);
}

}  // namespace
