// The entry points every caller codes through, each handing its work to the active kernel.
// Both alphabets take the same path: the kernel's entry of the alphabet, from a fresh state.
#include "codecs/base64_block.h"

#include "codecs/base64_kernels.h"
#include "codecs/uu_lines.h"

namespace {

using KernelEncoder = EncodeSliceFunction CodecKernel::*;
using KernelDecoder = DecodeUntilFunction CodecKernel::*;

// `encoder` names a member of CodecKernel, not a function, so the kernel is picked at call time
// and one helper serves both alphabets.
int64_t EncodeWhole(KernelEncoder encoder, const unsigned char *in, unsigned char *out,
                    int64_t length, int64_t breakposition, const unsigned char *breakString,
                    int64_t breakLength) {
  // Line counting starts at 0 here, so a line never carries over from an earlier call;
  // encode64_slice is for that.
  Base64EncodeState fresh;
  return (ActiveCodecKernel().*encoder)(in, out, length, breakposition, breakString, breakLength,
                                        &fresh);
}

int64_t DecodeWhole(KernelDecoder decoder, const unsigned char *in, unsigned char *out,
                    int64_t length, bool *highBit) {
  // With `limit` equal to `length`, one call covers every group, so the cursor need not outlive
  // it.
  Base64DecodeCursor cursor;
  (ActiveCodecKernel().*decoder)(in, out, length, length, &cursor);
  // Written for false as well as true, so the caller's flag needs no initial value.
  if (highBit) *highBit = cursor.highBit;
  return cursor.written;
}

}  // namespace

// `out` needs Base64EncodedLength bytes. A break also follows a full last line: 57 bytes with
// breakposition 76 and a 2-byte break give 19 groups, 76 + 2 = 78 bytes.
int64_t encode64(const unsigned char *in, unsigned char *out, int64_t length, int64_t breakposition,
                 const unsigned char *breakString, int64_t breakLength) {
  return EncodeWhole(&CodecKernel::encodeSlice, in, out, length, breakposition, breakString,
                     breakLength);
}

// `out` needs Base64DecodedBound(length) bytes, for example 3 + 2 = 5 for 6 characters.
int64_t decode64(const unsigned char *in, unsigned char *out, int64_t length, bool *highBit) {
  return DecodeWhole(&CodecKernel::decodeUntil, in, out, length, highBit);
}

int64_t encode64url(const unsigned char *in, unsigned char *out, int64_t length,
                    int64_t breakposition, const unsigned char *breakString, int64_t breakLength) {
  return EncodeWhole(&CodecKernel::encodeSliceUrl, in, out, length, breakposition, breakString,
                     breakLength);
}

int64_t decode64url(const unsigned char *in, unsigned char *out, int64_t length, bool *highBit) {
  return DecodeWhole(&CodecKernel::decodeUntilUrl, in, out, length, highBit);
}

// The caller keeps `state` between slices: after 30 bytes it stands at 40 characters, so with
// breakposition 76 the next slice writes 36 before its break.
int64_t encode64_slice(const unsigned char *in, unsigned char *out, int64_t length,
                       int64_t breakposition, const unsigned char *breakString, int64_t breakLength,
                       Base64EncodeState *state) {
  return ActiveCodecKernel().encodeSlice(in, out, length, breakposition, breakString, breakLength,
                                         state);
}

void decode64_until(const unsigned char *in, unsigned char *out, int64_t length, int64_t limit,
                    Base64DecodeCursor *cursor) {
  ActiveCodecKernel().decodeUntil(in, out, length, limit, cursor);
}

// Uuencoding shares the active kernel with Base64, so UseCodecKernel switches both.
int64_t UuEncodeLines(const unsigned char *in, int64_t length, unsigned char *out) {
  return ActiveCodecKernel().uuEncodeLines(in, length, out);
}

int64_t UuDecodeLines(const unsigned char *in, int64_t length, unsigned char *out,
                      int64_t *written) {
  return ActiveCodecKernel().uuDecodeLines(in, length, out, written);
}
