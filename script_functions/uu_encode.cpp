// uuEncodeQVZ: the data as uuencoded text under the name and mode of its begin line.
#include <string>

#include "codecs/uu_format.h"
#include "host/exceptions.h"
#include "host/string_builder.h"
#include "host/string_views.h"
#include "script_functions/functions.h"

namespace {

// The name ends at its first zero byte, CR or LF: a line end inside it would end the begin
// line early and turn the rest of the name into a line that no decoder reads as data.
int64_t NameLength(const char *bytes, int64_t length) {
  for (int64_t i = 0; i < length; ++i) {
    if (bytes[i] == '\0' || bytes[i] == '\r' || bytes[i] == '\n') return i;
  }
  return length;
}

// The begin line takes the mode's low 32 bits and the name's UTF-8 bytes up to its end.
void AppendBeginLine(std::string *text, int64_t mode, REALstring name) {
  rbText nameText(name);
  int64_t length = 0;
  const char *bytes = nameText.UTF8(&length);
  length = bytes != nullptr ? NameLength(bytes, length) : 0;
  UuAppendBeginLine(text, static_cast<uint32_t>(mode), bytes, length);
}

REALstring EncodeText(REALstring data, REALstring name, int64_t mode) {
  rbData input(data);
  std::string text;
  text.reserve(UuReservedSize(input.length));
  AppendBeginLine(&text, mode, name);
  UuAppendDataLines(&text, input.data, input.length);
  UuAppendEnd(&text);
  return REALBuildUnicodeString(text.data(), static_cast<long long>(text.size()),
                                kREALEncodingNone);
}

}  // namespace

REALstring uuEncode(REALstring data, REALstring name, int64_t mode) {
  return WithExceptionBarrier<REALstring>(nullptr, [&] { return EncodeText(data, name, mode); });
}
