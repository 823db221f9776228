// Capture of what the plug-in writes to standard error (file descriptor 2) during loads and
// calls. The outermost capture redirects it; nested ones only mark where their slice starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simhost::detail {

// Starts (or nests) a capture; yields the offset at which this capture's slice begins.
int64_t BeginCapture();
// Ends a capture begun at `start` and yields its lines, each without its '\n'.
std::vector<std::string> EndCapture(int64_t start);

// The lines of captured bytes, each without its '\n'; a last line without one counts too.
inline std::vector<std::string> CapturedLines(const std::string &bytes) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t end = bytes.find('\n', begin);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

}  // namespace simhost::detail
