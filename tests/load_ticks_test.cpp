// The end-of-load line: written when registration took two ticks (sixtieths of a second) or
// more, and never on hosts from 3000.0 on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "load_support.h"

namespace {

using load_support::IsTickLine;
using load_support::MakeConfig;

std::vector<std::string> TickLines(const simhost::Host &host) {
  std::vector<std::string> lines;
  for (const auto &line : host.LoadLog()) {
    if (IsTickLine(line)) lines.push_back(line);
  }
  return lines;
}

TEST(LoadTicks, SlowLoadReportsItsTicks) {
  struct Case {
    double hostVersion;
    bool inRuntime;
  };
  // 60 ms are 3.6 ticks, so the truncated counts differ by at least 3.
  for (const Case c : {Case{2020.02, false}, Case{2012.0, false}, Case{2020.02, true}}) {
    SCOPED_TRACE(c.hostVersion);
    simhost::Host host(MakeConfig(
        {.hostVersion = c.hostVersion, .inRuntime = c.inRuntime, .registerClassDelayMs = 60}));
    const auto lines = TickLines(host);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], host.LoadLog().back()) << "the end-of-load line comes last";
    const int ticks = atoi(lines[0].c_str() + strlen("Loading Base64 took "));
    EXPECT_GE(ticks, 3) << lines[0];
  }
}

TEST(LoadTicks, NoEndOfLoadLineFrom3000On) {
  simhost::Host host(MakeConfig({.hostVersion = 3000.0, .registerClassDelayMs = 60}));
  EXPECT_EQ(TickLines(host), std::vector<std::string>{});
  EXPECT_EQ(host.LoadLog().size(), 1u);
}

}  // namespace
