// The characters of uuencoding, for every coder of it: the text format's reader and writer,
// the whole-line reference and the vector kernels.
#pragma once

// A 6-bit value as a uuencoded character. Zero is the grave accent, so no line holds a space
// that a mailer could strip: (v - 1) mod 64 + 33 is v + 32 for 1 to 63 and 96 for 0.
constexpr unsigned char UuChar(unsigned value) {
  return static_cast<unsigned char>(((value - 1) & 63) + 33);
}

// A character's 6-bit value: both the space and the grave accent stand for 0, and every byte
// stands for some value.
constexpr unsigned UuValue(unsigned char c) { return static_cast<unsigned>(c - 32) & 63; }

// The line ends the reader takes: CR, LF, or both.
constexpr bool IsUuLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }
