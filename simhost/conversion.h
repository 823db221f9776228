// Text conversion between the host's encoding numbers: through iconv on POSIX systems, through
// the code pages on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace simhost::detail {

// Converts `length` bytes from one host encoding to another into `out`. Answers false when
// either side is "no encoding" (0xFFFF) or unknown, or when the bytes do not convert.
bool ConvertText(const char *bytes, int64_t length, uint32_t from, uint32_t to, std::string *out);

}  // namespace simhost::detail
