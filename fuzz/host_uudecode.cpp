// uuDecodeQVZ over arbitrary text, and over uuEncodeQVZ's own text with a few mutations,
// checked against a model of the decoder's line state machine: the decoded bytes, the mode
// and the name written back through the by-reference arguments.
#include <stdlib.h>

#include "fuzz/host_common.h"

using simhost::Value;

namespace {

const char kUntouchedName[] = "untouched";
// Not 0, so the check for mode 0 without a begin line proves that the decoder wrote the argument.
const int64_t kUntouchedMode = 0x5A5A;

struct ModelResult {
  std::string data;
  bool dataExact = true;  // false when a line was shorter than its count (left open)
  bool complete = false;  // a zero line ended decoding
  bool sawBegin = false;
  bool beginClean = true;  // the begin line is simple enough to predict mode and name
  uint32_t mode = 0;
  std::string name;
};

// The mask makes space and '`' both 0 (96 - 32 = 64, and 64 & 63 = 0), while 'M' gives 45, a full
// line. Bytes below 32 wrap round to a value as well.
unsigned UUValue(unsigned char c) { return unsigned(c - 32) & 63; }

bool IsCSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// "begin %o %s", predicted only for a plain octal field and a name without control bytes.
void ParseBegin(std::string_view line, ModelResult &m) {
  std::string_view rest = line.substr(6);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '7') ++digits;
  // Eleven octal digits can hold 33 bits, so the value still has to be compared with the 32-bit
  // limit below.
  bool clean = digits >= 1 && digits <= 11 && (digits == rest.size() || rest[digits] == ' ');
  for (unsigned char c : rest)
    if (c == 0 || (c < ' ' && c != '\t')) clean = false;
  if (!clean) {
    m.beginClean = false;
    return;
  }
  uint64_t value = strtoull(std::string(rest.substr(0, digits)).c_str(), nullptr, 8);
  if (value > 0xFFFFFFFFu) {
    m.beginClean = false;
    return;
  }
  m.mode = uint32_t(value);
  // Follows %s: skips white space, then takes one word. "begin 644 a b" gives mode 420 (octal 644)
  // and name "a"; a line ending after the mode leaves the name empty.
  size_t i = digits;
  while (i < rest.size() && IsCSpace(rest[i])) ++i;
  size_t end = i;
  while (end < rest.size() && !IsCSpace(rest[end])) ++end;
  m.name = std::string(rest.substr(i, end - i));
}

// Needs a line that isn't empty, which the caller ensures; the first character is the count of
// bytes, the rest are groups of four characters.
void DecodeLine(std::string_view line, ModelResult &m) {
  const unsigned count = UUValue(line[0]);
  // A partial group of n bytes needs n + 1 characters: count 4 needs 4 + 2 = 6, count 45 needs 60.
  const size_t needed = 4 * (count / 3) + (count % 3 ? count % 3 + 1 : 0);
  if (line.size() - 1 < needed) m.dataExact = false;
  // Characters past the line's end read as 0, so the output still reaches the full count and its
  // length can be checked even when its bytes can't.
  auto value = [&](size_t k) { return k < line.size() ? UUValue(line[k]) : 0u; };
  // For "#0V%T" the count is 3 and the values 16, 54, 5 and 52 give 67, 97 and 116, "Cat".
  for (unsigned produced = 0, k = 1; produced < count; k += 4) {
    unsigned d0 = value(k), d1 = value(k + 1), d2 = value(k + 2), d3 = value(k + 3);
    const unsigned char group[3] = {uint8_t((d0 << 2) | (d1 >> 4)),
                                    uint8_t(((d1 & 15) << 4) | (d2 >> 2)),
                                    uint8_t(((d2 & 3) << 6) | d3)};
    // Stops at the count within a group, so the filler bytes of the last group are dropped.
    for (int j = 0; j < 3 && produced < count; ++j, ++produced) m.data += char(group[j]);
  }
}

ModelResult ModelDecode(std::string_view text) {
  ModelResult m;
  size_t pos = 0;
  while (pos < text.size()) {
    // A line is cut at 511 characters and the remainder is taken as a new line, whose first
    // character is then read as a count: 600 characters become lines of 511 and 89.
    size_t end = pos;
    while (end < text.size() && end - pos < 511 && text[end] != '\r' && text[end] != '\n') ++end;
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
    if (line.empty()) continue;
    // Text before the begin line is skipped. A later line starting with "begin " is plain data,
    // since its 'b' is read as a count of 2.
    if (!m.sawBegin) {
      if (line.substr(0, 6) == "begin ") {
        m.sawBegin = true;
        ParseBegin(line, m);
      }
      continue;
    }
    // Decoding is complete here, so the "end" line and whatever follows are never looked at.
    if (UUValue(line[0]) == 0) {
      m.complete = true;
      return m;
    }
    DecodeLine(line, m);
  }
  return m;
}

void CheckDecode(const std::string &text, uint32_t encoding) {
  simhost::CallResult r = hfuzz::Call(
      "uuDecodeQVZ",
      {Value::Str(text, encoding), Value::Str(kUntouchedName), Value::Int(kUntouchedMode)});
  hfuzz::Check(!r.exception, "uuDecodeQVZ raised an exception");
  hfuzz::CheckCodecResult(r.result);
  hfuzz::Check(r.byref.size() == 2, "by-reference arguments missing");
  // The by-reference values come in argument order without the text: the name first, then the
  // mode.
  const Value &name = r.byref[0];
  const int64_t mode = r.byref[1].integer;

  const ModelResult m = ModelDecode(text);
  const std::string got = hfuzz::Text(r.result);
  // Bytes decoded before the text ran out don't count: without a zero line the result must be nil
  // and the name as it was passed in.
  if (!m.complete) {
    hfuzz::Check(r.result.IsNil(), "a result without a zero line");
    hfuzz::Check(name.kind == Value::Kind::String && name.bytes == kUntouchedName,
                 "name changed without a zero line");
    if (!m.sawBegin) hfuzz::Check(mode == 0, "mode not 0 without a begin line");
  } else {
    hfuzz::Check(got.size() == m.data.size(), "decoded length differs from the line counts");
    if (m.dataExact) hfuzz::Check(got == m.data, "decoded bytes differ from the model");
  }
  // The mode is expected as soon as a begin line was read, but the name only once a zero line
  // completed the decoding and the begin line held a name.
  if (m.sawBegin && m.beginClean) {
    // The low 32 bits are read as signed, so octal 37777777777 comes back as -1.
    hfuzz::Check(mode == int64_t(int32_t(m.mode)), "mode differs from the begin line");
    const bool nameSet = m.complete && !m.name.empty();
    const std::string wantName = nameSet ? m.name : kUntouchedName;
    hfuzz::Check(name.kind == Value::Kind::String && name.bytes == wantName,
                 "name variable differs from the begin line");
    if (nameSet) hfuzz::Check(name.encoding == kREALEncodingUTF8, "name not tagged UTF-8");
  }
}

// A few in-place edits of valid text: overwrite, delete, insert a CR or truncate.
std::string Mutate(std::string text, hfuzz::Reader &in) {
  const int edits = in.Byte() % 5;
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const uint8_t kind = in.Byte();
    // The loop condition keeps the text from being empty, so the modulo never divides by 0 and
    // `at` is a valid index for each edit.
    const size_t at = (size_t(in.Byte()) << 8 | in.Byte()) % text.size();
    switch (kind % 4) {
      case 0:
        text[at] = char(in.Byte());
        break;
      case 1:
        text.erase(at, 1);
        break;
      case 2:
        text.insert(at, 1, '\r');
        break;
      case 3:
        text.resize(at);
        break;
    }
  }
  return text;
}

void EncodeThenDecode(hfuzz::Reader &in) {
  const std::string name = in.Bytes(24);
  const int64_t mode = int64_t(in.U64());
  const bool mutate = in.Byte() & 1;
  // Up to 510 bytes, enough for several 45-byte lines.
  const std::string data = in.Bytes(255) + in.Bytes(255);

  simhost::CallResult enc = hfuzz::Call(
      "uuEncodeQVZ", {Value::Bytes(data), Value::Str(name, kREALEncodingASCII), Value::Int(mode)});
  hfuzz::Check(!enc.exception, "uuEncodeQVZ raised an exception");
  hfuzz::CheckCodecResult(enc.result);
  const std::string text = hfuzz::Text(enc.result);
  // The name goes in up to its first zero byte, CR or LF; 7-bit ASCII is taken as it stands.
  if (hfuzz::IsSevenBit(name)) {
    // The explicit length 3 keeps the leading zero byte in the set. If none of the three occurs,
    // find_first_of gives npos and substr takes the whole name.
    const std::string cut = name.substr(0, name.find_first_of(std::string_view("\0\r\n", 3)));
    hfuzz::Check(text == hfuzz::ModelUuEncode(data, cut, mode),
                 "uuencoded text differs from the format");
  }
  // Mutated text needs no expectation of its own, since the model decodes the same text that the
  // host gets.
  CheckDecode(mutate ? Mutate(text, in) : text, kREALEncodingASCII);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  hfuzz::Reader in(data, size);
  const uint8_t pick = in.Byte();
  if (pick & 1) {
    EncodeThenDecode(in);
  } else {
    // The model sees only the bytes, so the outcome must be the same whichever encoding the text
    // is tagged with.
    const uint32_t encoding = hfuzz::Encoding(in);
    CheckDecode(in.Rest(), encoding);
  }
  return 0;
}
