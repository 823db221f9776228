// Loading the plug-in on each kind of host: the interface version it announces, the class it
// registers, and the route its global methods take (one module, or one by one).
#include <gtest/gtest.h>

#include "load_support.h"

namespace {

using load_support::CountOf;
using load_support::ExpectBase64Class;
using load_support::ExpectGlobalMethods;
using load_support::ExpectGlobalsModule;
using load_support::ExpectNoDefectLines;
using load_support::kGlobalDeclarations;
using load_support::LogWithoutTickLine;
using load_support::MakeConfig;

// One host version and the outcome it must lead to. The interface version is checked both as
// announced and in the registered records; `module` is true when the globals arrive as one module,
// false when they arrive one by one.
struct Route {
  std::optional<double> hostVersion;  // nullopt: the host lacks "REALGetRBVersion"
  int32_t interfaceVersion;
  bool module;
  const char *startLine;
};

// The rows sit on the edges where the outcome changes. The interface version steps up at 2012.0,
// 2013.0, 2013.03 and 2013.04, with 2011.99 just below the first step. The module route holds from
// 2013.0 to 2999.99; at 3000.0 the version stays 13 but the globals go one by one again. A host
// that gives no version is treated as version 0.
const Route kRoutes[] = {
    {2011.99, 9, false, "Loading Base64 in Xojo 2011.990000 and plugin SDK version 9..."},
    {2012.0, 10, false, "Loading Base64 in Xojo 2012.000000 and plugin SDK version 10..."},
    {2013.0, 11, true, "Loading Base64 in Xojo 2013.000000 and plugin SDK version 11..."},
    {2013.03, 12, true, "Loading Base64 in Xojo 2013.030000 and plugin SDK version 12..."},
    {2013.04, 13, true, "Loading Base64 in Xojo 2013.040000 and plugin SDK version 13..."},
    {2020.02, 13, true, "Loading Base64 in Xojo 2020.020000 and plugin SDK version 13..."},
    {2999.99, 13, true, "Loading Base64 in Xojo 2999.990000 and plugin SDK version 13..."},
    {3000.0, 13, false, "Loading Base64 in Xojo 3000.000000 and plugin SDK version 13..."},
    {std::nullopt, 9, false, "Loading Base64 in Xojo 0.000000 and plugin SDK version 9..."},
};

std::string Label(const Route &route) {
  return route.hostVersion ? std::to_string(*route.hostVersion) : "no host version";
}

TEST(LoadRoutes, EachHostVersionGetsItsInterfaceVersionAndRoute) {
  for (const Route &route : kRoutes) {
    SCOPED_TRACE(Label(route));
    simhost::Host host(MakeConfig({.hostVersion = route.hostVersion}));

    EXPECT_EQ(host.AnnouncedVersion(), route.interfaceVersion);
    // An assertion, not an expectation, so that a missing class ends the test before element 0 is
    // read.
    ASSERT_EQ(host.Classes().size(), 1u);
    ExpectBase64Class(host.Classes()[0], route.interfaceVersion);

    // The class comes first on both routes; the globals follow it.
    std::vector<std::string> order = {"class Base64QVZ"};
    if (route.module) {
      order.push_back("module Base64GlobalsQVZ");
      ASSERT_EQ(host.Modules().size(), 1u);
      ExpectGlobalsModule(host.Modules()[0], route.interfaceVersion);
      EXPECT_TRUE(host.Methods().empty());
      // The route not taken must not even be looked up, which shows that the choice is made before
      // any registration is tried.
      EXPECT_EQ(CountOf(host.Lookups(), "PluginRegisterMethod"), 0);
    } else {
      // One by one, the methods must arrive in the order of the declaration list.
      for (const auto &declaration : kGlobalDeclarations) order.push_back("method " + declaration);
      EXPECT_TRUE(host.Modules().empty());
      ExpectGlobalMethods(host.Methods(), 4);
      EXPECT_EQ(CountOf(host.Lookups(), "PluginRegisterModule"), 0);
    }
    EXPECT_EQ(host.RegistrationOrder(), order);

    EXPECT_EQ(LogWithoutTickLine(host), std::vector<std::string>{route.startLine});
    ExpectNoDefectLines(host);
  }
}

// The host version and the interface version are each asked for or announced exactly once.
TEST(LoadRoutes, HostVersionAskedOnceAndInterfaceVersionAnnouncedOnce) {
  simhost::Host host;
  EXPECT_EQ(CountOf(host.Lookups(), "REALGetRBVersion"), 1);
  EXPECT_EQ(CountOf(host.Lookups(), "RegisterPluginVersion"), 1);
  ASSERT_FALSE(host.Lookups().empty());
  // The host version has to be the first lookup, because the interface version announced
  // afterwards is chosen from it.
  EXPECT_EQ(host.Lookups()[0], "REALGetRBVersion");
}

// Only the log line depends on the runtime answer: the class is registered all the same, on every
// route in the table.
TEST(LoadRoutes, BuiltApplicationWritesNoStartOfLoadLine) {
  for (const Route &route : kRoutes) {
    SCOPED_TRACE(Label(route));
    simhost::Host host(MakeConfig({.hostVersion = route.hostVersion, .inRuntime = true}));
    EXPECT_EQ(LogWithoutTickLine(host), std::vector<std::string>{});
    EXPECT_EQ(host.Classes().size(), 1u);
  }
}

// Each registered record calls the function its declaration names, on both routes.
TEST(LoadRoutes, RegisteredFunctionsMatchTheirDeclarations) {
  using simhost::Value;
  // 2020.02 takes the module route and 2012.0 the one-by-one route, so both sets of records are
  // called.
  for (double version : {2020.02, 2012.0}) {
    SCOPED_TRACE(version);
    simhost::Host host(MakeConfig({.hostVersion = version}));
    // The bytes FB FF split into the six-bit values 62, 63 and 60. The first two are exactly where
    // the alphabets differ, "+/" against "-_", and 60 is "8" in both. The URL form also drops the
    // "=" padding.
    EXPECT_EQ(host.Call("EncodeBase64QVZ", {Value::Bytes("\xfb\xff")}).result.bytes, "+/8=");
    EXPECT_EQ(host.Call("EncodeBase64URLQVZ", {Value::Bytes("\xfb\xff")}).result.bytes, "-_8");
    EXPECT_EQ(host.Call("DecodeBase64QVZ", {Value::Str("+/8=")}).result.bytes, "\xfb\xff");
    EXPECT_EQ(host.Call("DecodeBase64URLQVZ", {Value::Str("-_8")}).result.bytes, "\xfb\xff");

    const auto encoded = host.Call("uuEncodeQVZ", {Value::Bytes("abc"), Value::Str("a.txt")});
    ASSERT_EQ(encoded.result.kind, Value::Kind::String);
    // Only the start of the header is compared; the encoded data is checked by decoding it back
    // below.
    EXPECT_EQ(encoded.result.bytes.rfind("begin 755 a.txt", 0), 0u) << encoded.result.bytes;
    const auto decoded =
        host.Call("uuDecodeQVZ", {Value::Str(encoded.result.bytes), Value::Str(""), Value::Int(0)});
    EXPECT_EQ(decoded.result.bytes, "abc");

    // The class record is exercised through an object, as its methods are reached by another path
    // than the globals; a null object ends the test before a method is called on it.
    REALobject coder = host.NewObject("Base64QVZ");
    ASSERT_NE(coder, nullptr);
    const auto method = host.CallMethod(coder, "EncodeBase64",
                                        {Value::Bytes("\xfb\xff"), Value::Int(0), Value::Str("")});
    EXPECT_EQ(method.result.bytes, "+/8=");
    EXPECT_EQ(host.CallMethod(coder, "DecodeBase64", {Value::Str("+/8=")}).result.bytes,
              "\xfb\xff");
  }
}

}  // namespace
