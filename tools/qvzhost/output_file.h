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

// The file that uudecode writes at `path`, piece by piece. A new file gets the permission bits
// of `mode` (mode & 0777, less the umask). An existing file, or anything else at `path`,
// fails the run unless `force`: then a regular file is replaced atomically (written beside
// `path`, then renamed over it, so a failed or interrupted run leaves the old file), and a
// device or FIFO is written through, as sharutils does. Nothing is ever renamed over what is
// not a regular file, and a symbolic link at `path` is never replaced, forced or not.
// `typed`: the user named `path` (-o), so a character device or FIFO there, or at the end of
// a symbolic link there, is written through without `force`; a link to anything else is
// refused as before. A new or replacing file that is not finished (the run failed, or was
// interrupted between two pieces) is removed when the object goes.
class NewFile {
 public:
  NewFile(const std::string &path, uint32_t mode, bool force, bool typed);  // fails the run
  ~NewFile();
  NewFile(const NewFile &) = delete;
  NewFile &operator=(const NewFile &) = delete;

  void Append(const std::string &bytes);  // fails the run on a write error or Ctrl-C
  void Finish();                          // syncs, closes and puts the file in place
  // A device or FIFO keeps what was written to it, finished or not.
  bool WritesThrough() const { return kind_ == Kind::kThrough; }
  bool IsTerminal() const;

 private:
  enum class Kind { kCreated, kReplacing, kThrough };
  std::string path_;
  std::string temporary_;  // kReplacing: the file written beside path_
  Kind kind_ = Kind::kCreated;
  int fd_ = -1;
  bool finished_ = false;
};

}  // namespace qvzhost
