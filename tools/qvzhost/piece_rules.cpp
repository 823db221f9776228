/*
 * Works out where a long input can be divided so that coding the parts in turn matches coding it
 * whole. For encoding, LayoutOf turns a break position into groups per line, PlanEncodePiece sizes
 * the next piece from it, and LineGroupsAfter gives the line position to pass to the following
 * plan. For decoding, FindDecodeCut ends a piece on a complete group and KeepOpenGroup carries the
 * leftover characters forward. The uu functions share one notion of a line end. No state is kept
 * between calls, so the caller holds every running position.
 */
#include "tools/qvzhost/piece_rules.h"

#include <algorithm>
#include <cstring>

namespace qvzhost {
namespace {

constexpr unsigned char kPad = '=';

// The counting loops below run over every byte of decode's input: where the loader can pick
// a version by the CPU (an ifunc), an AVX2 one is built beside the baseline.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#define QVZHOST_COUNTING_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define QVZHOST_COUNTING_LOOP
#endif

// Alphabet characters in text[0, length); written without branches so that it vectorises.
QVZHOST_COUNTING_LOOP size_t CountAlphabet(const unsigned char *text, size_t length, bool url) {
  size_t count = 0;
  for (size_t i = 0; i < length; ++i) count += IsAlphabet(text[i], url) ? 1 : 0;
  return count;
}

// White space in text[0, length), in the same way.
QVZHOST_COUNTING_LOOP size_t CountWhiteSpace(const unsigned char *text, size_t length) {
  size_t count = 0;
  for (size_t i = 0; i < length; ++i) count += IsWhiteSpace(text[i]) ? 1 : 0;
  return count;
}

}  // namespace

bool IsAlphabet(unsigned char c, bool url) {
  // Setting bit 0x20 folds upper case onto lower case, and the cast makes anything below 'a' wrap
  // high: '@' becomes 0x60, then 255, and fails the test.
  const bool letter = static_cast<unsigned char>((c | 0x20) - 'a') < 26;
  const bool digit = static_cast<unsigned char>(c - '0') < 10;
  const bool symbol = (c == '+') | (c == '/');
  const bool urlSymbol = url & ((c == '-') | (c == '_'));
  return letter | digit | symbol | urlSymbol;
}

ForeignCount CountForeign(const unsigned char *text, size_t length, uint64_t alphabet, bool url) {
  ForeignCount count;
  if (length <= alphabet) return count;
  // `alphabet` must have been counted over this same text with the same `url`, or the subtraction
  // is wrong. A "=" is neither alphabet nor white space, so it counts as foreign.
  count.foreign = length - alphabet - CountWhiteSpace(text, length);
  if (count.foreign == 0 || url) return count;
  size_t symbols = 0;
  for (size_t i = 0; i < length; ++i) symbols += ((text[i] == '-') | (text[i] == '_')) ? 1 : 0;
  count.urlSymbols = symbols;
  return count;
}

EncodeLayout LayoutOf(int64_t breakposition, uint64_t breakLength) {
  EncodeLayout layout;
  if (breakposition <= 0 || breakLength == 0) return layout;
  // Rounds up to whole groups: break positions 73 to 76 all give 19 groups a line.
  layout.groupsPerLine = (static_cast<uint64_t>(breakposition) + 3) / 4;
  layout.breakLength = breakLength;
  return layout;
}

EncodePiece PlanEncodePiece(const EncodeLayout &layout, int64_t userBreakposition,
                            uint64_t lineGroups, uint64_t maxGroups, uint64_t maxText) {
  maxGroups = std::max<uint64_t>(maxGroups, 1);
  EncodePiece piece;
  piece.breakposition = userBreakposition;
  if (layout.groupsPerLine == 0) {
    // At least one group is planned even when `maxText` is below 4, so the caller always advances.
    piece.groups = std::max<uint64_t>(1, std::min(maxGroups, maxText / 4));
    return piece;
  }
  const uint64_t perLine = layout.groupsPerLine;
  const uint64_t lineText = 4 * perLine + layout.breakLength;
  // With 19 groups a line and a two-byte break, a line takes 78 bytes; limits of 100 groups and
  // 1000 bytes give min(5, 12) = 5 lines, or 95 groups.
  const uint64_t lines = std::min(maxGroups / perLine, maxText / lineText);
  if (lineGroups == 0 && lines > 0) {
    piece.groups = lines * perLine;
    return piece;
  }
  // A part of a line: the break position is where the line ends, counted from this part.
  const uint64_t rest = perLine - lineGroups;
  // Room for the break string is set aside first, and the comparison keeps the unsigned
  // subtraction from wrapping.
  const uint64_t textRoom = maxText > layout.breakLength ? (maxText - layout.breakLength) / 4 : 0;
  // Capped at `rest`, so a part never runs into the next line. With 15 of 19 groups written, at
  // most 4 are planned, with break position 16; a smaller part stays short of that position and
  // gets no break.
  piece.groups = std::min(rest, std::max<uint64_t>(1, std::min(maxGroups, textRoom)));
  piece.breakposition = static_cast<int64_t>(4 * rest);
  return piece;
}

uint64_t EncodedLength(uint64_t length, int64_t breakposition, uint64_t breakLength) {
  const uint64_t groups = length / 3 + (length % 3 != 0);
  const EncodeLayout layout = LayoutOf(breakposition, breakLength);
  // A full last line counts too: 57 bytes at break position 76 make 19 groups and one break
  // string.
  const uint64_t breaks = layout.groupsPerLine == 0 ? 0 : groups / layout.groupsPerLine;
  return 4 * groups + breaks * breakLength;
}

uint64_t DecodedLength(uint64_t alphabet) {
  // Two characters left over give one byte and three give two, while a single one gives none: 7
  // characters decode to 3 + 2 = 5 bytes.
  return alphabet / 4 * 3 + (alphabet % 4 >= 2 ? alphabet % 4 - 1 : 0);
}

uint64_t LineGroupsAfter(const EncodeLayout &layout, uint64_t lineGroups, uint64_t groups) {
  if (layout.groupsPerLine == 0) return 0;
  return (lineGroups + groups) % layout.groupsPerLine;
}

DecodeCut FindDecodeCut(const unsigned char *text, size_t length, bool url) {
  uint64_t alphabet = 0;
  size_t from = 0;
  for (;;) {
    const void *found = std::memchr(text + from, kPad, length - from);
    if (found == nullptr) break;
    const size_t at = static_cast<size_t>(static_cast<const unsigned char *>(found) - text);
    alphabet += CountAlphabet(text + from, at - from, url);
    // The count so far modulo 4 is the place of this "=" in its group. In "QQ==" the first one is
    // at place 2, so the cut is 3 and the second "=" stays outside the piece.
    if (alphabet % 4 >= 2) return {at + 1, true, alphabet, 0};
    from = at + 1;
  }
  alphabet += CountAlphabet(text + from, length - from, url);
  const uint64_t open = alphabet % 4;
  size_t end = length;
  // Steps back over the open characters and whatever is skipped between them: "QUJDRA" counts 6,
  // leaves 2 open and cuts at 4.
  for (uint64_t left = open; left > 0;) {
    if (IsAlphabet(text[--end], url)) --left;
  }
  return {end, false, alphabet - open, open};
}

size_t KeepOpenGroup(unsigned char *text, size_t from, size_t length, bool url) {
  size_t kept = 0;
  for (size_t i = from; i < length; ++i) {
    // Compacting in place works because `kept` never passes `i`, so no byte is overwritten before
    // it is read.
    if (IsAlphabet(text[i], url)) text[kept++] = text[i];
  }
  return kept;
}

namespace {

bool IsUuLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }

}  // namespace

size_t FindUuDecodeCut(const unsigned char *text, size_t length, size_t wanted) {
  const size_t bound = std::min(wanted, length);
  // Searching backwards gives the largest piece that ends on a line end. The cut may fall between
  // a CR and its LF.
  for (size_t i = bound; i > 0; --i) {
    if (IsUuLineEnd(text[i - 1])) return i;
  }
  // The first line runs on past `bound`: it is cut where the decoder cuts it, or ends later.
  if (bound >= kUuReadLineBytes) return bound / kUuReadLineBytes * kUuReadLineBytes;
  const size_t lineBound = std::min(length, kUuReadLineBytes);
  for (size_t i = bound; i < lineBound; ++i) {
    if (IsUuLineEnd(text[i])) return i + 1;
  }
  return length >= kUuReadLineBytes ? kUuReadLineBytes : 0;
}

size_t LeadingLineEnds(const unsigned char *text, size_t length) {
  size_t n = 0;
  while (n < length && IsUuLineEnd(text[n])) ++n;
  return n;
}

size_t NextUuLine(const unsigned char *text, size_t length, size_t at) {
  const size_t bound = std::min(length - at, kUuReadLineBytes);
  const void *lf = std::memchr(text + at, '\n', bound);
  size_t n = lf ? static_cast<size_t>(static_cast<const unsigned char *>(lf) - (text + at)) : bound;
  // Only the bytes before the LF are searched, so whichever of CR and LF comes first ends the
  // line.
  const void *cr = std::memchr(text + at, '\r', n);
  if (cr) n = static_cast<size_t>(static_cast<const unsigned char *>(cr) - (text + at));
  return at + n + LeadingLineEnds(text + at + n, length - at - n);
}

size_t FindUuBeginLine(const unsigned char *text, size_t length) {
  static constexpr char kBegin[] = "begin ";
  constexpr size_t kBeginLength = sizeof kBegin - 1;
  size_t at = 0;
  // The length test comes first so that memcmp stays inside the text; a "begin " cut short by the
  // end is not matched.
  while (at < length &&
         !(length - at >= kBeginLength && std::memcmp(text + at, kBegin, kBeginLength) == 0)) {
    at = NextUuLine(text, length, at);
  }
  return at;
}

// Masking with 63 makes a space (32 - 32) and a grave accent (96 - 32 = 64) both 0, while "M"
// gives 45.
size_t FindUuZeroLine(const unsigned char *text, size_t length) {
  size_t at = 0;
  while (at < length && ((text[at] - 32u) & 63u) != 0) at = NextUuLine(text, length, at);
  return at;
}

}  // namespace qvzhost
