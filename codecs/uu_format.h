// uuencoding: the text format with its "begin" line (octal mode and file name), data lines of
// up to 45 bytes behind a count character, the zero line and the "end" line. Pure functions
// over caller buffers; every line the encoder writes ends with LF.
#pragma once

#include <stdint.h>

#include <string>

// Bytes of one full data line.
constexpr int64_t kUuLineBytes = 45;

// ---- Encoding --------------------------------------------------------------------------

// The reservation that the whole text of `length` bytes grows into: 2 x length + 1024 bytes.
// Throws std::length_error when that size cannot be represented.
size_t UuReservedSize(int64_t length);

// "begin", the mode in octal, a space, the name's bytes and LF.
void UuAppendBeginLine(std::string *text, uint32_t mode, const char *name, int64_t nameLength);

// The data lines of `length` bytes, 45 to a line, the last one shorter.
void UuAppendDataLines(std::string *text, const unsigned char *bytes, int64_t length);

// The zero line ("`") and the "end" line.
void UuAppendEnd(std::string *text);

// ---- Decoding --------------------------------------------------------------------------

// What the decoder found. The decoder is tolerant: text before "begin", CR LF or CR line ends,
// a space or a grave accent for zero, and lines cut short by a mailer that stripped trailing
// spaces.
struct UuDecoded {
  bool sawBegin = false;
  bool complete = false;  // the zero line was met
  uint32_t mode = 0;
  std::string name;
  std::string bytes;
};

// Decodes the text from its begin line to its zero line. Throws std::length_error when the
// reservation for the bytes cannot be represented, std::bad_alloc when memory runs out.
UuDecoded UuDecodeText(const unsigned char *in, int64_t length);
