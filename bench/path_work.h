// Inputs and expected results of the script-visible calls, shared by the benchmarks of the
// whole path through the simulated host and of the plug-in functions called in process.
#pragma once

#include <stdint.h>

#include <string>

namespace bench {

struct Work {
  std::string input;
  std::string expected;  // uuencoded text is checked by decoding it: the bytes themselves
};

using MakeWork = Work (*)(int64_t size);

// Sizes are input sizes of the call: bytes for encoders, text for decoders.
Work EncodeOneLineWork(int64_t size);
Work EncodeWrappedWork(int64_t size);  // 76 + CR LF
Work DecodeOneLineWork(int64_t size);
Work DecodeWrappedWork(int64_t size);   // 76 + CR LF
Work DecodeSevenBitWork(int64_t size);  // one line, the text of 7-bit bytes
Work EncodeUrlWork(int64_t size);
Work DecodeUrlWork(int64_t size);
Work UuEncodeWork(int64_t size);
Work UuDecodeWork(int64_t size);

}  // namespace bench
