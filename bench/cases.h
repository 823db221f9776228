// The layouts of Base64 text that the kernels, the peers and the whole path are measured on.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace bench {

struct TextLayout {
  const char *key;    // in benchmark names
  const char *label;  // in the tables
  int64_t lineLength;
  const char *lineEnd;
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

inline std::string RowLabel(const TextLayout &layout, const std::string &sizeLabel) {
  return std::string(layout.label) + ", " + sizeLabel;
}

inline std::string KernelBenchmarkName(const std::string &kernel, const char *operation,
                                       const TextLayout &layout, int64_t size) {
  return "kernel/" + kernel + "/" + operation + "/" + layout.key + "/" + std::to_string(size);
}

}  // namespace bench
