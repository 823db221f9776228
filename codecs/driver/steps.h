// What the compositions of a vector kernel ask of an instruction set: the record of static
// steps (Base64VectorOps) that each kernel folder supplies, what a record may add (exact
// groups, stores around a break), and the reference of each alphabet that the compositions
// hand the exact rules to.
//
// Only files compiled for an instruction set include the driver's headers, and everything in
// them has internal linkage (see ssse3/base64_ssse3_steps.h).
//
// What a decoding kernel may write. A call gets `out`, where the bytes of the whole text go (a
// resumed slice writes on from out + cursor->written), and every caller's buffer holds at least
// the bound out + ceil(3 * length / 4) there, the most the text can decode to. The kernel
// writes nothing at or past the bound. When it returns, out[0..written) is exact: the bytes of
// earlier slices unchanged, then this call's. The bytes from the count up to the bound may hold
// anything. So a step may store a whole vector of which only the first bytes are its block's,
// and may store a block before its check has passed, as long as the driver keeps every such
// store before the bound; what is stored past the count is stored over, or never read. The
// encoders write exactly their text, and the uu lines exactly their bytes.
#pragma once

#include <stdint.h>

#include <concepts>

#include "codecs/base64_kernel_alphabets.h"
#include "codecs/base64_kernel_inline.h"
#include "codecs/base64_kernels.h"

namespace {

// The vector steps of one instruction set, all static:
//
//   EncodeConstants, MakeEncodeConstants(alphabet), DecodeConstants, MakeDecodeConstants(alphabet)
//                  the tables of the steps for one alphabet (TextAlphabet), built once per call
//                  and passed to every step; the loops are the same for every alphabet
//   kBlockGroups   groups one EncodeBlock codes (4, 8 or 16)
//   kEncodeLoad    bytes one EncodeBlock reads from its input (16 to 64)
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
//   LineQuad, FitsLineQuad, MakeLineQuad, EncodeFourLines   optional, with the above: four
//                  whole lines of one shape and their breaks a step (EncodesLineQuads)
//   kDecodeBlock   characters one DecodeBlock reads (16, 32 or 64)
//   HighBits, NoHighBits(), AnyHighBit(seen)   the decoded bytes the steps store, or'ed
//                  together in a register as they go (every decoding step takes `seen`), and
//                  whether any of them is 0x80 or above
//   kAllInAlphabet the mask DecodeBlock returns when every character is in the alphabet
//   DecodeBlock    see SseOps::DecodeBlock
//   DecodePair     two blocks at once: true when all their characters are in the alphabet
//                  and their bytes are written, exactly; otherwise nothing is written
//   AddSeen(seen, bytes)   or's stored bytes into `seen`, in its register
//   The primitives the driver composes blocks of wrapped lines from (DecodeJoined, DecodeLine):
//   Text, LoadText(in), JoinText(first, second, f)   kDecodeBlock characters in a register:
//                  in[0..kDecodeBlock), or first[0..f) and second[f..kDecodeBlock) from whole
//                  loads of both
//   Translated, Translate(k, text)   a block's 6-bit values, and what shows its foreign
//                  characters
//   Foreign, ForeignOf(t), EitherForeign(a, b), NoneForeign(k, f)   the foreign characters of
//                  one block or several, and whether there are none
//   Packed, Pack(k, t)   a block's 3 * kDecodeBlock / 4 bytes at the bottom of a register of
//                  kDecodeBlock bytes, and 0 above
//   StoreBlockBytes(out, bytes), StoreWholeBlock(out, bytes)   writes the block's bytes
//                  exactly, or the whole register
//   kMaxLineChars  the longest line DecodeLine takes (its blocks stay in registers)
//   UuConstants, MakeUuConstants()   the tables of the uu-line steps
//   UuEnds, NoUuLineEnds(), AddUuLineEnds(k, text, ends), AnyUuLineEnd(ends)   where some
//                  characters of a block (Text) are CR or LF: none, those of `text` added,
//                  whether any is
//   UuBytes(k, text)   the bytes of the block's groups of uu characters, as Pack's
//   LoadUuTextFirst(chars, n), StoreUuBytesFirst(out, bytes, n), UuMatchesNeither(text, a, b)
//                  for a block as wide as a uu line: chars[0..n) (zeros above), out[0..n)
//                  exactly, and the mask of the characters that equal neither a's nor b's at
//                  their place, which tells a line's shape (driver/uu.h); UuEnds is then a mask
//                  too, bit i for character i
template <class Ops>
concept HoldsUuLines = std::same_as<typename Ops::UuEnds, uint64_t> &&
    requires(const unsigned char *in, unsigned char *out, int64_t n, typename Ops::Text text) {
  { Ops::LoadUuTextFirst(in, n) } -> std::same_as<typename Ops::Text>;
  Ops::StoreUuBytesFirst(out, text, n);
  { Ops::UuMatchesNeither(text, text, text) } -> std::same_as<uint64_t>;
};
template <class Ops>
concept Base64VectorOps = requires(const typename Ops::EncodeConstants &encode,
                                   const typename Ops::DecodeConstants &decode,
                                   const typename Ops::UuConstants &uu, const unsigned char *in,
                                   unsigned char *out, int64_t f, TextAlphabet alphabet,
                                   typename Ops::HighBits *seen,
                                   const typename Ops::Translated &translated,
                                   typename Ops::Text text, typename Ops::UuEnds ends) {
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
  { Ops::LoadText(in) } -> std::same_as<typename Ops::Text>;
  { Ops::JoinText(in, in, f) } -> std::same_as<typename Ops::Text>;
  { Ops::Translate(decode, Ops::LoadText(in)) } -> std::same_as<typename Ops::Translated>;
  { Ops::ForeignOf(translated) } -> std::same_as<typename Ops::Foreign>;
  {
    Ops::EitherForeign(Ops::ForeignOf(translated), Ops::ForeignOf(translated))
    } -> std::same_as<typename Ops::Foreign>;
  { Ops::NoneForeign(decode, Ops::ForeignOf(translated)) } -> std::same_as<bool>;
  { Ops::Pack(decode, translated) } -> std::same_as<typename Ops::Packed>;
  Ops::StoreBlockBytes(out, Ops::Pack(decode, translated));
  Ops::StoreWholeBlock(out, Ops::Pack(decode, translated));
  Ops::AddSeen(seen, Ops::Pack(decode, translated));
  requires sizeof(typename Ops::Packed) == Ops::kDecodeBlock;
  requires Ops::kMaxLineChars >= Ops::kDecodeBlock;
  { Ops::NoUuLineEnds() } -> std::same_as<typename Ops::UuEnds>;
  { Ops::AddUuLineEnds(uu, text, ends) } -> std::same_as<typename Ops::UuEnds>;
  { Ops::AnyUuLineEnd(ends) } -> std::same_as<bool>;
  { Ops::UuBytes(uu, text) } -> std::same_as<typename Ops::Packed>;
  requires Ops::kDecodeBlock < 64 || HoldsUuLines<Ops>;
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

// Whether the steps can code four whole lines and their breaks in one step, for steps that
// store around breaks: LineQuad, FitsLineQuad(groups, breakLength), MakeLineQuad(groups, brk),
// and EncodeFourLines, which reads up to 15 bytes past the four lines' input and writes up to
// 16 bytes past their text: kLineQuadAfter more groups must follow, whose text overwrites them.
template <class Ops>
concept EncodesLineQuads = StoresAroundBreaks<Ops> && requires {
  typename Ops::LineQuad;
} && requires(const typename Ops::EncodeConstants &k, const unsigned char *in, unsigned char *out,
              int64_t n, const typename Ops::Break &brk, const typename Ops::LineQuad &quad) {
  { Ops::FitsLineQuad(n, n) } -> std::same_as<bool>;
  { Ops::MakeLineQuad(n, brk) } -> std::same_as<typename Ops::LineQuad>;
  Ops::EncodeFourLines(k, in, out, quad);
};
template <class Ops>
constexpr bool kEncodesLineQuads = EncodesLineQuads<Ops>;
constexpr int64_t kLineQuadAfter = 5;

// Whether the steps can decode four whole lines of wrapped text and their line ends in one
// step: WrappedQuad, FitsWrappedQuad(lineChars, endLength), MakeWrappedQuad(lineChars,
// endLength, endBytes), and DecodeFourLines(k, in, out, quad, seen), true when the four lines
// and line ends fit; it reads only them, but its whole stores reach 64 bytes past the third
// line's bytes (see DecodeLineQuads).
template <class Ops>
concept DecodesWrappedQuads = requires {
  typename Ops::WrappedQuad;
}
&&requires(const typename Ops::DecodeConstants &k, const unsigned char *in, unsigned char *out,
           int64_t n, uint64_t bytes, const typename Ops::WrappedQuad &quad,
           typename Ops::HighBits *seen) {
  { Ops::FitsWrappedQuad(n, n) } -> std::same_as<bool>;
  { Ops::MakeWrappedQuad(n, n, bytes) } -> std::same_as<typename Ops::WrappedQuad>;
  { Ops::DecodeFourLines(k, in, out, quad, seen) } -> std::same_as<bool>;
};
template <class Ops>
constexpr bool kDecodesWrappedQuads = DecodesWrappedQuads<Ops>;
// Text a quad's step needs after its four lines: its loads read up to 12 bytes past them, and
// its stores, which reach 3 * lineOut + 64 past its output, end inside 3 / 4 of the text's
// length when 3 * (4 * lineIn + margin) / 4 >= 9 * lineChars / 4 + 64, true of lines of more
// than 64 characters with a margin of 22.
constexpr int64_t kWrappedQuadMargin = 22;

// Whether the steps offer the parts of a block's decoding, which the clean loop composes into
// rounds of kCleanRoundBlocks blocks with one check (DecodeCleanRound):
//   Text, LoadText(in)   kDecodeBlock characters in a register, in[0..kDecodeBlock)
//   Translated, Translate(k, text)   a block's 6-bit values, and what shows its foreign
//                  characters
//   Foreign, ForeignOf(t), EitherForeign(a, b), NoneForeign(k, f)   the foreign characters of
//                  one block or several, and whether there are none
//   InAlphabet(k, t)   the block's mask, bit i set when character i is in the alphabet
//   Packed, Pack(k, t)   a block's 3 * kDecodeBlock / 4 bytes at the bottom of a register of
//                  kDecodeBlock bytes
//   StoreWholeBlock(out, bytes)   writes the whole register, out[0..kDecodeBlock)
//   AddSeen(seen, bytes)   or's the block's bytes into `seen`
template <class Ops>
concept DecodesInRounds = requires {
  typename Ops::Text;
  typename Ops::Translated;
  typename Ops::Foreign;
  typename Ops::Packed;
}
&&requires(const typename Ops::DecodeConstants &k, const unsigned char *in, unsigned char *out,
           const typename Ops::Translated &t, const typename Ops::Foreign &foreign,
           const typename Ops::Packed &bytes, typename Ops::HighBits *seen) {
  requires Ops::kCleanRoundBlocks >= 2 && Ops::kCleanRoundBlocks <= 4;
  requires sizeof(typename Ops::Packed) == Ops::kDecodeBlock;
  { Ops::LoadText(in) } -> std::same_as<typename Ops::Text>;
  { Ops::Translate(k, Ops::LoadText(in)) } -> std::same_as<typename Ops::Translated>;
  { Ops::ForeignOf(t) } -> std::same_as<typename Ops::Foreign>;
  { Ops::EitherForeign(foreign, foreign) } -> std::same_as<typename Ops::Foreign>;
  { Ops::NoneForeign(k, foreign) } -> std::same_as<bool>;
  { Ops::InAlphabet(k, t) } -> std::convertible_to<uint64_t>;
  { Ops::Pack(k, t) } -> std::same_as<typename Ops::Packed>;
  Ops::StoreWholeBlock(out, bytes);
  Ops::AddSeen(seen, bytes);
};

// Whether the steps can code the four-group ends of two lines in one register (TailPair,
// EncodeTailPair(first, second) reading 16 bytes at each, StoreFirstTail and StoreSecondTail
// writing 16 characters each).
template <class Ops>
concept PairsLineTails = requires {
  typename Ops::TailPair;
}
&&requires(const typename Ops::EncodeConstants &k, const unsigned char *in, unsigned char *out,
           const typename Ops::TailPair &tails) {
  { Ops::EncodeTailPair(k, in, in) } -> std::same_as<typename Ops::TailPair>;
  Ops::StoreFirstTail(out, tails);
  Ops::StoreSecondTail(out, tails);
};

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

// Whether the steps hand the end of a text, where fewer characters are left than one of their
// blocks holds, to a kernel of narrower blocks (NarrowerDecoder(alphabet)) rather than to the
// reference. With 64-character blocks up to 63 characters would go one at a time: most of the
// time of a short call, and a loss against a kernel of narrower blocks.
template <class Ops>
concept HandsEndsToNarrower = requires(TextAlphabet alphabet) {
  { Ops::NarrowerDecoder(alphabet) } -> std::same_as<DecodeUntilFunction>;
};

// The end of a text, after the last whole block.
template <class Ops, TextAlphabet A>
QVZ_KERNEL_INLINE void DecodeEnd(const unsigned char *in, unsigned char *out, int64_t length,
                                 int64_t limit, Base64DecodeCursor *cursor) {
  if constexpr (HandsEndsToNarrower<Ops>) {
    Ops::NarrowerDecoder(A)(in, out, length, limit, cursor);
  } else {
    DecodeReference<A>(in, out, length, limit, cursor);
  }
}

}  // namespace
