// uuencoding: bytes to the text with its begin line, data lines, zero line and end line.
#include <string.h>

#include <stdexcept>
#include <string>

#include "codecs/uu_chars.h"
#include "codecs/uu_format.h"
#include "codecs/uu_lines.h"
#include "compiler/compiler.h"

namespace {

void AppendOctal(std::string *text, uint32_t value) {
  char digits[11];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  } while (value != 0);
  while (count > 0) text->push_back(digits[--count]);
}

// One data line of 1 to 45 bytes. The line buffer has four zero bytes after the data, so the
// last group reads zeros for the bytes it lacks. The line is built whole and appended once.
void AppendDataLine(std::string *text, const unsigned char *bytes, int64_t count) {
  unsigned char line[kUuLineBytes + 4] = {};
  memcpy(line, bytes, static_cast<size_t>(count));
  char chars[1 + 4 * (kUuLineBytes / 3) + 1];
  char *c = chars;
  *c++ = static_cast<char>(count + 32);
  for (int64_t i = 0; i < count; i += 3) {
    const unsigned b0 = line[i], b1 = line[i + 1], b2 = line[i + 2];
    *c++ = static_cast<char>(UuChar(b0 >> 2));
    *c++ = static_cast<char>(UuChar(((b0 & 3) << 4) | (b1 >> 4)));
    *c++ = static_cast<char>(UuChar(((b1 & 15) << 2) | (b2 >> 6)));
    *c++ = static_cast<char>(UuChar(b2 & 63));
  }
  *c++ = '\n';
  text->append(chars, static_cast<size_t>(c - chars));
}

}  // namespace

size_t UuReservedSize(int64_t length) {
  int64_t size = 0;
  if (QVZ_MUL_OVERFLOWS(length, int64_t{2}, &size) ||
      QVZ_ADD_OVERFLOWS(size, int64_t{1024}, &size)) {
    throw std::length_error("uuencoded text too long");
  }
  return static_cast<size_t>(size);
}

void UuAppendBeginLine(std::string *text, uint32_t mode, const char *name, int64_t nameLength) {
  text->append("begin ");
  AppendOctal(text, mode);
  text->push_back(' ');
  if (nameLength > 0) text->append(name, static_cast<size_t>(nameLength));
  text->push_back('\n');
}

// Whole lines go through the kernel a chunk at a time, a short last line through the line
// buffer above.
void UuAppendDataLines(std::string *text, const unsigned char *bytes, int64_t length) {
  constexpr int64_t kChunkLines = 64;
  char chunk[kChunkLines * kUuWholeLineChars];
  const int64_t whole = length > 0 ? length / kUuLineBytes * kUuLineBytes : 0;
  for (int64_t p = 0; p < whole; p += kChunkLines * kUuLineBytes) {
    const int64_t n =
        whole - p < kChunkLines * kUuLineBytes ? whole - p : kChunkLines * kUuLineBytes;
    const int64_t written = UuEncodeLines(bytes + p, n, reinterpret_cast<unsigned char *>(chunk));
    text->append(chunk, static_cast<size_t>(written));
  }
  if (length > whole) AppendDataLine(text, bytes + whole, length - whole);
}

void UuAppendEnd(std::string *text) { text->append("`\nend\n"); }
