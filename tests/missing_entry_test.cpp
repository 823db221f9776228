// Every public function of the plug-in on a host that lacks one of the entry points the
// function uses: a fresh host per case, with that one name hidden from the resolver. No case
// may crash or break a hold rule, and each gives what a script sees on such a host: mostly
// the empty string, events that do not fire without "GetEventInstance", no yield without
// "REALYieldToRB".
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "simhost/simhost.h"

using simhost::Value;

namespace {

const std::string kUU = "begin 644 x.txt\n#86)C\n`\nend\n";
const std::string kAccentedName = "\xC3\xA9t\xC3\xA9.txt";  // "été.txt" in UTF-8

// What one probe call showed a script.
struct Outcome {
  std::string result = "";                         // the empty string for nil
  std::optional<std::string> name = std::nullopt;  // uuDecodeQVZ's name variable after the call
  int64_t mode = 0;                                // uuDecodeQVZ's mode variable after the call
  std::string events = "";                         // "S", "W", "F" and "C" (cancelled) in order
  int yields = 0;
  bool raised = false;
};

using Probe = Outcome (*)(simhost::Host &);

Outcome FromResult(const simhost::CallResult &r) {
  Outcome o;
  o.result = r.result.IsNil() ? "" : r.result.bytes;
  o.raised = r.exception.has_value();
  return o;
}

Outcome Encode(simhost::Host &h) {
  return FromResult(
      h.Call("EncodeBase64QVZ", {Value::Str("abcabc"), Value::Int(4), Value::Str("\r\n")}));
}
Outcome Decode(simhost::Host &h) {
  return FromResult(h.Call("DecodeBase64QVZ", {Value::Str("YWJj\r\nYWJj")}));
}
Outcome EncodeURL(simhost::Host &h) {
  return FromResult(h.Call("EncodeBase64URLQVZ", {Value::Bytes("\xFB\xFF\xBF"
                                                               "a")}));
}
Outcome DecodeURL(simhost::Host &h) {
  return FromResult(h.Call("DecodeBase64URLQVZ", {Value::Str("-_-_YQ")}));
}
Outcome UUEncode(simhost::Host &h) {
  return FromResult(
      h.Call("uuEncodeQVZ", {Value::Str("abc"), Value::Str("x.txt"), Value::Int(0644)}));
}
Outcome UUEncodeAccented(simhost::Host &h) {
  return FromResult(
      h.Call("uuEncodeQVZ", {Value::Str("abc"), Value::Str(kAccentedName), Value::Int(0644)}));
}
Outcome UUDecode(simhost::Host &h) {
  simhost::CallResult r =
      h.Call("uuDecodeQVZ", {Value::Str(kUU), Value::Str("old"), Value::Int(-7)});
  Outcome o = FromResult(r);
  if (!r.byref.at(0).IsNil()) o.name = r.byref.at(0).bytes;
  o.mode = r.byref.at(1).integer;
  return o;
}

// A class method on "abc" / "YWJj" with every handler installed and Yield on.
Outcome Method(simhost::Host &h, bool decode) {
  Outcome o;
  REALobject obj = h.NewObject("Base64QVZ");
  h.OnStart(obj, [&] { o.events += 'S'; });
  h.OnWorking(obj, [&](double) {
    o.events += 'W';
    return false;
  });
  h.OnFinished(obj, [&](bool cancelled) { o.events += cancelled ? 'C' : 'F'; });
  h.SetPendingWork([&] { ++o.yields; });
  h.SetBoolean(obj, "Yield", true);
  simhost::CallResult r = decode ? h.CallMethod(obj, "DecodeBase64", {Value::Str("YWJj")})
                                 : h.CallMethod(obj, "EncodeBase64",
                                                {Value::Str("abc"), Value::Int(0), Value::Str("")});
  o.result = r.result.IsNil() ? "" : r.result.bytes;
  o.raised = r.exception.has_value();
  return o;
}
Outcome ClassEncode(simhost::Host &h) { return Method(h, false); }
Outcome ClassDecode(simhost::Host &h) { return Method(h, true); }

// The hidden shared property: its getter and setter use no entry point, so it works on any
// host that registered it. The result shows what was read back.
Outcome Debugging(simhost::Host &h) {
  h.SetSharedBoolean("Base64GlobalsQVZ", "Debugging", true);
  Outcome o;
  o.result = h.GetSharedBoolean("Base64GlobalsQVZ", "Debugging") ? "on" : "off";
  h.SetSharedBoolean("Base64GlobalsQVZ", "Debugging", false);
  return o;
}

struct MissingCase {
  const char *function;
  Probe probe;
  const char *hidden;
  Outcome expected;
};

// Results with every entry point present, for reference in the table.
const std::string kEncoded = "YWJj\r\nYWJj\r\n";
const std::string kDecoded = "abcabc";
const std::string kUrlEncoded = "-_-_YQ";
const std::string kUrlDecoded =
    "\xFB\xFF\xBF"
    "a";
const std::string kUUNoName = "begin 644 \n#86)C\n`\nend\n";
const std::string kUUAccented = "begin 644 " + kAccentedName + "\n#86)C\n`\nend\n";

// Entry points every string argument goes through: the length ("LenB" through
// "REALLoadGlobalMethod") and the bytes ("StringGetCString"); without either a view shows no
// bytes. Results are built with "REALBuildString"; without it every result is nil.
const MissingCase kCases[] = {
    // EncodeBase64QVZ
    {"EncodeBase64QVZ", Encode, "REALLoadGlobalMethod", {}},
    {"EncodeBase64QVZ", Encode, "StringGetCString", {}},
    {"EncodeBase64QVZ", Encode, "REALBuildString", {}},
    {"EncodeBase64QVZ", Encode, "REALSetStringEncoding", {.result = kEncoded}},
    {"EncodeBase64QVZ", Encode, "REALLockString", {.result = kEncoded}},
    {"EncodeBase64QVZ", Encode, "REALUnlockString", {.result = kEncoded}},
    // DecodeBase64QVZ
    {"DecodeBase64QVZ", Decode, "REALLoadGlobalMethod", {}},
    {"DecodeBase64QVZ", Decode, "StringGetCString", {}},
    {"DecodeBase64QVZ", Decode, "REALBuildString", {}},
    {"DecodeBase64QVZ", Decode, "REALSetStringEncoding", {.result = kDecoded}},
    {"DecodeBase64QVZ", Decode, "REALLockString", {.result = kDecoded}},
    {"DecodeBase64QVZ", Decode, "REALUnlockString", {.result = kDecoded}},
    // EncodeBase64URLQVZ
    {"EncodeBase64URLQVZ", EncodeURL, "REALLoadGlobalMethod", {}},
    {"EncodeBase64URLQVZ", EncodeURL, "StringGetCString", {}},
    {"EncodeBase64URLQVZ", EncodeURL, "REALBuildString", {}},
    {"EncodeBase64URLQVZ", EncodeURL, "REALSetStringEncoding", {.result = kUrlEncoded}},
    {"EncodeBase64URLQVZ", EncodeURL, "REALLockString", {.result = kUrlEncoded}},
    {"EncodeBase64URLQVZ", EncodeURL, "REALUnlockString", {.result = kUrlEncoded}},
    // DecodeBase64URLQVZ: an input without bytes is no allocation failure, so nothing is raised.
    {"DecodeBase64URLQVZ", DecodeURL, "REALLoadGlobalMethod", {}},
    {"DecodeBase64URLQVZ", DecodeURL, "StringGetCString", {}},
    {"DecodeBase64URLQVZ", DecodeURL, "REALBuildString", {}},
    {"DecodeBase64URLQVZ", DecodeURL, "REALSetStringEncoding", {.result = kUrlDecoded}},
    {"DecodeBase64URLQVZ", DecodeURL, "REALLockString", {.result = kUrlDecoded}},
    {"DecodeBase64URLQVZ", DecodeURL, "REALUnlockString", {.result = kUrlDecoded}},
    // uuEncodeQVZ: without a length or bytes both the data and the 7-bit name are empty.
    {"uuEncodeQVZ", UUEncode, "REALLoadGlobalMethod", {.result = "begin 644 \n`\nend\n"}},
    {"uuEncodeQVZ", UUEncode, "StringGetCString", {.result = "begin 644 \n`\nend\n"}},
    {"uuEncodeQVZ", UUEncode, "REALBuildString", {}},
    {"uuEncodeQVZ",
     UUEncode,
     "REALSetStringEncoding",
     {.result = "begin 644 x.txt\n#86)C\n`\nend\n"}},
    {"uuEncodeQVZ", UUEncode, "REALLockString", {.result = "begin 644 x.txt\n#86)C\n`\nend\n"}},
    {"uuEncodeQVZ", UUEncode, "REALUnlockString", {.result = "begin 644 x.txt\n#86)C\n`\nend\n"}},
    {"uuEncodeQVZ",
     UUEncode,
     "REALGetStringEncoding",
     {.result = "begin 644 x.txt\n#86)C\n`\nend\n"}},
    // A name that is not 7-bit needs the host's UTF-8 text of it.
    {"uuEncodeQVZ accented", UUEncodeAccented, "PluginGetStringData", {.result = kUUNoName}},
    {"uuEncodeQVZ accented", UUEncodeAccented, "PluginDisposeStringData", {.result = kUUAccented}},
    {"uuEncodeQVZ accented", UUEncodeAccented, "REALGetStringEncoding", {.result = kUUAccented}},
    // uuDecodeQVZ: no bytes is text without a begin line (mode 0, name kept); without
    // "REALBuildString" the name cannot be built either, and the variable receives nil.
    {"uuDecodeQVZ", UUDecode, "REALLoadGlobalMethod", {.name = "old", .mode = 0}},
    {"uuDecodeQVZ", UUDecode, "StringGetCString", {.name = "old", .mode = 0}},
    {"uuDecodeQVZ", UUDecode, "REALBuildString", {.mode = 0644}},
    {"uuDecodeQVZ",
     UUDecode,
     "REALSetStringEncoding",
     {.result = "abc", .name = "x.txt", .mode = 0644}},
    {"uuDecodeQVZ", UUDecode, "REALLockString", {.result = "abc", .name = "x.txt", .mode = 0644}},
    {"uuDecodeQVZ", UUDecode, "REALUnlockString", {.result = "abc", .name = "x.txt", .mode = 0644}},
    // The class methods: events need "GetEventInstance", yielding needs "REALYieldToRB".
    {"Base64QVZ.EncodeBase64", ClassEncode, "GetEventInstance", {.result = "YWJj", .yields = 1}},
    {"Base64QVZ.EncodeBase64", ClassEncode, "REALYieldToRB", {.result = "YWJj", .events = "SWF"}},
    {"Base64QVZ.EncodeBase64", ClassEncode, "REALLoadGlobalMethod", {.events = "SF"}},
    {"Base64QVZ.EncodeBase64", ClassEncode, "StringGetCString", {.events = "SF"}},
    {"Base64QVZ.EncodeBase64", ClassEncode, "REALBuildString", {.events = "SWF", .yields = 1}},
    {"Base64QVZ.EncodeBase64",
     ClassEncode,
     "REALLockString",
     {.result = "YWJj", .events = "SWF", .yields = 1}},
    {"Base64QVZ.EncodeBase64",
     ClassEncode,
     "REALUnlockString",
     {.result = "YWJj", .events = "SWF", .yields = 1}},
    {"Base64QVZ.DecodeBase64", ClassDecode, "GetEventInstance", {.result = "abc", .yields = 1}},
    {"Base64QVZ.DecodeBase64", ClassDecode, "REALYieldToRB", {.result = "abc", .events = "SWF"}},
    {"Base64QVZ.DecodeBase64", ClassDecode, "REALLoadGlobalMethod", {.events = "SF"}},
    {"Base64QVZ.DecodeBase64", ClassDecode, "StringGetCString", {.events = "SF"}},
    {"Base64QVZ.DecodeBase64", ClassDecode, "REALBuildString", {.events = "SWF", .yields = 1}},
    {"Base64QVZ.DecodeBase64",
     ClassDecode,
     "REALLockString",
     {.result = "abc", .events = "SWF", .yields = 1}},
    {"Base64QVZ.DecodeBase64",
     ClassDecode,
     "REALUnlockString",
     {.result = "abc", .events = "SWF", .yields = 1}},
    // Debugging uses no entry point; the string entry points play no part in it.
    {"Debugging", Debugging, "REALBuildString", {.result = "on"}},
    {"Debugging", Debugging, "REALSetStringEncoding", {.result = "on"}},
};

// gtest would otherwise print the raw bytes of a case, its padding included.
void PrintTo(const MissingCase &c, std::ostream *os) {
  *os << c.function << " without " << c.hidden;
}

class MissingEntry : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingEntry, HostAllows) {
  const MissingCase &c = GetParam();
  simhost::Config config;
  config.hiddenEntryPoints = {c.hidden};
  simhost::Host host(config);
  Outcome got;
  ASSERT_NO_THROW(got = c.probe(host)) << c.function << " without " << c.hidden;
  const Outcome &want = c.expected;
  EXPECT_EQ(got.result, want.result);
  EXPECT_EQ(got.events, want.events);
  EXPECT_EQ(got.yields, want.yields);
  EXPECT_FALSE(got.raised);
  if (c.probe == UUDecode) {
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.mode, want.mode);
  }
}

std::string CaseName(const ::testing::TestParamInfo<MissingCase> &info) {
  std::string name = std::string(info.param.function) + "_" + info.param.hidden;
  for (char &ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, MissingEntry, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
