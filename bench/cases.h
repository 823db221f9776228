// The layouts of Base64 text that the kernels, the peers and the whole path are measured on.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "codecs/base64_kernels.h"

namespace bench {

struct TextLayout {
  const char *key;    // in benchmark names
  const char *label;  // in the tables
  int64_t lineLength;
  const char *lineEnd;
  bool sevenBit = false;  // the text of 7-bit bytes (SevenBitBytes), not of random ones
};

inline const std::vector<TextLayout> &EncodeLayouts() {
  static const std::vector<TextLayout> layouts{{"one_line", "encode, one line", 0, ""},
                                               {"wrap76_crlf", "encode, 76 + CR LF", 76, "\r\n"}};
  return layouts;
}

inline const std::vector<TextLayout> &DecodeLayouts() {
  static const std::vector<TextLayout> layouts{{"clean", "decode, one line", 0, ""},
                                               {"wrap76_crlf", "decode, 76 + CR LF", 76, "\r\n"},
                                               {"wrap76_lf", "decode, 76 + LF", 76, "\n"}};
  return layouts;
}

// The URL-safe kernels, on one line.
inline const TextLayout &UrlEncodeLayout() {
  static const TextLayout layout{"one_line", "encode URL-safe, one line", 0, ""};
  return layout;
}
inline const TextLayout &UrlDecodeLayout() {
  static const TextLayout layout{"clean", "decode URL-safe, one line", 0, ""};
  return layout;
}

// Base64 of text (the commonest payload), whose bytes are all below 0x80, on one line.
inline const TextLayout &SevenBitTextLayout() {
  static const TextLayout layout{"text", "decode 7-bit text, one line", 0, "", true};
  return layout;
}

// The uu kernels, on whole lines of 45 bytes.
inline const TextLayout &UuEncodeLayout() {
  static const TextLayout layout{"lines", "uuencode, whole lines", 0, ""};
  return layout;
}
inline const TextLayout &UuDecodeLayout() {
  static const TextLayout layout{"lines", "uudecode, whole lines", 0, ""};
  return layout;
}

// The layouts by the work they stand for in the tables of whole calls.
inline const TextLayout &OneLine() { return EncodeLayouts()[0]; }
inline const TextLayout &Wrapped() { return EncodeLayouts()[1]; }
inline const TextLayout &CleanText() { return DecodeLayouts()[0]; }
inline const TextLayout &WrappedText() { return DecodeLayouts()[1]; }

inline std::string RowLabel(const TextLayout &layout, const std::string &sizeLabel) {
  return std::string(layout.label) + ", " + sizeLabel;
}

inline std::string KernelBenchmarkName(const std::string &kernel, const char *operation,
                                       const TextLayout &layout, int64_t size) {
  return "kernel/" + kernel + "/" + operation + "/" + layout.key + "/" + std::to_string(size);
}

// The active kernel's benchmark of the same work as a whole call; empty when no kernel does
// that work (no operation).
inline std::string ActiveKernelBenchmarkName(const char *operation, const TextLayout *layout,
                                             int64_t size) {
  if (!operation) return "";
  return KernelBenchmarkName(ActiveCodecKernel().name, operation, *layout, size);
}

}  // namespace bench
