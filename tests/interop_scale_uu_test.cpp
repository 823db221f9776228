// uuencoding against real peers at scale: GNU sharutils uuencode/uudecode (whole files, with
// name and mode) and Python's binascii (single lines). Expected differences are named where
// they are allowed for.
#include "tests/interop_scale_support.h"

using interop::Cases;
using interop::Show;
using simhost::Value;

namespace {

constexpr uint64_t kSeed = 0x00E7C0DEull;
constexpr size_t kScriptCases = 3000;
constexpr size_t kToolCases = 300;

struct File {
  std::string data, name;
  int64_t mode;
};

std::vector<File> Files(Cases &cases, size_t count) {
  static const char kNameChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._";
  std::vector<File> files;
  for (size_t i = 0; i < count; ++i) {
    File f;
    f.data = cases.Data();
    const size_t nameLength = 1 + cases.Next() % 20;
    for (size_t k = 0; k < nameLength; ++k) f.name += kNameChars[cases.Next() % 64];
    f.mode = int64_t(0400 | (cases.Next() % 01000));  // readable by the owner, for the peers
    files.push_back(f);
  }
  return files;
}

std::string Encode(const File &f) {
  return interop::Plugin("uuEncodeQVZ",
                         {Value::Bytes(f.data), Value::Str(f.name), Value::Int(f.mode)});
}

struct Decoded {
  std::string data, name;
  int64_t mode;
};

Decoded Decode(const std::string &text) {
  simhost::CallResult r = interop::SharedHost().Call(
      "uuDecodeQVZ", {Value::Bytes(text), Value::Str(""), Value::Int(-7)});
  EXPECT_FALSE(r.exception) << "uuDecodeQVZ raised " << r.exception->className;
  return {interop::Text(r.result), interop::Text(r.byref.at(0)), r.byref.at(1).integer};
}

std::string Octal(int64_t mode) {
  char buf[24];
  snprintf(buf, sizeof buf, "%llo", (unsigned long long)mode);
  return buf;
}

std::string ToCRLF(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// sharutils uuencode over each file, its mode and name given as they are in the begin line.
std::vector<interop::PeerResult> SharutilsEncode(const std::vector<File> &files) {
  std::vector<std::string> data, args;
  for (const File &f : files) {
    data.push_back(f.data);
    args.push_back(Octal(f.mode) + " " + f.name);
  }
  return interop::RunPerCase(
      "set -- $ARG; chmod \"$1\" \"$IN\"; uuencode \"$IN\" \"$2\" > \"$OUT\"", data, args);
}

TEST(InteropScaleUU, EncodeMatchesSharutils) {
  QVZ_NEED_PEERS("uuencode");
  Cases cases(kSeed);
  const std::vector<File> files = Files(cases, kToolCases);
  const auto peer = SharutilsEncode(files);
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(peer[i].ok) << peer[i].error;
    EXPECT_EQ(Encode(files[i]), peer[i].bytes) << "case " << i << ": " << Show(files[i].data);
  }
}

TEST(InteropScaleUU, SharutilsDecodesOurText) {
  QVZ_NEED_PEERS("uudecode");
  Cases cases(kSeed + 1);
  const std::vector<File> files = Files(cases, kToolCases);
  std::vector<std::string> texts;
  for (const File &f : files) {
    texts.push_back(Encode(f));
    texts.push_back(ToCRLF(texts.back()));
  }
  // -o keeps the peer from writing to the name in the begin line.
  const auto peer = interop::RunPerCase("uudecode -o \"$OUT\" \"$IN\"", texts);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(peer[i].ok && peer[i].bytes == files[i / 2].data)
        << (i % 2 ? "CR LF" : "LF") << ", case " << i / 2 << " " << peer[i].error;
  }
}

TEST(InteropScaleUU, WeDecodeSharutilsText) {
  QVZ_NEED_PEERS("uuencode");
  Cases cases(kSeed + 2);
  const std::vector<File> files = Files(cases, kToolCases);
  const auto peer = SharutilsEncode(files);
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(peer[i].ok) << peer[i].error;
    for (const std::string &text : {peer[i].bytes, ToCRLF(peer[i].bytes)}) {
      const Decoded d = Decode(text);
      EXPECT_EQ(d.data, files[i].data) << "case " << i;
      EXPECT_EQ(d.name, files[i].name) << "case " << i;
      EXPECT_EQ(d.mode, files[i].mode) << "case " << i;
    }
  }
}

// binascii works on single lines of up to 45 bytes. With backtick=True it writes our lines;
// by default it writes a space for zero (expected difference), which our decoder reads the
// same.
TEST(InteropScaleUU, LinesMatchPythonBinascii) {
  QVZ_NEED_PEERS("python3");
  Cases cases(kSeed + 3);
  std::vector<std::string> chunks, ourLines;
  for (size_t i = 0; i < kScriptCases; ++i) {
    chunks.push_back(cases.Bytes(cases.Next() % 46));
    const std::string text = Encode({chunks.back(), "x", 0644});
    // The second line: the data line, or the zero line for an empty chunk.
    const size_t start = text.find('\n') + 1;
    ourLines.push_back(text.substr(start, text.find('\n', start) + 1 - start));
  }
  const auto backtick =
      interop::RunScriptBatched("python3", interop::kPythonPeer, "b2a_uu_backtick", chunks);
  const auto spaces = interop::RunScriptBatched("python3", interop::kPythonPeer, "b2a_uu", chunks);
  const auto back = interop::RunScriptBatched("python3", interop::kPythonPeer, "a2b_uu", ourLines);
  ASSERT_EQ(backtick.size(), chunks.size());
  ASSERT_EQ(spaces.size(), chunks.size());
  ASSERT_EQ(back.size(), chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(ourLines[i], backtick[i].bytes) << "case " << i << ": " << Show(chunks[i]);
    EXPECT_TRUE(back[i].ok && back[i].bytes == chunks[i]) << "a2b_uu, case " << i;
    if (chunks[i].empty()) continue;
    const std::string text = "begin 644 f\n" + spaces[i].bytes + " \nend\n";
    EXPECT_EQ(Decode(text).data, chunks[i]) << "space for zero, case " << i;
  }
}

}  // namespace
