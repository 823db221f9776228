// In-process tests of the host bridge against the simulated host's entry points.
//
// The bridge keeps every entry point it finds in a function-local static for the life of the
// process. The simulated host's resolver yields the same functions every time, so sharing
// those statics between tests is harmless; a test that needs an entry point to be missing,
// or replaced, runs in a freshly started copy of the test binary (RunInFreshProcess), where
// no static has been filled yet.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "process_state/globals.h"
#include "process_state/log.h"
#include "simhost/simhost.h"

namespace bridge_test {

// A simulated host for in-process code: no plug-in copy is loaded.
inline simhost::Config InProcessConfig(bool terminateStringData = true) {
  simhost::Config config;
  config.loadPlugin = false;
  config.terminateStringData = terminateStringData;
  return config;
}

// Plug-in globals as a host of this version leaves them after loading.
inline void ResetPluginGlobals(double hostVersion = 2020.02) {
  gResolver = simhost::Host::Resolver();
  rbversion_rbversion = hostVersion;
  DebuggingEnabled = false;
}

// One hand-made call into in-process plug-in code; the test ends it with Finish().
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : host_(InProcessConfig()) {}

  void SetUp() override {
    ResetPluginGlobals();
    host_.ClearEntryCalls();
    host_.BeginCall();
  }
  void TearDown() override {
    gResolver = nullptr;
    rbversion_rbversion = 0.0;
    DebuggingEnabled = false;
  }

  // Ends the call: checks the holds and yields the log lines written during it.
  std::vector<std::string> Finish(REALstring returned = nullptr) { return host_.EndCall(returned); }

  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const simhost::EntryCall &call : host_.EntryCalls()) names.push_back(call.name);
    return names;
  }
  int CountCalls(const std::string &name) const {
    const std::vector<std::string> names = CallNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
  }
  // The first call of `name`, or a record with name "" when there was none.
  simhost::EntryCall FirstCall(const std::string &name) const {
    for (const simhost::EntryCall &call : host_.EntryCalls())
      if (call.name == name) return call;
    return {};
  }

  simhost::Host host_;
};

// The resolver of a fresh process: the simulated host's, minus `hidden`, with `replace`
// asked first (it yields nil for the names it leaves to the host).
struct ResolverOverride {
  std::set<std::string> hidden = {};
  void *(*replace)(const char *name) = nullptr;
};

inline ResolverOverride &CurrentOverride() {
  static ResolverOverride current;
  return current;
}

inline void *OverridingResolver(const char *name) {
  const ResolverOverride &o = CurrentOverride();
  if (o.hidden.count(name)) return nullptr;
  if (o.replace)
    if (void *replaced = o.replace(name)) return replaced;
  return simhost::Host::Resolver()(name);
}

// Runs `body` in a freshly started copy of this test binary, with the plug-in's globals set
// up and the resolver overridden. Failures inside are printed and fail the test here.
template <class Body>
void RunInFreshProcess(ResolverOverride override, Body body) {
  const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::testing::TestPartResultArray failures;
        {
          ::testing::ScopedFakeTestPartResultReporter reporter(
              ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
              &failures);
          CurrentOverride() = override;
          ResetPluginGlobals();
          gResolver = OverridingResolver;
          body();
        }
        for (int i = 0; i < failures.size(); ++i) {
          const ::testing::TestPartResult &failure = failures.GetTestPartResult(i);
          fprintf(stderr, "%s:%d: %s\n", failure.file_name() ? failure.file_name() : "?",
                  failure.line_number(), failure.message());
        }
        exit(failures.size() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, savedStyle);
}

}  // namespace bridge_test
