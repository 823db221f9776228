// The Base64 and uuencoding kernels: the scalar reference and the faster kernels checked
// against it. The kernel used by every caller is chosen once, on first use, and kept in one
// place.
#pragma once

#include "codecs/base64_format.h"
#include "codecs/cpu_features.h"

using EncodeSliceFunction = int64_t (*)(const unsigned char *in, unsigned char *out, int64_t length,
                                        int64_t breakposition, const unsigned char *breakString,
                                        int64_t breakLength, Base64EncodeState *state);
using DecodeUntilFunction = void (*)(const unsigned char *in, unsigned char *out, int64_t length,
                                     int64_t limit, Base64DecodeCursor *cursor);

// One kernel of the codecs: its entries for Base64 in both alphabets and for whole uuencoded
// lines, all built for one instruction set (or the reference).
struct CodecKernel {
  const char *name;
  // The standard alphabet.
  EncodeSliceFunction encodeSlice;
  DecodeUntilFunction decodeUntil;
  // The URL-safe alphabet ("-" and "_" for 62 and 63); its decoder takes both alphabets.
  EncodeSliceFunction encodeSliceUrl;
  DecodeUntilFunction decodeUntilUrl;
  // uuencoding, whole data lines only (see UuEncodeLines and UuDecodeLines in uu_lines.h).
  int64_t (*uuEncodeLines)(const unsigned char *in, int64_t length, unsigned char *out);
  int64_t (*uuDecodeLines)(const unsigned char *in, int64_t length, unsigned char *out,
                           int64_t *written);
};

// The scalar reference: obviously right, the tails of the fast kernels and their test oracle.
extern const CodecKernel kReferenceCodecKernel;
int64_t encode64_slice_reference(const unsigned char *in, unsigned char *out, int64_t length,
                                 int64_t breakposition, const unsigned char *breakString,
                                 int64_t breakLength, Base64EncodeState *state);
void decode64_until_reference(const unsigned char *in, unsigned char *out, int64_t length,
                              int64_t limit, Base64DecodeCursor *cursor);
int64_t encode64url_slice_reference(const unsigned char *in, unsigned char *out, int64_t length,
                                    int64_t breakposition, const unsigned char *breakString,
                                    int64_t breakLength, Base64EncodeState *state);
void decode64url_until_reference(const unsigned char *in, unsigned char *out, int64_t length,
                                 int64_t limit, Base64DecodeCursor *cursor);
int64_t uu_encode_lines_reference(const unsigned char *in, int64_t length, unsigned char *out);
int64_t uu_decode_lines_reference(const unsigned char *in, int64_t length, unsigned char *out,
                                  int64_t *written);

// The kernel every caller uses: the one the load chose, or the best this machine runs when
// nothing chose before the first use.
const CodecKernel &ActiveCodecKernel();
void UseCodecKernel(const CodecKernel &kernel);

// What became of a request for a kernel by name.
enum class CodecKernelRequest {
  kBest,           // none was named: the best kernel
  kForced,         // the named kernel, which runs here
  kUnknownName,    // no kernel has that name: the best kernel
  kCannotRunHere,  // the named kernel needs what the machine lacks: the best kernel
};

struct CodecKernelChoice {
  const CodecKernel *kernel;
  CodecKernelRequest request;
};

// The kernel for a machine with `features`: the one `forcedName` names if it runs there,
// otherwise the best that does. A null or empty name asks for the best.
CodecKernelChoice ChooseCodecKernel(CpuFeatures features, const char *forcedName);

// Every kernel this machine can run, the reference first; for tests and benchmarks.
int CodecKernelCount();
const CodecKernel &CodecKernelAt(int index);

// Every kernel built into the library, whether or not this machine can run it, the reference
// first and the best last; for tests that name the kernels they have to skip here.
struct CodecBuiltKernel {
  const CodecKernel *kernel;
  bool runnable;
};
int CodecBuiltKernelCount();
CodecBuiltKernel CodecBuiltKernelAt(int index);
