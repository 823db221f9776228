// Text conversion on POSIX systems, through iconv.
#include <errno.h>
#include <iconv.h>

#include "interface/REALplugin.h"
#include "simhost/conversion.h"

namespace simhost::detail {
namespace {

// Yields null for a number it does not list, which ConvertText turns into a refusal.
const char *IconvName(uint32_t encoding) {
  switch (encoding) {
    case kREALEncodingMacRoman:
      return "MACINTOSH";
    case kREALEncodingISOLatin1:
      return "ISO-8859-1";
    case kREALEncodingWindowsLatin1:
      return "WINDOWS-1252";
    case kREALEncodingASCII:
      return "ASCII";
    case kREALEncodingUTF8:
      return "UTF-8";
    case kREALEncodingUTF16:
      return "UTF-16LE";  // host byte order on x86-64
    case kREALEncodingUTF32:
      return "UTF-32LE";
    default:
      return nullptr;
  }
}

// Converts through a fixed chunk until the input is used up, so the result may be longer than the
// chunk. After a false answer `out` may still hold what was converted before the failure.
bool RunIconv(iconv_t cd, const char *bytes, size_t length, std::string *out) {
  out->clear();
  char *in = const_cast<char *>(bytes);
  size_t inLeft = length;
  char chunk[4096];
  while (inLeft > 0) {
    char *dst = chunk;
    size_t dstLeft = sizeof chunk;
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out->append(chunk, sizeof chunk - dstLeft);
    // E2BIG only says that the chunk is full: iconv has already moved `in` and `inLeft` past what
    // it converted, so the next pass goes on from there. An invalid sequence, or a character cut
    // off at the end of the input, fails.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  char *dst = chunk;
  size_t dstLeft = sizeof chunk;
  // A call without input lets iconv write what it may still need to finish the output.
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
  out->append(chunk, sizeof chunk - dstLeft);
  return true;
}

}  // namespace

bool ConvertText(const char *bytes, int64_t length, uint32_t from, uint32_t to, std::string *out) {
  const char *fromName = IconvName(from);
  const char *toName = IconvName(to);
  if (fromName == nullptr || toName == nullptr || length < 0) return false;
  if (from == to) {
    out->assign(bytes, static_cast<size_t>(length));
    return true;
  }
  iconv_t cd = iconv_open(toName, fromName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // The answer is kept so that the descriptor is closed on failure too.
  const bool ok = RunIconv(cd, bytes, static_cast<size_t>(length), out);
  iconv_close(cd);
  return ok;
}

}  // namespace simhost::detail
