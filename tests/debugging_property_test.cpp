// The hidden shared property `Debugging`, read and written through the getter and setter the
// plug-in registered with its globals module.
#include <gtest/gtest.h>

#include "simhost/simhost.h"

namespace {

TEST(DebuggingProperty, StartsFalseAndKeepsWhatWasSet) {
  simhost::Host host;
  EXPECT_FALSE(host.GetSharedBoolean("Base64GlobalsQVZ", "Debugging"));
  host.SetSharedBoolean("Base64GlobalsQVZ", "Debugging", true);
  EXPECT_TRUE(host.GetSharedBoolean("Base64GlobalsQVZ", "Debugging"));
  host.SetSharedBoolean("Base64GlobalsQVZ", "Debugging", false);
  EXPECT_FALSE(host.GetSharedBoolean("Base64GlobalsQVZ", "Debugging"));
}

// The host hands the setter a whole byte; any non-zero byte must read back as exactly 1.
TEST(DebuggingProperty, AnyNonZeroByteReadsBackAsOne) {
  simhost::Host host;
  ASSERT_EQ(host.Modules().size(), 1u);
  ASSERT_EQ(host.Modules()[0].properties.size(), 1u);
  const auto &property = host.Modules()[0].properties[0];
  auto setter = reinterpret_cast<BooleanSetterProc>(property.setter);
  auto getter = reinterpret_cast<BooleanGetterProc>(property.getter);
  for (int8_t value : {int8_t{2}, int8_t{-1}, int8_t{1}}) {
    setter(0);
    EXPECT_EQ(getter(), 0);
    setter(value);
    EXPECT_EQ(getter(), 1) << int{value};
    EXPECT_TRUE(host.GetSharedBoolean("Base64GlobalsQVZ", "Debugging"));
  }
}

// Only hosts that take the globals module see the property; on the others it stays unreachable.
TEST(DebuggingProperty, ReachableExactlyOnTheModuleRoute) {
  for (double version : {2013.0, 2013.03, 2013.04, 2999.99}) {
    SCOPED_TRACE(version);
    simhost::Config config;
    config.hostVersion = version;
    simhost::Host host(config);
    host.SetSharedBoolean("Base64GlobalsQVZ", "Debugging", true);
    EXPECT_TRUE(host.GetSharedBoolean("Base64GlobalsQVZ", "Debugging"));
  }
  for (double version : {2011.99, 2012.0, 3000.0}) {
    SCOPED_TRACE(version);
    simhost::Config config;
    config.hostVersion = version;
    simhost::Host host(config);
    EXPECT_THROW(host.GetSharedBoolean("Base64GlobalsQVZ", "Debugging"), std::invalid_argument);
  }
}

}  // namespace
