// URL-safe Base64 against real peers at scale: Node's base64url (no padding, like ours),
// Python's urlsafe_b64encode/urlsafe_b64decode and coreutils basenc, which pad. Every
// expected difference is named where it is allowed for.
#include "tests/interop_scale_support.h"

using interop::Cases;
using interop::Plugin;
using interop::Show;
using simhost::Value;

namespace {

constexpr uint64_t kSeed = 0x0B64ull << 20;
constexpr size_t kScriptCases = 3000;
constexpr size_t kToolCases = 400;

std::string Encode(const std::string &data) {
  return Plugin("EncodeBase64URLQVZ", {Value::Bytes(data)});
}

std::string Decode(const std::string &text) {
  return Plugin("DecodeBase64URLQVZ", {Value::Bytes(text)});
}

// Expected difference: Python and basenc pad to a multiple of 4; our encoder drops the "=".
std::string WithoutPadding(std::string text) {
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// Expected difference: Python's and basenc's decoders insist on the padding that our
// encoder drops, so the test puts it back before handing our text over.
std::string WithPadding(std::string text) {
  if (text.size() % 4) text.append(4 - text.size() % 4, '=');
  return text;
}

TEST(InteropScaleURL, EncodeMatchesPeers) {
  QVZ_NEED_PEERS("node", "python3", "basenc");
  Cases cases(kSeed);
  const std::vector<std::string> data = cases.Data(kScriptCases);
  const auto node = interop::RunScriptBatched("node", interop::kNodePeer, "encodeurl", data);
  const auto python =
      interop::RunScriptBatched("python3", interop::kPythonPeer, "urlsafe_b64encode", data);
  ASSERT_EQ(node.size(), data.size());
  ASSERT_EQ(python.size(), data.size());
  const std::vector<std::string> few(data.begin(), data.begin() + kToolCases);
  const auto basenc = interop::RunPerCase("basenc --base64url -w 0 < \"$IN\" > \"$OUT\"", few);
  for (size_t i = 0; i < data.size(); ++i) {
    const std::string ours = Encode(data[i]);
    EXPECT_EQ(ours, node[i].bytes) << "node, case " << i << ": " << Show(data[i]);
    EXPECT_EQ(ours, WithoutPadding(python[i].bytes)) << "python, case " << i;
    if (i < few.size()) {
      EXPECT_EQ(ours, WithoutPadding(basenc[i].bytes)) << "basenc, case " << i;
    }
  }
}

TEST(InteropScaleURL, PeersDecodeOurText) {
  QVZ_NEED_PEERS("node", "python3", "basenc");
  Cases cases(kSeed + 1);
  const std::vector<std::string> data = cases.Data(kScriptCases);
  std::vector<std::string> texts, padded;
  for (const std::string &d : data) {
    texts.push_back(Encode(d));
    padded.push_back(WithPadding(texts.back()));
  }
  const auto node = interop::RunScriptBatched("node", interop::kNodePeer, "decode", texts);
  const auto python =
      interop::RunScriptBatched("python3", interop::kPythonPeer, "urlsafe_b64decode", padded);
  ASSERT_EQ(node.size(), data.size());
  ASSERT_EQ(python.size(), data.size());
  const std::vector<std::string> few(padded.begin(), padded.begin() + kToolCases);
  const auto basenc = interop::RunPerCase("basenc --base64url -d < \"$IN\" > \"$OUT\"", few);
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(node[i].bytes, data[i]) << "node, case " << i << ": " << Show(data[i]);
    EXPECT_TRUE(python[i].ok && python[i].bytes == data[i]) << "python, case " << i;
    if (i < few.size()) {
      EXPECT_TRUE(basenc[i].ok && basenc[i].bytes == data[i])
          << "basenc, case " << i << " " << basenc[i].error;
    }
  }
}

TEST(InteropScaleURL, WeDecodePeerText) {
  QVZ_NEED_PEERS("node", "python3");
  Cases cases(kSeed + 2);
  const std::vector<std::string> data = cases.Data(kScriptCases);
  const auto node = interop::RunScriptBatched("node", interop::kNodePeer, "encodeurl", data);
  const auto python =
      interop::RunScriptBatched("python3", interop::kPythonPeer, "urlsafe_b64encode", data);
  const auto standard = interop::RunScriptBatched("node", interop::kNodePeer, "encode", data);
  ASSERT_EQ(node.size(), data.size());
  ASSERT_EQ(python.size(), data.size());
  ASSERT_EQ(standard.size(), data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(Decode(node[i].bytes), data[i]) << "node, case " << i << ": " << Show(data[i]);
    EXPECT_EQ(Decode(python[i].bytes), data[i]) << "python padded, case " << i;
    // The URL-safe decoder takes the standard alphabet too.
    EXPECT_EQ(Decode(standard[i].bytes), data[i]) << "node standard, case " << i;
  }
}

// Node takes both alphabets, like our URL-safe decoder, so noisy text with "-" and "_" can be
// compared directly. The one named difference: Node stops at the first "=" wherever it
// stands, ours skips "=" in the first and second place of a group. The padding our decoder
// appends itself changes nothing.
TEST(InteropScaleURL, NoisyTextMatchesNode) {
  QVZ_NEED_PEERS("node");
  Cases cases(kSeed + 3);
  std::vector<std::string> texts;
  for (size_t i = 0; i < kScriptCases; ++i) texts.push_back(cases.NoisyText(true));
  const auto node = interop::RunScriptBatched("node", interop::kNodePeer, "decode", texts);
  ASSERT_EQ(node.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string cut = texts[i].substr(0, texts[i].find('='));
    EXPECT_EQ(Decode(cut), node[i].bytes) << "case " << i << ": " << Show(texts[i]);
  }
}

}  // namespace
