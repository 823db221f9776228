// The Base64 kernels: the scalar reference and the faster kernels checked against it. The
// kernel used by every caller is chosen once, on first use, and kept in one place.
#pragma once

#include "codecs/base64_block.h"

struct Base64Kernel {
  const char *name;
  int64_t (*encodeSlice)(const unsigned char *in, unsigned char *out, int64_t length,
                         int64_t breakposition, const unsigned char *breakString,
                         int64_t breakLength, Base64EncodeState *state);
  void (*decodeUntil)(const unsigned char *in, unsigned char *out, int64_t length, int64_t limit,
                      Base64DecodeCursor *cursor);
};

// The scalar reference: obviously right, the tails of the fast kernels and their test oracle.
extern const Base64Kernel kReferenceBase64Kernel;
int64_t encode64_slice_reference(const unsigned char *in, unsigned char *out, int64_t length,
                                 int64_t breakposition, const unsigned char *breakString,
                                 int64_t breakLength, Base64EncodeState *state);
void decode64_until_reference(const unsigned char *in, unsigned char *out, int64_t length,
                              int64_t limit, Base64DecodeCursor *cursor);

// The best kernel this CPU and operating system can run, chosen on first use.
const Base64Kernel &ActiveBase64Kernel();

// Every kernel this machine can run, the reference first; for tests and benchmarks.
int Base64KernelCount();
const Base64Kernel &Base64KernelAt(int index);

// Every kernel built into the library, whether or not this machine can run it, the reference
// first and the best last; for tests that name the kernels they have to skip here.
struct Base64BuiltKernel {
  const Base64Kernel *kernel;
  bool runnable;
};
int Base64BuiltKernelCount();
Base64BuiltKernel Base64BuiltKernelAt(int index);
