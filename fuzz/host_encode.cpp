// EncodeBase64QVZ and EncodeBase64URLQVZ with arbitrary data, break positions and break
// strings: the text must follow the line-breaking rule exactly, and decode back to the data
// whenever the break string holds no character the decoder would take as data.
#include "fuzz/host_common.h"

using simhost::Value;

namespace {

// Works on the finished text of the standard model, so a '+' or '/' inside a break string is
// replaced as well, not only those that encode data.
std::string ModelEncodeURL(std::string_view data, int64_t breakposition,
                           std::string_view breakString) {
  std::string text = hfuzz::ModelEncode(data, breakposition, breakString);
  for (char &c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  // Judges by character alone, so a '=' that a break string left at the very end goes the same way
  // as padding, two at most.
  for (int i = 0; i < 2 && !text.empty() && text.back() == '='; ++i) text.pop_back();
  return text;
}

// True for an empty string. '-' and '_' count as data only when `url` is set, because the standard
// alphabet lacks them.
bool OutsideAlphabet(std::string_view s, bool url) {
  for (unsigned char c : s) {
    if (base64_model::ValueOf(c) >= 0) return false;
    if (url && (c == '-' || c == '_')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  hfuzz::Reader in(data, size);
  const uint8_t flags = in.Byte();
  const bool url = flags & 1;
  const bool nilBreak = flags & 2;
  // Needs all six upper bits set, so 4 of the 256 flag values give nil data, and the two lower
  // bits still vary the function and the break string.
  const bool nilData = (flags & 0xFC) == 0xFC;
  const int64_t breakposition = hfuzz::BreakPosition(in);
  const uint32_t dataEncoding = hfuzz::Encoding(in);
  const uint32_t breakEncoding = hfuzz::Encoding(in);
  // A nil break string takes no bytes from the input, and the model gets an empty string for it,
  // so both must encode alike.
  const std::string breakString = nilBreak ? std::string() : in.Bytes(16);
  const std::string bytes = in.Rest();

  std::vector<Value> args = {nilData ? Value::Nil() : Value::Str(bytes, dataEncoding),
                             Value::Int(breakposition),
                             nilBreak ? Value::Nil() : Value::Str(breakString, breakEncoding)};
  simhost::CallResult r = hfuzz::Call(url ? "EncodeBase64URLQVZ" : "EncodeBase64QVZ", args);
  hfuzz::Check(!r.exception, "an encoder raised an exception");
  hfuzz::CheckCodecResult(r.result);
  if (nilData) {
    hfuzz::Check(r.result.IsNil(), "nil data gave a result");
    return 0;
  }

  const std::string want = url ? ModelEncodeURL(bytes, breakposition, breakString)
                               : hfuzz::ModelEncode(bytes, breakposition, breakString);
  const std::string text = hfuzz::Text(r.result);
  hfuzz::Check(text == want, "encoded text differs from the line-breaking rule");

  // A break string such as "A" would decode as extra data, so no round trip can be expected then.
  if (!OutsideAlphabet(breakString, url)) return 0;
  simhost::CallResult back =
      hfuzz::Call(url ? "DecodeBase64URLQVZ" : "DecodeBase64QVZ", {Value::Bytes(text)});
  hfuzz::Check(!back.exception, "a decoder raised an exception");
  hfuzz::Check(hfuzz::Text(back.result) == bytes, "round trip lost data");
  return 0;
}
