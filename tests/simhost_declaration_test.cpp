// Declarations as the simulated host reads them, and calls that leave out defaulted arguments
// the way a script does.
#include <gtest/gtest.h>

#include "simhost/declaration.h"
#include "simhost_fakes.h"

namespace {

using simhost::Value;
using simhost::detail::Declaration;
using simhost::detail::DeclaredName;
using simhost::detail::ParamType;
using simhost::detail::ParseDeclaration;

// What one parsed parameter should be. A defaultValue of nullopt means the argument is required,
// while Value::Nil() means it may be left out and is then the nil string.
struct Expected {
  const char *name;
  ParamType type;
  bool byRef;
  std::optional<Value> defaultValue;
};

void ExpectParameters(const Declaration &d, const std::vector<Expected> &expected) {
  // Checked first so that the loop cannot index past the parsed parameters. A failed ASSERT leaves
  // only this helper, not the test that called it.
  ASSERT_EQ(d.parameters.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(d.parameters[i].name, expected[i].name);
    EXPECT_EQ(d.parameters[i].type, expected[i].type);
    EXPECT_EQ(d.parameters[i].byRef, expected[i].byRef);
    // Both must have a default or both lack one; only then may the two be dereferenced below.
    ASSERT_EQ(d.parameters[i].defaultValue.has_value(), expected[i].defaultValue.has_value());
    if (!expected[i].defaultValue) continue;
    const Value &got = *d.parameters[i].defaultValue;
    EXPECT_EQ(got.kind, expected[i].defaultValue->kind);
    EXPECT_EQ(got.integer, expected[i].defaultValue->integer);
    EXPECT_EQ(got.bytes, expected[i].defaultValue->bytes);
  }
}

TEST(SimhostDeclaration, ThePluginsDeclarations) {
  const Declaration uuEncode = ParseDeclaration(
      "uuEncodeQVZ(data as string, name as string, mode as integer = &o755) as string");
  EXPECT_EQ(uuEncode.name, "uuEncodeQVZ");
  EXPECT_EQ(uuEncode.returnType, ParamType::String);
  // The default &o755 is octal: 7 * 64 + 5 * 8 + 5 = 493, which C++ writes as 0755.
  ExpectParameters(uuEncode, {{"data", ParamType::String, false, std::nullopt},
                              {"name", ParamType::String, false, std::nullopt},
                              {"mode", ParamType::Integer, false, Value::Int(0755)}});

  // "Integer" is capitalised here and lower-case in the declaration above, and both must give the
  // same type.
  const Declaration uuDecode = ParseDeclaration(
      "uuDecodeQVZ(data as string, byref name as string, byref mode as Integer) as string");
  ExpectParameters(uuDecode, {{"data", ParamType::String, false, std::nullopt},
                              {"name", ParamType::String, true, std::nullopt},
                              {"mode", ParamType::Integer, true, std::nullopt}});

  // The empty text reaches the function as the nil string.
  const Declaration encode = ParseDeclaration(
      "EncodeBase64QVZ(s as string, breakposition as integer = 0, breakstring as string = \"\") "
      "as string");
  ExpectParameters(encode, {{"s", ParamType::String, false, std::nullopt},
                            {"breakposition", ParamType::Integer, false, Value::Int(0)},
                            {"breakstring", ParamType::String, false, Value::Nil()}});

  const Declaration working = ParseDeclaration("Working(percent as double) as boolean");
  EXPECT_EQ(working.returnType, ParamType::Boolean);
  ExpectParameters(working, {{"percent", ParamType::Double, false, std::nullopt}});

  // A bare name is a complete declaration. Its missing result type is reported as nullopt, as it
  // is for empty parentheses below.
  const Declaration start = ParseDeclaration("Start");
  EXPECT_EQ(start.name, "Start");
  EXPECT_TRUE(start.parameters.empty());
  EXPECT_EQ(start.returnType, std::nullopt);
  EXPECT_EQ(ParseDeclaration("Stop()").returnType, std::nullopt);
  // The spaces before the name and between the name and the parenthesis are not part of it.
  EXPECT_EQ(DeclaredName("  DecodeBase64QVZ (s as string) as string"), "DecodeBase64QVZ");
}

TEST(SimhostDeclaration, DefaultLiterals) {
  struct Case {
    const char *declaration;
    Value value;
  };
  // The smallest integer has a magnitude, 9223372036854775808, one beyond the largest positive
  // value, so it can be read only if the sign is taken into account. The quoted text contains a
  // comma, an equals sign and parentheses, none of which may split the parameter or end the list.
  const Case cases[] = {
      {"F(n as integer = &o755)", Value::Int(493)},
      {"F(n as integer = &hFF)", Value::Int(255)},
      {"F(n as integer = &b101)", Value::Int(5)},
      {"F(n as integer = -12)", Value::Int(-12)},
      {"F(n as integer = 9223372036854775807)", Value::Int(INT64_MAX)},
      {"F(n as integer = -9223372036854775808)", Value::Int(INT64_MIN)},
      {"F(b as boolean = True)", Value::Bool(true)},
      {"F(s as string = \"a, b = (c)\")", Value::Str("a, b = (c)")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.declaration);
    const Declaration d = ParseDeclaration(c.declaration);
    // Fails if the comma inside the quoted default were taken as the start of a second parameter.
    ASSERT_EQ(d.parameters.size(), 1u);
    ASSERT_TRUE(d.parameters[0].defaultValue.has_value());
    const Value &got = *d.parameters[0].defaultValue;
    // All four fields are compared for each literal, so those that do not belong to its kind must
    // match a freshly made Value too.
    EXPECT_EQ(got.kind, c.value.kind);
    EXPECT_EQ(got.integer, c.value.integer);
    EXPECT_EQ(got.boolean, c.value.boolean);
    EXPECT_EQ(got.bytes, c.value.bytes);
  }
}

TEST(SimhostDeclaration, TextTheHostCannotReadIsRefused) {
  // Each text has to be refused with std::invalid_argument rather than read in part. The two
  // numbers beyond 64 bits are each one step past the limits accepted in DefaultLiterals.
  const char *bad[] = {
      "F(s as str)",                             // unknown type
      "F(s string)",                             // no "as"
      "F(s as string",                           // unbalanced
      "F(a as integer = 1, b as integer)",       // a required parameter after a default
      "F(byref a as integer = 1)",               // a by-reference default
      "F(n as integer = &o8)",                   // not an octal digit
      "F(n as integer = 12x)",                   // trailing junk
      "F(n as integer = 9223372036854775808)",   // beyond 64 bits signed
      "F(n as integer = -9223372036854775809)",  // beyond 64 bits signed
      "F(n as integer = &h)",                    // empty number
      "F(s as string = abc)",                    // unquoted text
      "F(b as boolean = 1)",                     // not a boolean
      "F(a as integer, )",                       // empty parameter
      "F(a as integer) string",                  // no "as" before the result type
      "(a as integer)",                          // no name
  };
  for (const char *text : bad) EXPECT_THROW(ParseDeclaration(text), std::invalid_argument) << text;
}

// What a registered function receives when the script leaves out its defaulted arguments.
struct Received {
  // The starting values are the opposite of what the first call should deliver: nil where a
  // pointer is expected, a pointer where nil is expected, and -1 for 0755. If Probe were never
  // called, the checks on them would fail.
  int64_t *mode = nullptr;
  REALstring s = nullptr;
  int64_t n = -1;
  REALstring t = reinterpret_cast<REALstring>(1);
};
// Global because Probe is registered as a plain function and has no other way to hand its
// arguments to the test. Each call overwrites it.
Received gReceived;

int64_t Probe(int64_t *mode, REALstring s, int64_t n, REALstring t) {
  // The pointers are kept only to be compared with nil after the call; nothing reads through them
  // then.
  gReceived = {mode, s, n, t};
  *mode = n + 1;
  return 42;
}

TEST(SimhostDeclaration, OmittedArgumentsTakeTheirDefaults) {
  simhost::Host host(simhost_fakes::NoPlugin());
  simhost_fakes::RegisterFakes(
      host, {{"Probe(byref mode as integer, s as string, n as integer = &o755, t as string = \"\") "
              "as integer",
              simhost_fakes::Code(Probe)}});

  // Gives only the two required arguments, so n and t must come from the declaration.
  auto out = host.Call("Probe", {Value::Int(0), Value::Str("x")});
  EXPECT_EQ(out.result.integer, 42);
  EXPECT_NE(gReceived.mode, nullptr);
  EXPECT_NE(gReceived.s, nullptr);
  EXPECT_EQ(gReceived.n, 0755);
  EXPECT_EQ(gReceived.t, nullptr);
  // Holds an entry for the one by-reference parameter only, not for all four.
  ASSERT_EQ(out.byref.size(), 1u);
  // Probe stored n + 1, so 0755 + 1 = 494 shows both that the default reached the function and
  // that its write came back.
  EXPECT_EQ(out.byref[0].integer, 0755 + 1);

  // Arguments that are given replace the defaults, and a nil passed for a required string counts
  // as given.
  out = host.Call("Probe", {Value::Int(0), Value::Nil(), Value::Int(3), Value::Str("y")});
  EXPECT_EQ(gReceived.s, nullptr);
  EXPECT_EQ(gReceived.n, 3);
  EXPECT_NE(gReceived.t, nullptr);

  // Here s is missing and has no default.
  EXPECT_THROW(host.Call("Probe", {Value::Int(0)}), std::invalid_argument);
  // An integer is not converted for a string parameter; the call is refused.
  EXPECT_THROW(host.Call("Probe", {Value::Int(0), Value::Int(1)}), std::invalid_argument);
  EXPECT_THROW(host.Call("Nothing"), std::invalid_argument);
}

}  // namespace
