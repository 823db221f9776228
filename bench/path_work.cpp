/*
 * Makes matching pairs of call input and expected result out of generated bytes. Work for encoders
 * starts from `size` bytes and expects their text; work for decoders starts from a payload whose
 * text comes to about `size` characters, and swaps the two.
 */
#include "bench/path_work.h"

#include <algorithm>

#include "bench/bench_data.h"

namespace bench {

namespace {

std::string UrlText(const std::string &bytes) {
  std::string text = Base64Text(bytes);
  for (char &c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// Adding 32 makes 1 a '!' and 63 a '_'; zero would become a space and is written as a backtick
// instead.
char UuCharacter(unsigned value) { return value == 0 ? '`' : static_cast<char>(value + 32); }

// uuencoded text of the usual form: 45 bytes a line, the zero line and "end".
std::string UuText(const std::string &bytes) {
  std::string text = "begin 644 f.bin\n";
  for (size_t p = 0; p < bytes.size(); p += 45) {
    // Two zero bytes complete the last group of three: of 46 bytes the second line holds one, and
    // its b1 and b2 come from here.
    const std::string line = bytes.substr(p, 45) + std::string(2, '\0');
    const size_t count = std::min<size_t>(45, bytes.size() - p);
    // Counts the real bytes without the padding: 45 gives 'M', 1 gives '!'.
    text += static_cast<char>(count + 32);
    for (size_t i = 0; i < count; i += 3) {
      const unsigned b0 = static_cast<unsigned char>(line[i]);
      const unsigned b1 = static_cast<unsigned char>(line[i + 1]);
      const unsigned b2 = static_cast<unsigned char>(line[i + 2]);
      text += UuCharacter(b0 >> 2);
      text += UuCharacter(((b0 & 3) << 4) | (b1 >> 4));
      text += UuCharacter(((b1 & 15) << 2) | (b2 >> 6));
      text += UuCharacter(b2 & 63);
    }
    text += '\n';
  }
  return text + "`\nend\n";
}

}  // namespace

Work EncodeOneLineWork(int64_t size) {
  std::string bytes = RandomBytes(size);
  return {bytes, Base64Text(bytes)};
}

Work EncodeWrappedWork(int64_t size) {
  std::string bytes = RandomBytes(size);
  return {bytes, Base64Text(bytes, 76, "\r\n")};
}

Work DecodeOneLineWork(int64_t size) {
  std::string bytes = PayloadForText(size);
  return {Base64Text(bytes), bytes};
}

Work DecodeWrappedWork(int64_t size) {
  std::string bytes = PayloadForText(size, 76, 2);
  return {Base64Text(bytes, 76, "\r\n"), bytes};
}

Work DecodeSevenBitWork(int64_t size) {
  std::string bytes = SevenBitPayloadForText(size);
  return {Base64Text(bytes), bytes};
}

Work EncodeUrlWork(int64_t size) {
  std::string bytes = RandomBytes(size);
  return {bytes, UrlText(bytes)};
}

Work DecodeUrlWork(int64_t size) {
  std::string bytes = PayloadForText(size);
  return {UrlText(bytes), bytes};
}

Work UuEncodeWork(int64_t size) {
  std::string bytes = RandomBytes(size);
  return {bytes, bytes};
}

Work UuDecodeWork(int64_t size) {
  // The header and the closing lines come on top: 6200 gives 4500 bytes, whose 100 lines take 6200
  // characters, and the whole text has 6222.
  std::string bytes = RandomBytes(size * 45 / 62);  // 45 bytes make a line of 62 characters
  return {UuText(bytes), bytes};
}

}  // namespace bench
