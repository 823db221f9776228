// Capture of what the plug-in writes to file descriptor 2 during loads and calls. The
// outermost capture redirects the descriptor; nested ones only mark where their slice
// starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simhost::detail {

// Starts (or nests) a capture; yields the offset at which this capture's slice begins.
int64_t BeginCapture();
// Ends a capture begun at `start` and yields its lines, each without its '\n'.
std::vector<std::string> EndCapture(int64_t start);

}  // namespace simhost::detail
