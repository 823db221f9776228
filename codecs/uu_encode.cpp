// uuEncodeQVZ: bytes to uuencoded text with its "begin" line (octal mode and file name), lines
// of up to 45 bytes, the zero line and the "end" line. Every line ends with LF.
#include <string.h>

#include <stdexcept>
#include <string>

#include "codecs/functions.h"
#include "host/exceptions.h"
#include "host/string_builder.h"
#include "host/string_views.h"

namespace {

constexpr int64_t kLineBytes = 45;

// A 6-bit value as a uuencoded character. Zero is the grave accent, so no line holds a space
// that a mailer could strip: (v - 1) mod 64 + 33 is v + 32 for 1 to 63 and 96 for 0.
char UUChar(unsigned value) { return static_cast<char>(((value - 1) & 63) + 33); }

// The text grows into one reservation: 2 x length + 1024 bytes.
size_t ReservedSize(int64_t length) {
  int64_t size = 0;
  if (__builtin_mul_overflow(length, int64_t{2}, &size) ||
      __builtin_add_overflow(size, int64_t{1024}, &size)) {
    throw std::length_error("uuencoded text too long");
  }
  return static_cast<size_t>(size);
}

void AppendOctal(std::string *text, uint32_t value) {
  char digits[11];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  } while (value != 0);
  while (count > 0) text->push_back(digits[--count]);
}

// "begin", the mode as the low 32 bits in octal, the name's UTF-8 bytes up to its first zero.
void AppendBeginLine(std::string *text, int64_t mode, REALstring name) {
  rbText nameText(name);
  int64_t length = 0;
  const char *bytes = nameText.UTF8(&length);
  const void *zero = length > 0 ? memchr(bytes, 0, static_cast<size_t>(length)) : nullptr;
  if (zero) length = static_cast<const char *>(zero) - bytes;

  text->append("begin ");
  AppendOctal(text, static_cast<uint32_t>(mode));
  text->push_back(' ');
  if (length > 0) text->append(bytes, static_cast<size_t>(length));
  text->push_back('\n');
}

// One data line of 1 to 45 bytes. The line buffer has four zero bytes after the data, so the
// last group reads zeros for the bytes it lacks. The line is built whole and appended once.
void AppendDataLine(std::string *text, const unsigned char *bytes, int64_t count) {
  unsigned char line[kLineBytes + 4] = {};
  memcpy(line, bytes, static_cast<size_t>(count));
  char chars[1 + 4 * (kLineBytes / 3) + 1];
  char *c = chars;
  *c++ = static_cast<char>(count + 32);
  for (int64_t i = 0; i < count; i += 3) {
    const unsigned b0 = line[i], b1 = line[i + 1], b2 = line[i + 2];
    *c++ = UUChar(b0 >> 2);
    *c++ = UUChar(((b0 & 3) << 4) | (b1 >> 4));
    *c++ = UUChar(((b1 & 15) << 2) | (b2 >> 6));
    *c++ = UUChar(b2 & 63);
  }
  *c++ = '\n';
  text->append(chars, static_cast<size_t>(c - chars));
}

REALstring EncodeText(REALstring data, REALstring name, int64_t mode) {
  rbData input(data);
  std::string text;
  text.reserve(ReservedSize(input.length));
  AppendBeginLine(&text, mode, name);
  for (int64_t p = 0; p < input.length; p += kLineBytes) {
    const int64_t count = input.length - p < kLineBytes ? input.length - p : kLineBytes;
    AppendDataLine(&text, input.data + p, count);
  }
  text.append("`\nend\n");
  return REALBuildUnicodeString(text.data(), static_cast<long long>(text.size()),
                                kREALEncodingNone);
}

}  // namespace

REALstring uuEncode(REALstring data, REALstring name, int64_t mode) {
  return WithExceptionBarrier<REALstring>(nullptr, [&] { return EncodeText(data, name, mode); });
}
