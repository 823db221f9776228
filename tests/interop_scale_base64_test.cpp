// Standard Base64 against real peers, thousands of seeded cases each: Python's base64, Node's
// Buffer, Perl's MIME::Base64 and GNU coreutils. Every expected difference is named where it
// is allowed for; anything else fails.
#include "tests/interop_scale_support.h"

using interop::Cases;
using interop::Plugin;
using interop::Show;
using simhost::Value;

namespace {

constexpr uint64_t kSeed = 0x51A7E5EEDull;
constexpr size_t kScriptCases = 3000;  // per script peer and operation
constexpr size_t kToolCases = 400;     // per command-line tool (one process per case)

std::string Encode(const std::string &data, int64_t breakposition = 0,
                   const std::string &breakString = "") {
  return Plugin("EncodeBase64QVZ",
                {Value::Bytes(data), Value::Int(breakposition), Value::Bytes(breakString)});
}

std::string Decode(const std::string &text) {
  return Plugin("DecodeBase64QVZ", {Value::Bytes(text)});
}

// Expected difference: peers that wrap at 76 end every line with LF, the short last line
// included; our encoder writes the break string only after full lines.
std::string WithPeerFinalLF(const std::string &data, std::string ours) {
  const size_t groups = (data.size() + 2) / 3;
  if (groups % 19 != 0) ours += '\n';
  return ours;
}

// Node and Perl stop at the first "=" wherever it stands; our decoder skips "=" in the first
// and second place of a group. Cutting the text at its first "=" makes the two agree.
std::string UpToFirstEquals(const std::string &text) { return text.substr(0, text.find('=')); }

TEST(InteropScaleBase64, EncodeMatchesOneLinePeers) {
  QVZ_NEED_PEERS("python3", "node", "perl");
  Cases cases(kSeed);
  const std::vector<std::string> data = cases.Data(kScriptCases);
  const auto python = interop::RunScriptBatched("python3", interop::kPythonPeer, "b64encode", data);
  const auto node = interop::RunScriptBatched("node", interop::kNodePeer, "encode", data);
  const auto perl = interop::RunScriptBatched("perl", interop::kPerlPeer, "encode_oneline", data);
  ASSERT_EQ(python.size(), data.size());
  ASSERT_EQ(node.size(), data.size());
  ASSERT_EQ(perl.size(), data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    const std::string ours = Encode(data[i]);
    EXPECT_EQ(ours, python[i].bytes) << "python, case " << i << ": " << Show(data[i]);
    EXPECT_EQ(ours, node[i].bytes) << "node, case " << i << ": " << Show(data[i]);
    EXPECT_EQ(ours, perl[i].bytes) << "perl, case " << i << ": " << Show(data[i]);
  }
}

TEST(InteropScaleBase64, EncodeMatchesWrappingPeers) {
  QVZ_NEED_PEERS("python3", "perl");
  Cases cases(kSeed + 1);
  const std::vector<std::string> data = cases.Data(kScriptCases);
  const auto python =
      interop::RunScriptBatched("python3", interop::kPythonPeer, "encodebytes", data);
  const auto perl = interop::RunScriptBatched("perl", interop::kPerlPeer, "encode", data);
  ASSERT_EQ(python.size(), data.size());
  ASSERT_EQ(perl.size(), data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i].empty()) continue;  // every peer and our encoder give nothing
    const std::string want = WithPeerFinalLF(data[i], Encode(data[i], 76, "\n"));
    EXPECT_EQ(python[i].bytes, want) << "python, case " << i << ": " << Show(data[i]);
    EXPECT_EQ(perl[i].bytes, want) << "perl, case " << i << ": " << Show(data[i]);
  }
}

TEST(InteropScaleBase64, EncodeMatchesCoreutils) {
  QVZ_NEED_PEERS("base64", "basenc");
  Cases cases(kSeed + 2);
  const std::vector<std::string> data = cases.Data(kToolCases);
  const auto oneLine = interop::RunPerCase("base64 -w 0 < \"$IN\" > \"$OUT\"", data);
  const auto wrapped = interop::RunPerCase("basenc --base64 < \"$IN\" > \"$OUT\"", data);
  for (size_t i = 0; i < data.size(); ++i) {
    ASSERT_TRUE(oneLine[i].ok && wrapped[i].ok) << oneLine[i].error << wrapped[i].error;
    EXPECT_EQ(Encode(data[i]), oneLine[i].bytes) << "case " << i << ": " << Show(data[i]);
    if (data[i].empty()) continue;
    EXPECT_EQ(WithPeerFinalLF(data[i], Encode(data[i], 76, "\n")), wrapped[i].bytes)
        << "case " << i << ": " << Show(data[i]);
  }
}

TEST(InteropScaleBase64, PeersDecodeOurWrappedText) {
  QVZ_NEED_PEERS("python3", "node", "perl");
  Cases cases(kSeed + 3);
  const std::vector<std::string> data = cases.Data(kScriptCases);
  std::vector<std::string> texts;
  for (const std::string &d : data) texts.push_back(Encode(d, 76, "\r\n"));
  const auto python =
      interop::RunScriptBatched("python3", interop::kPythonPeer, "b64decode", texts);
  const auto node = interop::RunScriptBatched("node", interop::kNodePeer, "decode", texts);
  const auto perl = interop::RunScriptBatched("perl", interop::kPerlPeer, "decode", texts);
  ASSERT_EQ(python.size(), data.size());
  ASSERT_EQ(node.size(), data.size());
  ASSERT_EQ(perl.size(), data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_TRUE(python[i].ok && python[i].bytes == data[i])
        << "python, case " << i << " " << python[i].error << ": " << Show(data[i]);
    EXPECT_EQ(node[i].bytes, data[i]) << "node, case " << i << ": " << Show(data[i]);
    EXPECT_EQ(perl[i].bytes, data[i]) << "perl, case " << i << ": " << Show(data[i]);
  }
}

TEST(InteropScaleBase64, CoreutilsDecodesOurText) {
  QVZ_NEED_PEERS("base64");
  Cases cases(kSeed + 4);
  const std::vector<std::string> data = cases.Data(kToolCases);
  std::vector<std::string> lf, crlf;
  for (const std::string &d : data) {
    lf.push_back(Encode(d, 76, "\n"));
    crlf.push_back(Encode(d, 64, "\r\n"));
  }
  const auto plain = interop::RunPerCase("base64 -d < \"$IN\" > \"$OUT\"", lf);
  // Expected difference: coreutils takes CR for invalid input unless told to ignore garbage.
  const auto ignoring = interop::RunPerCase("base64 -d -i < \"$IN\" > \"$OUT\"", crlf);
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_TRUE(plain[i].ok && plain[i].bytes == data[i])
        << "LF, case " << i << " " << plain[i].error << ": " << Show(data[i]);
    EXPECT_TRUE(ignoring[i].ok && ignoring[i].bytes == data[i])
        << "CR LF, case " << i << " " << ignoring[i].error << ": " << Show(data[i]);
  }
}

TEST(InteropScaleBase64, WeDecodePeerText) {
  QVZ_NEED_PEERS("python3", "perl", "base64");
  Cases cases(kSeed + 5);
  const std::vector<std::string> data = cases.Data(kScriptCases);
  const auto python =
      interop::RunScriptBatched("python3", interop::kPythonPeer, "encodebytes", data);
  const auto perl = interop::RunScriptBatched("perl", interop::kPerlPeer, "encode", data);
  ASSERT_EQ(python.size(), data.size());
  ASSERT_EQ(perl.size(), data.size());
  const std::vector<std::string> few(data.begin(), data.begin() + kToolCases);
  const auto coreutils = interop::RunPerCase("base64 -w 60 < \"$IN\" > \"$OUT\"", few);
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(Decode(python[i].bytes), data[i]) << "python, case " << i << ": " << Show(data[i]);
    EXPECT_EQ(Decode(perl[i].bytes), data[i]) << "perl, case " << i << ": " << Show(data[i]);
    if (i < few.size()) {
      EXPECT_EQ(Decode(coreutils[i].bytes), data[i]) << "coreutils, case " << i;
    }
  }
}

// Node's decoder is the closest oracle for arbitrary text: it skips junk, takes missing
// padding and drops a lone last character, as ours does. Perl's agrees with Node here. The
// one named difference is the "=" rule (see UpToFirstEquals); "-" and "_", which Node takes
// as data, are kept out of this text and covered by the URL-safe tests.
TEST(InteropScaleBase64, NoisyTextMatchesNodeAndPerl) {
  QVZ_NEED_PEERS("node", "perl");
  Cases cases(kSeed + 6);
  std::vector<std::string> texts;
  for (size_t i = 0; i < kScriptCases; ++i) texts.push_back(cases.NoisyText(false));
  const auto node = interop::RunScriptBatched("node", interop::kNodePeer, "decode", texts);
  const auto perl = interop::RunScriptBatched("perl", interop::kPerlPeer, "decode", texts);
  ASSERT_EQ(node.size(), texts.size());
  ASSERT_EQ(perl.size(), texts.size());
  size_t sameWithoutCut = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string cut = Decode(UpToFirstEquals(texts[i]));
    EXPECT_EQ(cut, node[i].bytes) << "node, case " << i << ": " << Show(texts[i]);
    EXPECT_EQ(cut, perl[i].bytes) << "perl, case " << i << ": " << Show(texts[i]);
    sameWithoutCut += Decode(texts[i]) == node[i].bytes;
  }
  // The texts must exercise both sides of the "=" rule.
  EXPECT_GT(sameWithoutCut, texts.size() / 10);
  EXPECT_LT(sameWithoutCut, texts.size());
}

}  // namespace
