// Files that qvzhost writes (uudecode's output, and -o FILE of encode and decode): complete or
// not at all where the file is new or regular, with permission bits only, never through a
// symbolic link, never over an existing file unless forced, and never over one the user may
// not write.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/qvzhost/progress_bar.h"

namespace qvzhost {

// The process's umask, read without changing it for longer than the call.
mode_t CurrentUmask();

// Why a begin-line name cannot be used as a file name in the current folder; empty when it
// can: a plain name, not empty, without '/' or '\\', and neither "." nor "..".
std::string UnsafeNameReason(const std::string &name);

// The file that a command writes at `path`, piece by piece.
//
// Every file is written beside `path` under a temporary name and put in place by Finish():
// - nothing at `path`: the file gets the permission bits of `mode` (mode & 0777, less the
//   umask; nullopt: 0666) and is linked into place only if nothing has appeared at `path`
//   meanwhile; if something has, the run fails and that stays as it is;
// - an existing regular file, with `force`, and only if the user may write it: the new file
//   (with `mode`'s bits, or the old file's for nullopt) is renamed over it, if it is still
//   the very file that was examined;
// - an existing device or FIFO, with `force`: written through, as sharutils does. `typed`: the
//   user named `path` (-o), so a character device or FIFO there, or at the end of a symbolic
//   link there, is written through without `force`; a link to anything else is refused.
// Anything else at `path` fails the run: a folder, a symbolic link (never followed or
// replaced, forced or not), or an existing file without `force`. What the run made and did not
// finish (it failed, or was interrupted) is removed when the object goes, and only if it is
// still the file the run made (same device and inode).
class NewFile {
 public:
  NewFile(const std::string &path, std::optional<uint32_t> mode, bool force,
          bool typed);  // fails the run
  ~NewFile();
  NewFile(const NewFile &) = delete;
  NewFile &operator=(const NewFile &) = delete;

  void Append(const char *bytes, size_t length);  // fails the run on a write error or a signal
  void Append(const std::string &bytes) { Append(bytes.data(), bytes.size()); }
  void Finish();  // syncs, closes and puts the file in place
  // A device or FIFO keeps what was written to it, finished or not.
  bool WritesThrough() const { return kind_ == Kind::kThrough; }
  bool IsTerminal() const;
  uint64_t written() const { return written_; }

 private:
  enum class Kind { kCreated, kReplacing, kThrough };
  void PlaceNew();
  void ReplaceExamined();

  std::string path_;
  std::string temporary_;  // kCreated, kReplacing: the file written beside path_
  Kind kind_ = Kind::kCreated;
  int fd_ = -1;
  dev_t examinedDevice_ = 0, temporaryDevice_ = 0;  // what stood at path_; what the run made
  ino_t examinedInode_ = 0, temporaryInode_ = 0;
  uint64_t written_ = 0;
  bool finished_ = false;
};

// Where a command writes: standard output, or a NewFile.
class Output {
 public:
  Output();  // standard output; fails the run when it was closed at the start
  Output(const std::string &path, std::optional<uint32_t> mode, bool force,
         bool typed);  // a NewFile (see there); fails the run
  // Standard output is written beside the bar (WriteStdoutBeside).
  void Write(ProgressBar &bar, const std::string &bytes);
  void Finish();  // a file is put in place
  bool toStdout() const { return file_ == nullptr; }
  bool IsTerminal() const;
  // Whether the bytes that went out stay where they went when the run fails: standard
  // output's do, and so do a device's or FIFO's.
  bool Kept() const { return !file_ || file_->WritesThrough(); }

 private:
  std::unique_ptr<NewFile> file_;
};

// Where encode and decode write: standard output when `path` is empty or names it
// (IsStandardOutputPath), else a NewFile with the mode of a shell's redirection (0666 less
// the umask; a replaced file keeps its bits), typed by the user.
Output CodecOutput(const std::string &path, bool force);

}  // namespace qvzhost
