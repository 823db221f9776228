/*
 * Finds a begin line, splits it into form, mode and name, and judges the name; a separate test
 * spots the Base64 end line. FindBeginLine goes first, because ParseBeginLine skips the prefix
 * without checking it. Nothing is kept between calls.
 */
#include "tools/qvzhost/uu_begin_line.h"

#include <cstring>

#include "tools/qvzhost/output_file.h"
#include "tools/qvzhost/piece_rules.h"

namespace qvzhost {
namespace {

constexpr char kUuBegin[] = "begin ";
constexpr char kBase64Begin[] = "begin-base64 ";

bool StartsWith(const unsigned char *text, size_t length, const char *prefix) {
  const size_t n = std::strlen(prefix);
  return length >= n && std::memcmp(text, prefix, n) == 0;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

size_t FindBeginLine(const unsigned char *text, size_t length) {
  size_t at = 0;
  while (at < length && !StartsWith(text + at, length - at, kUuBegin) &&
         !StartsWith(text + at, length - at, kBase64Begin)) {
    at = NextUuLine(text, length, at);
  }
  return at;
}

BeginLine ParseBeginLine(const unsigned char *text, size_t length) {
  size_t end = 0;
  while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
  BeginLine line;
  line.base64 = StartsWith(text, end, kBase64Begin);
  // sizeof counts the closing NUL, hence the 1 less: 13 or 6 characters.
  size_t at = line.base64 ? sizeof kBase64Begin - 1 : sizeof kUuBegin - 1;
  while (at < end && IsWhiteSpace(text[at])) ++at;
  // Octal digits, at most as many as fit in 32 bits; the decoder keeps the low 32 bits.
  while (at < end && text[at] >= '0' && text[at] <= '7') {
    // The digits 644 give 6, then 52, then 420.
    line.mode = line.mode << 3 | static_cast<uint32_t>(text[at] - '0');
    line.modeRead = true;
    ++at;
  }
  // Without an octal digit, as in "begin notes", the name stays empty too.
  if (!line.modeRead) return line;
  while (at < end && IsWhiteSpace(text[at])) ++at;
  size_t last = end;
  while (last > at && IsWhiteSpace(text[last - 1])) --last;
  line.name.assign(reinterpret_cast<const char *>(text) + at, last - at);
  return line;
}

std::string BeginNameRefusal(const std::string &name) {
  // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters.
  for (unsigned char c : name) {
    if (IsControl(c)) return "it holds a control character";
  }
  if (name == "-") return "it would mean standard output";
  return UnsafeNameReason(name);
}

bool IsBase64EndLine(const unsigned char *text, size_t length, size_t at) {
  if (!StartsWith(text + at, length - at, "====")) return false;
  // The length test comes first, so that text[length] is not read.
  return at + 4 == length || text[at + 4] == '\r' || text[at + 4] == '\n';
}

}  // namespace qvzhost
