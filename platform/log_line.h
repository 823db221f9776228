// The line that a sink writing to a stream writes: the text, at most 4096 bytes of it, and one
// LF, in one buffer, so that one write keeps it whole.
#pragma once

#include <stddef.h>
#include <string.h>

constexpr size_t kMaxLogLineText = 4096;

struct LogLine {
  char bytes[kMaxLogLineText + 1];
  size_t length;  // the text and its LF
};

inline void MakeLogLine(const char *text, LogLine *line) {
  const size_t length = text ? strnlen(text, kMaxLogLineText) : 0;
  memcpy(line->bytes, text ? text : "", length);
  line->bytes[length] = '\n';
  line->length = length + 1;
}
