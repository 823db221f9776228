// Whole uuencoded data lines of 45 bytes, the lines nearly every uuencoded text is made of:
// the count character "M", 60 data characters and a line end. The kernels code runs of such
// lines; everything else (the begin line, a short last line, the zero line, anything out of
// the ordinary) is the line-by-line reader's and writer's.
#pragma once

#include <stdint.h>

// Characters of a whole data line: "M", 60 data characters and LF.
constexpr int64_t kUuWholeLineChars = 62;
constexpr int64_t kUuWholeLineBytes = 45;
constexpr int64_t kUuWholeLineData = 60;

// UuEncodeLines(in, length, out): writes the data lines of the length / 45 whole lines of
// in[0..length), 62 characters each, as uuEncodeQVZ writes them ("M", the data characters
// with the grave accent for 0, LF), and returns the characters written. Reads nothing at or
// past in + length and writes nothing past the characters it returns.
//
// UuDecodeLines(in, length, out, written): decodes the run of well-formed whole data lines at
// the start of in[0..length) as the line reader does, and returns the input it consumed. A
// well-formed whole line is "M", 60 characters none of which is CR or LF, then CR or LF; the
// line reader then steps over every CR and LF that follow, and so does this, so the run ends
// at the start of the next line. It stops before the first line that is not such a line.
// Writes 45 bytes per line to out and stores their number in *written; reads nothing at or
// past in + length.
int64_t UuEncodeLines(const unsigned char *in, int64_t length, unsigned char *out);
int64_t UuDecodeLines(const unsigned char *in, int64_t length, unsigned char *out,
                      int64_t *written);
