// Files that uudecode writes: complete or not at all where the file is new or regular, with
// permission bits only, never through a symbolic link, and never over an existing file
// unless forced.
#pragma once

#include <cstdint>
#include <string>

namespace qvzhost {

// Why a begin-line name cannot be used as a file name in the current folder; empty when it
// can: a plain name, not empty, without '/' or '\\', and neither "." nor "..".
std::string UnsafeNameReason(const std::string &name);

// Writes `bytes` to `path`. A new file gets the permission bits of `mode` (mode & 0777, less
// the umask). An existing file, or anything else at `path`, fails the run unless `force`:
// then a regular file is replaced atomically (written beside `path`, then renamed over it,
// so a failed write leaves the old file), and a device or FIFO is written through, as
// sharutils does. Nothing is ever renamed over what is not a regular file, and a symbolic
// link at `path` is never followed or replaced, forced or not.
void WriteNewFile(const std::string &path, const std::string &bytes, uint32_t mode, bool force);

}  // namespace qvzhost
