// The text view over arbitrary bytes in every host encoding, reached through the file name of
// uuEncodeQVZ: the begin line carries the name's UTF-8 text up to its first zero byte, CR or
// LF, and 7-bit names in the byte-wide encodings come through exactly as they are stored.
#include "fuzz/host_common.h"

using simhost::Value;

namespace {

std::string Latin1ToUTF8(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

constexpr std::string_view kNameEnds("\0\r\n", 3);

std::string UpToNameEnd(const std::string &s) { return s.substr(0, s.find_first_of(kNameEnds)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  hfuzz::Reader in(data, size);
  const uint8_t flags = in.Byte();
  const uint32_t encoding = hfuzz::Encoding(in);
  const std::string name = in.Rest();
  const Value nameArg = (flags & 7) == 7 ? Value::Nil() : Value::Str(name, encoding);

  simhost::CallResult r = hfuzz::Call("uuEncodeQVZ", {Value::Nil(), nameArg, Value::Int(0)});
  hfuzz::Check(!r.exception, "uuEncodeQVZ raised an exception");
  hfuzz::CheckCodecResult(r.result);
  const std::string text = hfuzz::Text(r.result);
  const std::string head = "begin 0 ", tail = "\n`\nend\n";
  hfuzz::Check(
      text.size() >= head.size() + tail.size() && text.starts_with(head) && text.ends_with(tail),
      "begin line or trailer malformed");
  const std::string shown = text.substr(head.size(), text.size() - head.size() - tail.size());
  hfuzz::Check(shown.find_first_of(kNameEnds) == std::string::npos,
               "a zero byte or line end got into the begin line");

  if (nameArg.IsNil()) {
    hfuzz::Check(shown.empty(), "a nil name gave text");
  } else if (hfuzz::ByteWide(encoding) && hfuzz::IsSevenBit(name)) {
    hfuzz::Check(shown == UpToNameEnd(name), "7-bit name not taken as stored");
  } else if (encoding == kREALEncodingISOLatin1) {
    hfuzz::Check(shown == UpToNameEnd(Latin1ToUTF8(name)), "Latin-1 name converted wrongly");
  }
  return 0;
}
