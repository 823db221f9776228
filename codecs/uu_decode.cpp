// uudecoding: the text from its begin line to its zero line, back to the name, mode and bytes.
#include <string.h>

#include <stdexcept>
#include <string>

#include "codecs/uu_chars.h"
#include "codecs/uu_format.h"
#include "codecs/uu_lines.h"
#include "compiler/compiler.h"

namespace {

// A line is read into 511 bytes and a terminating zero; a longer run without a line end is
// read as several lines.
constexpr size_t kLineBufferSize = 512;
constexpr size_t kMaxLineBytes = kLineBufferSize - 1;

struct Line {
  unsigned char bytes[kLineBufferSize];
  size_t length;
};

bool IsWhiteSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of the line at `in`, at most `bound` bytes: up to its first CR or LF. Both searches
// are memchr's, which takes many bytes a step; the CR is sought only before the LF.
size_t LineLength(const unsigned char *in, size_t bound) {
  const void *lf = memchr(in, '\n', bound);
  size_t n = lf ? static_cast<size_t>(static_cast<const unsigned char *>(lf) - in) : bound;
  const void *cr = memchr(in, '\r', n);
  if (cr) n = static_cast<size_t>(static_cast<const unsigned char *>(cr) - in);
  return n;
}

// Reads the line at *position and moves past the CR and LF bytes after it. False at the end.
bool NextLine(const unsigned char *in, int64_t length, int64_t *position, Line *line) {
  int64_t p = *position;
  if (p >= length) return false;
  const int64_t left = length - p;
  const size_t n =
      LineLength(in + p, left < static_cast<int64_t>(kMaxLineBytes) ? left : kMaxLineBytes);
  memcpy(line->bytes, in + p, n);
  line->bytes[n] = 0;
  line->length = n;
  p += static_cast<int64_t>(n);
  while (p < length && IsUuLineEnd(in[p])) ++p;
  *position = p;
  return true;
}

// A character past the end of a short line reads as 0: that is what a stripped trailing space
// stood for.
unsigned ValueAt(const Line &line, size_t i) {
  return i < line.length ? UuValue(line.bytes[i]) : 0;
}

bool IsBeginLine(const Line &line) {
  return line.length >= 6 && memcmp(line.bytes, "begin ", 6) == 0;
}

// "begin %o %s": the octal mode (low 32 bits), then the first word after it as the name. The
// line reads as text up to its first zero byte. As with scanf's %o, the number may carry a
// sign, and "-" negates it in unsigned arithmetic ("-1" is 37777777777). Without octal digits
// the mode is 0 and the name empty.
void ParseBeginLine(const Line &line, UuDecoded *decoded) {
  const unsigned char *text = line.bytes;
  const size_t end = strnlen(reinterpret_cast<const char *>(text), line.length);
  size_t i = 6;
  while (i < end && IsWhiteSpace(text[i])) ++i;
  const bool negative = i < end && text[i] == '-';
  if (i < end && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t digits = i;
  uint32_t mode = 0;
  while (i < end && text[i] >= '0' && text[i] <= '7') mode = mode * 8 + (text[i++] - '0');
  decoded->name.clear();
  if (i == digits) {
    decoded->mode = 0;
    return;
  }
  decoded->mode = negative ? 0u - mode : mode;
  while (i < end && IsWhiteSpace(text[i])) ++i;
  const size_t nameStart = i;
  while (i < end && !IsWhiteSpace(text[i])) ++i;
  decoded->name.assign(reinterpret_cast<const char *>(text) + nameStart, i - nameStart);
}

// Three bytes from the values of four characters.
void DecodeGroup(unsigned d0, unsigned d1, unsigned d2, unsigned d3, unsigned char *out) {
  out[0] = static_cast<unsigned char>((d0 << 2) | (d1 >> 4));
  out[1] = static_cast<unsigned char>(((d1 & 15) << 4) | (d2 >> 2));
  out[2] = static_cast<unsigned char>(((d2 & 3) << 6) | d3);
}

// The line's count of bytes, three from each group of four characters after the count,
// decoded into a buffer and appended at once. A line that holds every character its count
// needs is read without a test per character; a shorter one reads zeros past its end.
void AppendDataLine(const Line &line, unsigned count, std::string *out) {
  constexpr unsigned kMaxGroups = (63 + 2) / 3;
  unsigned char bytes[3 * kMaxGroups];
  const unsigned groups = (count + 2) / 3;
  const bool whole = line.length >= 1 + 4 * static_cast<size_t>(groups);
  for (unsigned g = 0; g < groups; ++g) {
    const size_t c = 1 + 4 * static_cast<size_t>(g);
    if (whole) {
      DecodeGroup(UuValue(line.bytes[c]), UuValue(line.bytes[c + 1]), UuValue(line.bytes[c + 2]),
                  UuValue(line.bytes[c + 3]), bytes + 3 * g);
    } else {
      DecodeGroup(ValueAt(line, c), ValueAt(line, c + 1), ValueAt(line, c + 2),
                  ValueAt(line, c + 3), bytes + 3 * g);
    }
  }
  out->append(reinterpret_cast<const char *>(bytes), count);
}

// Runs of whole lines ("M", 60 characters, a line end) go through the kernel a chunk at a time.
// True when it took at least one line; the position is then past that line's line ends, as
// NextLine leaves it, even where the chunk ended among them.
bool AppendWholeLines(const unsigned char *in, int64_t length, int64_t *position,
                      std::string *out) {
  constexpr int64_t kChunkLines = 64;
  unsigned char chunk[kChunkLines * kUuWholeLineBytes];
  const int64_t left = length - *position;
  const int64_t bound =
      left < kChunkLines * (kUuWholeLineData + 2) ? left : kChunkLines * (kUuWholeLineData + 2);
  int64_t written = 0;
  const int64_t consumed = UuDecodeLines(in + *position, bound, chunk, &written);
  if (consumed == 0) return false;
  out->append(reinterpret_cast<const char *>(chunk), static_cast<size_t>(written));
  int64_t p = *position + consumed;
  while (p < length && IsUuLineEnd(in[p])) ++p;
  *position = p;
  return true;
}

}  // namespace

UuDecoded UuDecodeText(const unsigned char *in, int64_t length) {
  UuDecoded decoded;
  int64_t reserve = 0;
  if (QVZ_MUL_OVERFLOWS(length, int64_t{2}, &reserve)) {
    throw std::length_error("uuencoded text too long");
  }
  decoded.bytes.reserve(static_cast<size_t>(reserve));
  Line line;
  int64_t position = 0;
  while (true) {
    if (decoded.sawBegin && AppendWholeLines(in, length, &position, &decoded.bytes)) continue;
    if (!NextLine(in, length, &position, &line)) break;
    if (!decoded.sawBegin) {
      if (IsBeginLine(line)) {
        ParseBeginLine(line, &decoded);
        decoded.sawBegin = true;
      }
      continue;
    }
    const unsigned count = ValueAt(line, 0);
    if (count == 0) {
      decoded.complete = true;
      break;  // nothing after the zero line is examined, "end" included
    }
    AppendDataLine(line, count, &decoded.bytes);
  }
  return decoded;
}
