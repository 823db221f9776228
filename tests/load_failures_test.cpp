// Loading on a host that lacks things: a null resolver, and each entry point of the load
// hidden in turn. Whatever is missing is skipped without a message and the load goes on.
#include <gtest/gtest.h>

#include "load_support.h"

namespace {

using load_support::CountOf;
using load_support::ExpectBase64Class;
using load_support::ExpectGlobalMethods;
using load_support::ExpectGlobalsModule;
using load_support::ExpectNoDefectLines;
using load_support::LogWithoutTickLine;
using load_support::MakeConfig;

// Without a resolver no name can be asked for, so even the host version stays unknown. The raw log
// must be empty here, tick line included, whereas the other tests strip that line first.
TEST(LoadFailures, NullResolverDoesNothing) {
  simhost::Host host(MakeConfig({.nullResolver = true}));
  EXPECT_TRUE(host.Lookups().empty());
  EXPECT_EQ(host.AnnouncedVersion(), std::nullopt);
  EXPECT_TRUE(host.RegistrationOrder().empty());
  EXPECT_TRUE(host.Classes().empty());
  EXPECT_TRUE(host.Modules().empty());
  EXPECT_TRUE(host.Methods().empty());
  EXPECT_TRUE(host.LoadLog().empty());
}

TEST(LoadFailures, EachMissingEntryPointIsSkippedQuietly) {
  const std::string startLine = "Loading Base64 in Xojo 2020.020000 and plugin SDK version 13...";
  // One entry point to hide, the host to hide it on, and what must still happen: the registrations
  // left, in order, and the log once the tick line is removed.
  struct Case {
    const char *hidden;
    double hostVersion;
    bool inRuntime;
    std::vector<std::string> order;
    std::vector<std::string> log;
  };
  const std::vector<std::string> moduleOrder = {"class Base64QVZ", "module Base64GlobalsQVZ"};
  // The last case uses 2012.0 because only the one-by-one route looks up "PluginRegisterMethod";
  // at 2020.02 the globals go in as a module, and hiding that name would change nothing.
  const Case cases[] = {
      {"RegisterPluginVersion", 2020.02, false, moduleOrder, {startLine}},
      // Without "REALinRuntime" the plug-in takes the host for the development environment.
      {"REALinRuntime", 2020.02, true, moduleOrder, {startLine}},
      {"PluginRegisterClass", 2020.02, false, {"module Base64GlobalsQVZ"}, {startLine}},
      {"PluginRegisterModule", 2020.02, false, {"class Base64QVZ"}, {startLine}},
      {"PluginRegisterMethod",
       2012.0,
       false,
       {"class Base64QVZ"},
       {"Loading Base64 in Xojo 2012.000000 and plugin SDK version 10..."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hidden);
    simhost::Host host(
        MakeConfig({.hostVersion = c.hostVersion, .inRuntime = c.inRuntime, .hidden = {c.hidden}}));
    EXPECT_EQ(host.RegistrationOrder(), c.order);
    EXPECT_EQ(LogWithoutTickLine(host), c.log);
    ExpectNoDefectLines(host);
  }
}

TEST(LoadFailures, UnannouncedVersionStillWrittenIntoTheRecords) {
  // 2013.03 maps to interface version 12, not the highest, 13, so a record that simply carried the
  // newest version would fail here.
  simhost::Host host(MakeConfig({.hostVersion = 2013.03, .hidden = {"RegisterPluginVersion"}}));
  EXPECT_EQ(host.AnnouncedVersion(), std::nullopt);
  ASSERT_EQ(host.Classes().size(), 1u);
  ExpectBase64Class(host.Classes()[0], 12);
  ASSERT_EQ(host.Modules().size(), 1u);
  ExpectGlobalsModule(host.Modules()[0], 12);
}

// A failed lookup is not remembered, so each of the six records asks again.
TEST(LoadFailures, MissingMethodRegistrationIsAskedForEachRecord) {
  simhost::Host host(MakeConfig({.hostVersion = 2012.0, .hidden = {"PluginRegisterMethod"}}));
  // The class still registers, since it does not depend on this entry point; a remembered failure
  // would give a count of 1.
  EXPECT_EQ(CountOf(host.Lookups(), "PluginRegisterMethod"), 6);
  EXPECT_TRUE(host.Methods().empty());
  ExpectBase64Class(host.Classes()[0], 10);
}

// The route follows from the host version, not from which lookups succeed, so a failed module
// lookup leaves the globals unregistered and "PluginRegisterMethod" is never asked for.
TEST(LoadFailures, MissingModuleRegistrationDoesNotFallBackToMethods) {
  simhost::Host host(MakeConfig({.hidden = {"PluginRegisterModule"}}));
  EXPECT_TRUE(host.Modules().empty());
  EXPECT_TRUE(host.Methods().empty());
  EXPECT_EQ(CountOf(host.Lookups(), "PluginRegisterMethod"), 0);
}

TEST(LoadFailures, MissingClassRegistrationLeavesTheGlobalsRegistered) {
  // One version for each route: 2020.02 registers the globals as a module, 2012.0 one by one.
  for (double version : {2020.02, 2012.0}) {
    SCOPED_TRACE(version);
    simhost::Host host(MakeConfig({.hostVersion = version, .hidden = {"PluginRegisterClass"}}));
    EXPECT_TRUE(host.Classes().empty());
    if (version == 2020.02) {
      ASSERT_EQ(host.Modules().size(), 1u);
      ExpectGlobalsModule(host.Modules()[0], 13);
    } else {
      ExpectGlobalMethods(host.Methods(), 4);
    }
  }
}

TEST(LoadFailures, EveryLoadEntryPointMissingAtOnce) {
  // A host version of nullopt takes "REALGetRBVersion" away too, so the version reads as 0 and the
  // interface version falls to 9. The start line appears despite inRuntime, because that answer
  // cannot be reached either.
  simhost::Host host(
      MakeConfig({.hostVersion = std::nullopt,
                  .inRuntime = true,
                  .hidden = {"RegisterPluginVersion", "REALinRuntime", "PluginRegisterClass",
                             "PluginRegisterModule", "PluginRegisterMethod"}}));
  EXPECT_TRUE(host.RegistrationOrder().empty());
  EXPECT_EQ(
      LogWithoutTickLine(host),
      std::vector<std::string>{"Loading Base64 in Xojo 0.000000 and plugin SDK version 9..."});
  ExpectNoDefectLines(host);
}

}  // namespace

#ifndef _WIN32
// A second host at once needs a private copy of the module; where none can be made, the
// message says where and why.
TEST(LoadFailures, CopyThatCannotBeMadeNamesThePathAndTheReason) {
  // This host must stay alive to the end of the test, and be made before TMPDIR changes: it is
  // what forces the second one to need a copy.
  simhost::Host first(MakeConfig({}));
  const char *saved = getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string kept = saved != nullptr ? saved : "";
  setenv("TMPDIR", "/nonexistent-qvz-folder", 1);
  std::string message;
  // If nothing is thrown, the message stays empty and both expectations below fail.
  try {
    simhost::Host second(MakeConfig({}));
  } catch (const std::runtime_error &error) {
    message = error.what();
  }
  // Put back before the checks, telling an unset variable from an empty one, so that later tests
  // in this process see the environment they started with.
  if (saved != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test;
  // whatever follows the last dash is left open.
  EXPECT_EQ(message.rfind("cannot make a private copy of the plug-in at "
                          "/nonexistent-qvz-folder/Base64QVZ-",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find(": No such file or directory"), std::string::npos) << message;
}
#endif
