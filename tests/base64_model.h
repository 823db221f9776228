// A second, independently written model of the Base64 format, the oracle of the kernel tests
// and of the host fuzz targets. It encodes by building the whole unbroken text bit by bit and
// then cutting it into lines, and decodes by a state machine over the places of a group, so
// it shares no code and no structure with the kernels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace base64_model {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of an alphabet character, -1 for any other byte.
inline int ValueOf(unsigned char c) {
  const size_t found = kAlphabet.find(static_cast<char>(c));
  return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

// Lines of 4 * ceil(breakposition / 4) characters, the break string after every full one; no
// breaking unless both the position is positive and the break string is not empty.
inline std::string ModelEncode(std::string_view in, int64_t breakposition, std::string_view brk) {
  std::string text;
  uint32_t pending = 0;
  int bits = 0;
  for (unsigned char c : in) {
    pending = (pending << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      text += kAlphabet[(pending >> bits) & 63];
    }
    pending &= (1u << bits) - 1;
  }
  if (bits > 0) text += kAlphabet[(pending << (6 - bits)) & 63];
  while (text.size() % 4 != 0) text += '=';
  if (breakposition <= 0 || brk.empty()) return text;

  const uint64_t width = (static_cast<uint64_t>(breakposition) + 3) / 4 * 4;
  std::string lines;
  for (size_t i = 0; i < text.size(); i += width) {
    const std::string_view line = std::string_view(text).substr(i, width);
    lines += line;
    if (line.size() == width) lines += brk;
  }
  return lines;
}

// The tolerant decoder: foreign characters are skipped, "=" too in the first two places of a
// group, and the first "=" in the third or fourth place ends decoding. `groupStarts` receives
// where each group begins: the start of the text and the place after each whole group (where
// the class methods report progress).
inline std::string ModelDecode(std::string_view in, std::vector<size_t> *groupStarts = nullptr) {
  std::string out;
  int place = 0;
  unsigned previous = 0;
  if (groupStarts && !in.empty()) groupStarts->push_back(0);
  for (size_t i = 0; i < in.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    const int value = ValueOf(c);
    if (value < 0) {
      if (c == '=' && place >= 2) break;
      continue;
    }
    const unsigned v = static_cast<unsigned>(value);
    if (place == 1) out += static_cast<char>((previous << 2) | (v >> 4));
    if (place == 2) out += static_cast<char>(((previous & 15) << 4) | (v >> 2));
    if (place == 3) out += static_cast<char>(((previous & 3) << 6) | v);
    previous = v;
    place = (place + 1) % 4;
    if (place == 0 && groupStarts && i + 1 < in.size()) groupStarts->push_back(i + 1);
  }
  return out;
}

}  // namespace base64_model
