// Buffers of the Base64 string functions, and the host strings built from them. Buffers are
// sized with checked arithmetic and taken once, in full, before coding. The coders write every
// byte of a buffer that is read afterwards, so none is zero-filled; the output of a small call
// lives on the stack, which spares it an allocation.
#pragma once

#include <stdint.h>

#include "host/string_views.h"
#include "interface/REALplugin.h"

// Outputs up to this many bytes are held in the buffer record itself.
constexpr int64_t kSmallOutputBytes = 512;

// Owns the output of one call: the room ReserveOutput gave it, freed when it goes.
struct OutputBuffer {
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer &) = delete;
  OutputBuffer &operator=(const OutputBuffer &) = delete;
  ~OutputBuffer();

  unsigned char *bytes = nullptr;  // small, or a block from malloc
  alignas(32) unsigned char small[kSmallOutputBytes];
};

// Points `buffer` at room for `size` bytes (at least one), in place of any it had. False, with
// no room, when the size is negative or the memory cannot be had.
bool ReserveOutput(OutputBuffer *buffer, int64_t size);

// Reserves the whole text of `input` and encodes it there with `encode` (encode64 or
// encode64url). Returns the bytes written; 0, with buffer->bytes nil, when the text's size does
// not fit or the memory cannot be had.
using EncodeFunction = int64_t (*)(const unsigned char *in, unsigned char *out, int64_t length,
                                   int64_t breakposition, const unsigned char *breakString,
                                   int64_t breakLength);
int64_t EncodeIntoNewBuffer(const rbData &input, int64_t breakposition, const rbData &lineBreak,
                            OutputBuffer *buffer, EncodeFunction encode);

// Room for decoding `length` characters and `extra` bytes more: length + 20 + extra bytes.
// False when that size is not positive, does not fit or cannot be had.
bool ReserveDecodeOutput(OutputBuffer *buffer, int64_t length, int64_t extra = 0);

// The result of a decoder: a new host string of the bytes, tagged ASCII when none is 0x80 or
// above and with no encoding otherwise, or nil when there are none. `highBit` is the decoder's
// own report (Base64DecodeCursor::highBit), so the bytes are not read again.
REALstring BuildDecodedResult(const unsigned char *bytes, int64_t count, bool highBit);

// The same for an encoder's text, whose alphabet is 7-bit: when the break string is too (or
// no break string was written), the text is tagged ASCII without a scan of its bytes.
REALstring BuildEncodedText(const unsigned char *bytes, int64_t count, int64_t breakposition,
                            const rbData &lineBreak);
