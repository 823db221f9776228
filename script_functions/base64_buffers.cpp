// Checked sizing and allocation of the Base64 string functions' buffers.
#include "script_functions/base64_buffers.h"

#include <stdlib.h>

#include "codecs/base64_block.h"
#include "compiler/compiler.h"
#include "host/string_builder.h"

namespace {

// More than the decoder can write for any input: it writes at most ceil(3n / 4) bytes.
constexpr int64_t kDecodeSlack = 20;

void FreeRoom(OutputBuffer *buffer) {
  // The bytes are either the array inside the record, which must never reach free, or a block from
  // malloc; free ignores a null pointer. Clearing the pointer lets the destructor run after an
  // earlier release.
  if (buffer->bytes != buffer->small) free(buffer->bytes);
  buffer->bytes = nullptr;
}

}  // namespace

OutputBuffer::~OutputBuffer() { FreeRoom(this); }

bool ReserveOutput(OutputBuffer *buffer, int64_t size) {
  FreeRoom(buffer);
  if (size < 0) return false;
  // A size of 0 lands here too, so success never leaves a null pointer. 512 bytes stay in the
  // record, 513 go to malloc.
  if (size <= kSmallOutputBytes) {
    buffer->bytes = buffer->small;
    return true;
  }
  // Where size_t has 32 bits, the cast below would cut a larger size down to too small a block.
  if (static_cast<uint64_t>(size) > SIZE_MAX) return false;
  buffer->bytes = static_cast<unsigned char *>(malloc(static_cast<size_t>(size)));
  return buffer->bytes != nullptr;
}

int64_t EncodeIntoNewBuffer(const rbData &input, int64_t breakposition, const rbData &lineBreak,
                            OutputBuffer *buffer, EncodeFunction encode) {
  const int64_t size = Base64EncodedLength(input.length, breakposition, lineBreak.length);
  if (size < 0 || !ReserveOutput(buffer, size)) return 0;
  return encode(input.data, buffer->bytes, input.length, breakposition, lineBreak.data,
                lineBreak.length);
}

bool ReserveDecodeOutput(OutputBuffer *buffer, int64_t length, int64_t extra) {
  int64_t size = 0;
  // 8 characters with 12 extra bytes ask for 8 + 20 + 12 = 40. On failure any earlier room is
  // given up as well.
  if (QVZ_ADD_OVERFLOWS(length, kDecodeSlack, &size) || QVZ_ADD_OVERFLOWS(size, extra, &size) ||
      size <= 0) {
    FreeRoom(buffer);
    return false;
  }
  return ReserveOutput(buffer, size);
}

REALstring BuildDecodedResult(const unsigned char *bytes, int64_t count, bool highBit) {
  return count > 0 ? BuildBytesOfKnownWidth(bytes, count, !highBit) : nullptr;
}

REALstring BuildEncodedText(const unsigned char *bytes, int64_t count, int64_t breakposition,
                            const rbData &lineBreak) {
  if (count <= 0) return nullptr;
  // The choice goes by the arguments: a break string with a byte of 0x80 or above drops the ASCII
  // tag even when the text was too short for a break.
  const bool sevenBit = breakposition <= 0 || IsSevenBit(lineBreak.data, lineBreak.length);
  return REALBuildUnicodeString(bytes, count, sevenBit ? kREALEncodingASCII : kREALEncodingNone);
}
