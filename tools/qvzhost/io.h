// Input read in pieces or whole, output written as it is made, and the messages on the
// original standard error. Every blocking read and write gives way to Ctrl-C at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qvzhost {

// FILE, or standard input for "" and "-".
class InputFile {
 public:
  explicit InputFile(const std::string &path);  // fails the run when it cannot be opened
  ~InputFile();
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  const std::string &name() const { return name_; }  // for messages
  bool isStdin() const { return fd_ == 0; }
  int fd() const { return fd_; }
  std::optional<uint64_t> size() const { return size_; }  // known for regular files

  // Reads until `buffer` holds `capacity` bytes or the input ends, or, once it holds at least
  // `enough`, until the next read would wait: a slow producer's bytes are coded as they come.
  // Answers the bytes now in it. Fails the run on a read error, and with exit code 128 + the
  // signal on Ctrl-C, SIGTERM or SIGHUP.
  size_t Fill(unsigned char *buffer, size_t used, size_t capacity, size_t enough = SIZE_MAX);
  bool ended() const { return ended_; }

 private:
  bool ReadWouldReturn() const;

  std::string name_;
  int fd_ = 0;
  std::optional<uint64_t> size_;
  bool ended_ = false;
};

// The one write loop: every byte of bytes[0, length) to fd, through short writes and signals.
// `interruptible`: waits for fd as a blocking write would, and stops (answering EINTR) once
// Ctrl-C or another stopping signal came. Answers 0 or the errno of the failure; `written`
// (if given) counts the bytes that went out.
int WriteEvery(int fd, const char *bytes, size_t length, bool interruptible,
               uint64_t *written = nullptr);

// Called about every tenth of a second while a read waits for input, so that the progress
// bar can show what was done before the wait; nullptr: nothing.
void SetWhileInputWaits(void (*hook)());

// Writes every byte to fd, for messages and the bar: never stops for a signal; false with
// errno set on failure.
bool WriteAll(int fd, const std::string &bytes);

// Standard input, output and error as the process found them. A stream that was closed is
// held open on the null device from the start, so that no file the tool or the simulated
// host opens takes its number; a command that uses it then fails at once.
void SecureStandardStreams();
// Fails the run when `fd` (0, 1 or 2) was closed at the start.
void RequireStandardStream(int fd);

// Writes to standard output as the work goes; fails the run on a write error, and with exit
// code 128 + the signal on Ctrl-C, SIGTERM or SIGHUP. StdoutBytes() counts what went out. A
// reader that went away ends the run as SIGPIPE would (see FailBrokenPipe).
void WriteStdout(const char *bytes, size_t length);
inline void WriteStdout(const std::string &bytes) { WriteStdout(bytes.data(), bytes.size()); }
uint64_t StdoutBytes();
// Bytes that went through a device or FIFO (-o): they stay there, as standard output's do,
// and StdoutBytes() counts them too, for the message of a stopped run.
void CountKeptBytes(uint64_t bytes);

// The process's original standard error. The simulated host captures fd 2 while a call
// runs, so the progress bar and verbose notes drawn during a call go here instead.
void KeepOriginalStderr();
int OriginalStderr();
// "qvzhost: COMMAND: line" (before a command is known, "qvzhost: line") on the original
// standard error.
void Note(const std::string &line);
void SetMessageCommand(const std::string &command);
// A progress bar leaves the line open; a message then starts on a fresh line.
void SetStderrLineOpen(bool open);
bool StderrLineOpen();
// Whether a progress bar has been drawn and its line ended: the cursor is then at the start
// of a line.
bool StderrLineEnded();

// Shows a file name or other outside text in a message with its control bytes escaped.
std::string Printable(const std::string &text);
std::string Quoted(const std::string &text);  // Printable, in single quotes

}  // namespace qvzhost
