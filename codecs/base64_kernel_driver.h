// The part of a vector kernel that does not depend on the instruction set, by concern:
// driver/steps.h (what a kernel folder supplies), driver/encode.h, driver/decode.h and
// driver/uu.h (the compositions over those steps), and here the kernel record they make.
//
// Only files compiled for an instruction set include this header, and everything in it has
// internal linkage (see ssse3/base64_ssse3_steps.h).
#pragma once

#include "codecs/base64_kernels.h"
#include "codecs/driver/decode.h"
#include "codecs/driver/encode.h"
#include "codecs/driver/steps.h"
#include "codecs/driver/uu.h"

namespace {

// The kernel record of one instruction set; the URL-safe decoder may take steps of its own
// (UrlDecodeOps), where the two alphabets' lookups differ in their instructions.
template <Base64VectorOps Ops, Base64VectorOps UrlDecodeOps = Ops>
constexpr CodecKernel KernelOf(const char *name) {
  return {name,
          EncodeSlice<Ops, TextAlphabet::kBase64>,
          DecodeUntil<Ops, TextAlphabet::kBase64>,
          EncodeSlice<Ops, TextAlphabet::kBase64Url>,
          DecodeUntil<UrlDecodeOps, TextAlphabet::kBase64Url>,
          UuEncodeLines<Ops>,
          UuDecodeLines<Ops>};
}

}  // namespace
