// Where qvzhost cuts a large input into pieces, so that coding each piece with its own call
// of a registered function gives, piece after piece, exactly the text of one call on the
// whole input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvzhost {

// Encoder. Every piece but the last is a whole number of three-byte groups, so no piece but
// the last is padded. With line breaking on, a piece is a whole number of lines, and the
// plug-in, which starts counting a line afresh at each call, writes the break strings
// where one call would. A line too long for one piece is coded in parts: each part is
// called with a break position that falls exactly where the line ends, so only the part
// that finishes the line gets the break string.
struct EncodeLayout {
  uint64_t groupsPerLine = 0;  // 0: one line, no break strings
  uint64_t breakLength = 0;
};

// The line layout of a call with `breakposition` and a break string of `breakLength` bytes.
EncodeLayout LayoutOf(int64_t breakposition, uint64_t breakLength);

struct EncodePiece {
  uint64_t groups = 0;        // groups of three input bytes in the piece (the last may be short)
  int64_t breakposition = 0;  // to pass with the piece
};

// The length of the text that one call makes of `length` bytes with `breakposition` and a
// break string of `breakLength` bytes (before the URL-safe encoder drops its padding).
uint64_t EncodedLength(uint64_t length, int64_t breakposition, uint64_t breakLength);

// The next piece, given the groups already written on the current line (`lineGroups`),
// at most `maxGroups` groups (1 or more) and at most `maxText` bytes of text when that
// allows a whole line. `userBreakposition` is the caller's own.
EncodePiece PlanEncodePiece(const EncodeLayout &layout, int64_t userBreakposition,
                            uint64_t lineGroups, uint64_t maxGroups, uint64_t maxText);

// The groups on the current line after a piece of `groups` groups.
uint64_t LineGroupsAfter(const EncodeLayout &layout, uint64_t lineGroups, uint64_t groups);

// Decoder. The decoder's output depends only on the alphabet characters of the text and on
// where the first "=" stands that falls in the third or fourth place of a group: every other
// character is skipped wherever it stands, "=" in the first or second place included. So a
// piece may end wherever a group is complete (the next group starts afresh), and the alphabet
// characters of a group that the piece leaves open are handed on at the front of the next
// piece. A "=" in the third or fourth place ends decoding: the piece then ends with it, and
// nothing after it is decoded.
struct DecodeCut {
  size_t end = 0;         // the piece is text[0, end)
  bool stop = false;      // text[end - 1] is the "=" that ends decoding
  uint64_t alphabet = 0;  // alphabet characters in text[0, end)
  uint64_t open = 0;      // alphabet characters after `end` (0 to 3; 0 when `stop`)
};

// The bytes that `alphabet` alphabet characters decode to when nothing ends decoding early.
uint64_t DecodedLength(uint64_t alphabet);

// Where to end the piece in `text`, which starts at the start of a group. `url` adds "-" and
// "_" to the alphabet, as the URL-safe decoder reads them.
DecodeCut FindDecodeCut(const unsigned char *text, size_t length, bool url);

// Moves the alphabet characters of text[from, length) (at most three, since a group is open
// there) to the front of `text` and answers how many there are.
size_t KeepOpenGroup(unsigned char *text, size_t from, size_t length, bool url);

bool IsAlphabet(unsigned char c, bool url);

// White space as the C library's isspace() sees it in the "C" locale: space, TAB, LF, VT, FF
// and CR. Written without branches, so that loops over it vectorise.
inline bool IsWhiteSpace(unsigned char c) {
  return (c == ' ') | (static_cast<unsigned char>(c - '\t') < 5);
}

// What a decoder skips in text[0, length) besides white space (space, TAB, LF, VT, FF, CR):
// the characters outside the alphabet, and how many of them are "-" or "_" (URL-safe text
// read as standard). `alphabet` is the count of alphabet characters in the text, which the
// cut finder has counted already: text that holds nothing else costs no pass at all.
struct ForeignCount {
  uint64_t foreign = 0;
  uint64_t urlSymbols = 0;
};
ForeignCount CountForeign(const unsigned char *text, size_t length, uint64_t alphabet, bool url);

// uuencoder. Data lines hold 45 bytes from the start of the data, so any piece of a whole
// number of lines gives the same data lines as one call.
inline constexpr uint64_t kUuLineBytes = 45;

// uudecoder. The decoder reads its text a line at a time: a line ends at its first CR or LF,
// the whole run of CR and LF bytes after it is skipped, and a line of more than 511 bytes is
// read as lines of 511. Its begin line, data lines and zero line are such lines. So a piece
// may end just after a CR or LF, or a multiple of 511 bytes into a line that has no line end
// before: the next piece, with the CR and LF bytes at its front dropped (they end the line
// before), starts where the decoder would start its next line.
inline constexpr size_t kUuReadLineBytes = 511;

// Where to end a piece of text[0, length), which starts where the decoder starts a line: the
// last place the rule allows at or before `wanted`, else the first one after it. 0 when the
// text holds none yet (its first line has neither ended nor reached 511 bytes).
size_t FindUuDecodeCut(const unsigned char *text, size_t length, size_t wanted);

// The CR and LF bytes at the front of text[0, length).
size_t LeadingLineEnds(const unsigned char *text, size_t length);

// Where the decoder's next line starts after the one at text[at], which starts a line (it is
// no CR or LF): past the line and the CR and LF bytes after it.
size_t NextUuLine(const unsigned char *text, size_t length, size_t at);

// Where the first line of text[0, length) that starts with "begin " starts; `length` if none.
// The text starts where the decoder starts a line and holds no CR or LF at its front.
size_t FindUuBeginLine(const unsigned char *text, size_t length);

// Where the first zero line of text[0, length) starts (its count character stands for 0: a
// space, a grave accent, or another of the same value); `length` if none. The text starts as
// for FindUuBeginLine.
size_t FindUuZeroLine(const unsigned char *text, size_t length);

}  // namespace qvzhost
