// qvzhost's streaming of encode and decode: random data arriving in random pieces, cut by
// the tool's piece rules exactly as its loops cut it (pieces of a planned size, or what has
// arrived when the next read would wait), each piece coded by its own call through the host.
// The joined output must be byte for byte that of one call on the whole input.
#include <algorithm>

#include "fuzz/host_common.h"
#include "tools/qvzhost/piece_rules.h"

using simhost::Value;

namespace {

// The input as a producer hands it over: in arrivals of the sizes the fuzz input gives. A
// read takes from the current arrival; once it is used up, a read would wait for the next.
class Arrivals {
 public:
  Arrivals(std::string data, std::string sizes) : data_(std::move(data)), sizes_(std::move(sizes)) {
    NextArrival();
  }

  // As InputFile::Fill: reads until `capacity` bytes are held or the input ends, or, once
  // `enough` are held, until a read would wait.
  size_t Fill(std::string &buffer, size_t used, size_t capacity, size_t enough) {
    buffer.resize(std::max(buffer.size(), capacity));
    while (used < capacity && !ended_) {
      if (left_ == 0) {
        if (used >= enough) break;  // the read would wait: what has come is coded
        NextArrival();
      }
      if (at_ == data_.size()) {
        ended_ = true;
        break;
      }
      const size_t n = std::min({capacity - used, left_, data_.size() - at_});
      buffer.replace(used, n, data_, at_, n);
      used += n;
      at_ += n;
      left_ -= n;
    }
    return used;
  }
  bool ended() const { return ended_; }

 private:
  void NextArrival() {
    const size_t size =
        sizes_.empty() ? 4096 : 1 + static_cast<unsigned char>(sizes_[turn_++ % sizes_.size()]) * 3;
    left_ = std::max<size_t>(1, size);
  }

  std::string data_, sizes_;
  size_t at_ = 0, left_ = 0, turn_ = 0;
  bool ended_ = false;
};

std::string Bytes(const simhost::CallResult &call) {
  hfuzz::Check(!call.exception, "a streamed piece raised an exception");
  return hfuzz::Text(call.result);
}

// As qvzhost's encode loop.
std::string EncodeStreamed(Arrivals &input, bool url, int64_t breakposition,
                           const std::string &breakString, uint64_t maxGroups, uint64_t maxText) {
  const qvzhost::EncodeLayout layout = qvzhost::LayoutOf(breakposition, breakString.size());
  const char *function = url ? "EncodeBase64URLQVZ" : "EncodeBase64QVZ";
  std::string buffer, out;
  size_t held = 0;
  uint64_t lineGroups = 0;
  for (;;) {
    qvzhost::EncodePiece plan =
        qvzhost::PlanEncodePiece(layout, breakposition, lineGroups, maxGroups, maxText);
    size_t wanted = static_cast<size_t>(plan.groups * 3);
    held = input.Fill(buffer, held, wanted + 1, 4);
    const bool last = held <= wanted && input.ended();
    if (!last && held <= wanted) {
      plan = qvzhost::PlanEncodePiece(layout, breakposition, lineGroups, (held - 1) / 3, maxText);
      wanted = static_cast<size_t>(plan.groups * 3);
    }
    const size_t length = last ? held : wanted;
    if (length == 0) break;
    std::string text =
        Bytes(hfuzz::Call(function, {Value::Bytes(buffer.substr(0, length)),
                                     Value::Int(plan.breakposition), Value::Bytes(breakString)}));
    const uint64_t expected =
        qvzhost::EncodedLength(length, plan.breakposition, breakString.size());
    // The URL-safe encoder drops a break string's "=" at the end of a piece; only the text's
    // end loses it.
    if (url && !last && text.size() < expected) {
      const size_t dropped = expected - text.size();
      hfuzz::Check(
          dropped <= 2 && breakString.size() >= dropped &&
              breakString.find_first_not_of('=', breakString.size() - dropped) == std::string::npos,
          "a URL-safe piece came out short");
      text.append(dropped, '=');
    }
    hfuzz::Check(url && last ? text.size() + 2 >= expected && text.size() <= expected
                             : text.size() == expected,
                 "a piece's text has the wrong length");
    out += text;
    lineGroups = qvzhost::LineGroupsAfter(layout, lineGroups, plan.groups);
    buffer.erase(0, length);
    held -= length;
    if (last) break;
  }
  return out;
}

// As qvzhost's decode loop.
std::string DecodeStreamed(Arrivals &input, bool url, size_t pieceBytes) {
  const char *function = url ? "DecodeBase64URLQVZ" : "DecodeBase64QVZ";
  std::string buffer, out;
  size_t held = 0;
  for (;;) {
    const size_t capacity = std::max(held + 1, pieceBytes);
    const size_t filled = input.Fill(buffer, held, capacity, held + 1);
    const qvzhost::DecodeCut cut =
        qvzhost::FindDecodeCut(reinterpret_cast<const unsigned char *>(buffer.data()), filled, url);
    const bool last = input.ended();
    const size_t end = last && !cut.stop ? filled : cut.end;
    if (end > 0) {
      const std::string bytes = Bytes(hfuzz::Call(function, {Value::Bytes(buffer.substr(0, end))}));
      hfuzz::Check(
          bytes.size() == qvzhost::DecodedLength(cut.alphabet + (last && !cut.stop ? cut.open : 0)),
          "a decoded piece has the wrong length");
      out += bytes;
    }
    if (last || cut.stop) break;
    held = qvzhost::KeepOpenGroup(reinterpret_cast<unsigned char *>(buffer.data()), cut.end, filled,
                                  url);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  hfuzz::Reader in(data, size);
  const uint8_t flags = in.Byte();
  const bool decode = flags & 1;
  const bool url = flags & 2;
  // qvzhost passes widths from 0 up, below the host's string limit.
  const int64_t breakposition =
      std::clamp<int64_t>(hfuzz::BreakPosition(in), 0, int64_t{INT32_MAX});
  const std::string breakString = in.Bytes(6);
  const uint64_t maxGroups = 1 + in.Byte();
  const uint64_t maxText = 1 + uint64_t{in.Byte()} * 8;
  const std::string sizes = in.Bytes(16);
  const std::string bytes = in.Rest();

  Arrivals input(bytes, sizes);
  if (decode) {
    const std::string whole =
        Bytes(hfuzz::Call(url ? "DecodeBase64URLQVZ" : "DecodeBase64QVZ", {Value::Bytes(bytes)}));
    hfuzz::Check(DecodeStreamed(input, url, 1 + maxGroups * 4) == whole,
                 "streamed decoding differs from one call");
    return 0;
  }
  const std::string whole = Bytes(
      hfuzz::Call(url ? "EncodeBase64URLQVZ" : "EncodeBase64QVZ",
                  {Value::Bytes(bytes), Value::Int(breakposition), Value::Bytes(breakString)}));
  hfuzz::Check(EncodeStreamed(input, url, breakposition, breakString, maxGroups, maxText) == whole,
               "streamed encoding differs from one call");
  return 0;
}
