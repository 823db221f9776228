// Whole-buffer input and output: inputs are read completely before any work starts, and
// results are written only once they are complete.
#pragma once

#include <cstdint>
#include <string>

namespace qvzhost {

// Reads FILE, or standard input for "" and "-", as raw bytes. Fails with a one-line message
// when it cannot be read or holds more than `limit` bytes.
std::string ReadInput(const std::string &path, uint64_t limit);

// Writes every byte to fd, retrying short writes; false with errno set on failure.
bool WriteAll(int fd, const std::string &bytes);

// Writes the finished result to standard output, or fails.
void WriteStdout(const std::string &bytes);

// The process's original standard error. The simulated host captures fd 2 while a call
// runs, so the progress bar and verbose notes drawn during a call go here instead.
void KeepOriginalStderr();
int OriginalStderr();
void Note(const std::string &line);  // one line on the original standard error

// Shows a file name or other outside text in a message with its control bytes escaped.
std::string Printable(const std::string &text);
std::string Quoted(const std::string &text);  // Printable, in single quotes

}  // namespace qvzhost
