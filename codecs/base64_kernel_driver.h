// The part of a vector Base64 kernel that does not depend on the instruction set: line
// breaking around whole vector blocks, and the decoder's fast path with its hand-offs to the
// reference wherever the exact rules must decide. `Ops` supplies the vector steps:
//
//   kBlockGroups   groups one EncodeBlock codes (4 or 8)
//   kEncodeLoad    bytes one EncodeBlock reads from its input (16 or 28)
//   EncodeBlock    kBlockGroups groups: reads kEncodeLoad bytes, writes 4 * kBlockGroups
//   EncodeQuad     four groups: reads 16 bytes, writes 16 characters
//   kDecodeBlock   characters one DecodeBlock reads (16 or 32)
//   kAllInAlphabet the mask DecodeBlock returns when every character is in the alphabet
//   DecodeBlock    see SseDecodeBlock
//
// Only files compiled for an instruction set include this header, and everything in it has
// internal linkage (see base64_kernel_sse.h).
#pragma once

#include <stdint.h>
#include <string.h>

#include "codecs/base64_kernel_sse.h"
#include "codecs/base64_kernels.h"

namespace {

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
// its buffers and that later text overwrites the extra characters.
template <class Ops>
void EncodeLineOvershooting(const unsigned char *in, unsigned char *out, int64_t groups) {
  for (; groups >= Ops::kBlockGroups; groups -= Ops::kBlockGroups) {
    Ops::EncodeBlock(in, out);
    in += 3 * Ops::kBlockGroups;
    out += 4 * Ops::kBlockGroups;
  }
  if (groups > 4) {
    Ops::EncodeBlock(in, out);
  } else if (groups > 0) {
    Ops::EncodeQuad(in, out);
  }
}
constexpr int64_t kLineOverRead = 13;

// Up to `groups` groups in whole vector steps that neither read past `available` input bytes
// nor write past the characters of the groups they code. Returns the groups coded; the rest
// (fewer than a block's worth, or the bytes too close to the end for a whole load) is left to
// the reference.
template <class Ops>
int64_t EncodeRunExact(const unsigned char *in, unsigned char *out, int64_t groups,
                       int64_t available) {
  int64_t done = 0;
  // A block codes 3 * kBlockGroups bytes but loads kEncodeLoad: it runs only while that whole
  // load ends at or before `available`.
  while (groups - done >= Ops::kBlockGroups && available - 3 * done >= Ops::kEncodeLoad) {
    Ops::EncodeBlock(in + 3 * done, out + 4 * done);
    done += Ops::kBlockGroups;
  }
  while (groups - done >= 4 && available - 3 * done >= 16) {
    Ops::EncodeQuad(in + 3 * done, out + 4 * done);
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

// Writes the break string at out and returns its length. Stores 16 bytes when it is shorter.
inline int64_t WriteBreakOvershooting(const BreakString &brk, unsigned char *out) {
  if (brk.length <= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), brk.padded);
  } else {
    memcpy(out, brk.bytes, static_cast<size_t>(brk.length));
  }
  return brk.length;
}

template <class Ops>
int64_t EncodeSlice(const unsigned char *in, unsigned char *out, int64_t length,
                    int64_t breakposition, const unsigned char *breakString, int64_t breakLength,
                    Base64EncodeState *state) {
  if (length <= 0) return 0;
  int64_t read = 0;
  int64_t written = 0;
  if (breakposition > 0 && breakLength > 0) {
    const BreakString brk = MakeBreakString(breakString, breakLength);
    for (;;) {
      const int64_t groups = GroupsUntilBreak(breakposition, state->lineChars);
      // A line and its break go out in whole steps only when at least kLineOverRead more
      // input bytes follow the line: its loads then end inside the input, and the at least
      // five groups (20 characters) still to come overwrite the up to 12 extra characters of
      // its last step and the up to 15 extra bytes of the break store, which all lie within
      // the output of this call.
      const int64_t remaining = length - read;
      if (remaining < kLineOverRead || groups > (remaining - kLineOverRead) / 3) break;
      EncodeLineOvershooting<Ops>(in + read, out + written, groups);
      read += 3 * groups;
      written += 4 * groups;
      written += WriteBreakOvershooting(brk, out + written);
      state->lineChars = 0;
    }
    // The last line: its group that ends the line, if it is in this slice, is the reference's,
    // which then writes the break.
    const int64_t untilBreak = GroupsUntilBreak(breakposition, state->lineChars) - 1;
    const int64_t whole = (length - read) / 3;
    const int64_t done = EncodeRunExact<Ops>(
        in + read, out + written, untilBreak < whole ? untilBreak : whole, length - read);
    read += 3 * done;
    written += 4 * done;
    state->lineChars += 4 * done;
  } else {
    const int64_t done = EncodeRunExact<Ops>(in, out, length / 3, length);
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

// Decodes whole blocks of alphabet characters, steps over runs of foreign characters that
// stand where a group's first character is sought (line ends of wrapped text: any "=" among
// them is skipped there too), and leaves every other block to the reference: a foreign
// character or "=" inside a group, partial groups and everything near the end or the limit.
//
// `start` is where the group being sought starts: where the previous group ended, before any
// skipped characters. `next` is where its first character is looked for. The blocks run only
// while they end at or before both the length and the limit, so every group they decode
// starts before the limit and no load reaches the length.
template <class Ops>
void DecodeUntil(const unsigned char *in, unsigned char *out, int64_t length, int64_t limit,
                 Base64DecodeCursor *cursor) {
  const int64_t end = limit < length ? limit : length;
  if (cursor->ended || cursor->position < 0 || end < Ops::kDecodeBlock) {
    decode64_until_reference(in, out, length, limit, cursor);
    return;
  }
  alignas(32) unsigned char spill[32];
  int64_t start = cursor->position;
  int64_t next = start;
  int64_t written = cursor->written;
  LineEnd expected;
  while (next <= end - Ops::kDecodeBlock) {
    const uint32_t inAlphabet = Ops::DecodeBlock(in + next, out + written, spill);
    if (inAlphabet == Ops::kAllInAlphabet) {
      next += Ops::kDecodeBlock;
      written += Ops::kDecodeBlock / 4 * 3;
      start = next;
      if (next == length) {
        // The last group ended at the end of the input: decoding is over.
        cursor->position = next;
        cursor->written = written;
        cursor->ended = true;
        return;
      }
      continue;
    }
    const int firstForeign = __builtin_ctz(~inAlphabet);
    if (expected.Matches(firstForeign, inAlphabet, Ops::kDecodeBlock)) {
      // The same line end as last time: every step below uses the remembered counts, so the
      // next load's address does not wait for this block's mask.
      memcpy(out + written, spill, static_cast<size_t>(expected.bytes));
      written += expected.bytes;
      if (expected.bytes > 0) start = next + expected.groupChars;
      next += expected.advance;
      continue;
    }
    const int wholeGroups = firstForeign / 4;
    memcpy(out + written, spill, static_cast<size_t>(3 * wholeGroups));
    written += 3 * wholeGroups;
    if (wholeGroups > 0) start = next + 4 * wholeGroups;
    next += 4 * wholeGroups;
    if (firstForeign % 4 == 0) {
      // Foreign characters where a group's first character is sought: step over them; the
      // group still starts at `start`.
      const int skip = ForeignRun(firstForeign, inAlphabet, Ops::kDecodeBlock);
      next += skip;
      expected.Remember(firstForeign, skip);
      continue;
    }
    // A foreign character inside a group: the reference decodes the groups that start in
    // this block, then the fast path resumes where it stopped.
    const int64_t blockEnd = next - 4 * wholeGroups + Ops::kDecodeBlock;
    cursor->position = start;
    cursor->written = written;
    decode64_until_reference(in, out, length, blockEnd, cursor);
    if (cursor->ended) return;
    start = next = cursor->position;
    written = cursor->written;
  }
  cursor->position = start;
  cursor->written = written;
  decode64_until_reference(in, out, length, limit, cursor);
}

}  // namespace
