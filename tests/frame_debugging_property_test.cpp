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

}  // namespace
