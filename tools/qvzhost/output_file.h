// Files that uudecode writes: complete or not at all, with permission bits only, and never
// over an existing file unless forced.
#pragma once

#include <cstdint>
#include <string>

namespace qvzhost {

// Why a begin-line name cannot be used as a file name in the current folder; empty when it
// can: a plain name, not empty, without '/' or '\\', and neither "." nor "..".
std::string UnsafeNameReason(const std::string &name);

// Writes `bytes` to `path` with the permission bits of `mode` (mode & 0777, less the umask).
// Without `force`, an existing file (or symbolic link) at `path` fails the run. With it, the
// file is written beside `path` and renamed over it, so a failed write leaves the old file and
// a symbolic link at `path` is replaced, not followed.
void WriteNewFile(const std::string &path, const std::string &bytes, uint32_t mode, bool force);

}  // namespace qvzhost
