// uuDecodeQVZ: uuencoded text back to bytes, with the file name and mode of its begin line.
#include "codecs/uu_format.h"
#include "host/exceptions.h"
#include "host/string_builder.h"
#include "host/string_views.h"
#include "script_functions/functions.h"

namespace {

REALstring DecodeInto(REALstring data, REALstring *name, int64_t *mode) {
  rbData input(data);
  const UuDecoded decoded = UuDecodeText(input.data, input.length);
  // Nothing below throws, so a failure above leaves the caller's variables as they were.
  REALstring result = nullptr;
  if (decoded.complete && !decoded.bytes.empty()) {
    result = REALBuildUnicodeString(
        decoded.bytes.data(), static_cast<long long>(decoded.bytes.size()), kREALEncodingNone);
  }
  // The variable owns the new string's creation hold; the host releases the old value.
  if (decoded.complete && !decoded.name.empty() && name) {
    *name = REALBuildUnicodeString(decoded.name.data(), static_cast<long long>(decoded.name.size()),
                                   kREALEncodingUTF8);
  }
  if (mode) *mode = static_cast<int64_t>(static_cast<int32_t>(decoded.mode));
  return result;
}

}  // namespace

REALstring uuDecode(REALstring data, REALstring *name, int64_t *mode) {
  return WithExceptionBarrier<REALstring>(nullptr, [&] { return DecodeInto(data, name, mode); });
}
