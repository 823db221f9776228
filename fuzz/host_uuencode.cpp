// uuEncodeQVZ's data, name and mode together through the host: the text is the format's
// (the begin line with the mode's low 32 bits in octal and the name's UTF-8 text up to its
// first zero byte, CR or LF; lines of 45 bytes; the zero and end lines), and uuDecodeQVZ gives
// back the data, the mode as a signed 32-bit number and the name's first word.
#include "fuzz/host_common.h"

using simhost::Value;

namespace {

const char kUntouchedName[] = "untouched";

// Modes worth hitting: the usual ones, the sign and 32-bit boundaries, and any other.
int64_t Mode(hfuzz::Reader &in) {
  static const int64_t kSpecial[] = {0,         0644,       0755,
                                     07777,     -1,         INT32_MAX,
                                     INT32_MIN, UINT32_MAX, int64_t(UINT32_MAX) + 1,
                                     INT64_MAX, INT64_MIN};
  const uint8_t pick = in.Byte();
  if (pick < 128) return kSpecial[pick % (sizeof kSpecial / sizeof kSpecial[0])];
  return int64_t(in.U64());
}

// Up to about 4 KiB, so that the data spans many lines.
std::string Data(hfuzz::Reader &in) {
  std::string data;
  for (int pieces = in.Byte() % 17; pieces > 0; --pieces) data += in.Bytes(255);
  return data;
}

bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// What "begin %o %s" reads as the name: the first word after the mode and a space.
std::string FirstWord(const std::string &shown) {
  size_t start = 0;
  while (start < shown.size() && IsCSpace(shown[start])) ++start;
  size_t end = start;
  while (end < shown.size() && !IsCSpace(shown[end])) ++end;
  return shown.substr(start, end - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  hfuzz::Reader in(bytes, size);
  const uint8_t flags = in.Byte();
  const int64_t mode = Mode(in);
  const uint32_t encoding = hfuzz::Encoding(in);
  const std::string name = in.Bytes(40);
  const std::string data = Data(in);
  const Value nameArg = (flags & 7) == 7 ? Value::Nil() : Value::Str(name, encoding);
  const Value dataArg = (flags & 0x38) == 0x38 ? Value::Nil() : Value::Bytes(data);
  const std::string expectedData = dataArg.IsNil() ? std::string() : data;

  simhost::CallResult r = hfuzz::Call("uuEncodeQVZ", {dataArg, nameArg, Value::Int(mode)});
  hfuzz::Check(!r.exception, "uuEncodeQVZ raised an exception");
  hfuzz::CheckCodecResult(r.result);
  const std::string text = hfuzz::Text(r.result);

  // Whatever the name's encoding: the begin line, then the model's lines.
  const std::string head = "begin " + hfuzz::Octal(uint32_t(mode)) + " ";
  const size_t beginEnd = text.find('\n');
  hfuzz::Check(text.starts_with(head) && beginEnd != std::string::npos, "begin line malformed");
  const std::string shown = text.substr(head.size(), beginEnd - head.size());
  hfuzz::Check(shown.find_first_of(std::string_view("\0\r", 2)) == std::string::npos,
               "a zero byte or CR got into the begin line");
  hfuzz::Check(text == hfuzz::ModelUuEncode(expectedData, shown, mode),
               "uuencoded lines differ from the format");
  if (nameArg.IsNil()) {
    hfuzz::Check(shown.empty(), "a nil name gave text");
  } else if (hfuzz::ByteWide(encoding) && hfuzz::IsSevenBit(name)) {
    hfuzz::Check(shown == name.substr(0, name.find_first_of(std::string_view("\0\r\n", 3))),
                 "7-bit name not taken as stored");
  }

  simhost::CallResult back = hfuzz::Call(
      "uuDecodeQVZ", {Value::Bytes(text), Value::Str(kUntouchedName), Value::Int(0x5A5A)});
  hfuzz::Check(!back.exception, "uuDecodeQVZ raised an exception");
  hfuzz::Check(back.byref.size() == 2, "by-reference arguments missing");
  hfuzz::Check(hfuzz::Text(back.result) == expectedData, "the data did not come back");
  hfuzz::Check(back.byref[1].integer == int64_t(int32_t(uint32_t(mode))),
               "the mode did not come back as a signed 32-bit number");
  const std::string word = FirstWord(shown);
  hfuzz::Check(back.byref[0].bytes == (word.empty() ? kUntouchedName : word),
               "the name's first word did not come back");
  return 0;
}
