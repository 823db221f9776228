// DecodeBase64QVZ and DecodeBase64URLQVZ over arbitrary bytes in any host encoding, checked
// against a model of the tolerant decoder; the host checks every hold of every call.
#include "fuzz/host_common.h"

using simhost::Value;

namespace {

std::string ModelDecodeURL(std::string text) {
  for (char &c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  if (text.size() % 4) text.append(4 - text.size() % 4, '=');
  return hfuzz::ModelDecode(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  hfuzz::Reader in(data, size);
  const uint8_t flags = in.Byte();
  const bool url = flags & 1;
  const bool nilInput = (flags & 0x3E) == 0x3E;
  const uint32_t encoding = hfuzz::Encoding(in);
  const std::string text = in.Rest();

  Value arg = nilInput ? Value::Nil() : Value::Str(text, encoding);
  simhost::CallResult r = hfuzz::Call(url ? "DecodeBase64URLQVZ" : "DecodeBase64QVZ", {arg});

  hfuzz::Check(!r.exception, "a decoder raised an exception");
  hfuzz::CheckCodecResult(r.result);
  if (nilInput) {
    hfuzz::Check(r.result.IsNil(), "nil input gave a result");
    return 0;
  }
  const std::string want = url ? ModelDecodeURL(text) : hfuzz::ModelDecode(text);
  hfuzz::Check(hfuzz::Text(r.result) == want, "decoded bytes differ from the model");
  return 0;
}
