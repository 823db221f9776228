// The simulated host's hold accounting: every way a plug-in can get a hold wrong fails the call
// with the handle's history, and a balanced call passes. The "plug-in" here is in-process code
// that breaks one rule each.
#include <gtest/gtest.h>

#include "simhost_fakes.h"

namespace {

using simhost::Host;
using simhost::Value;
using simhost_fakes::BreachOf;
using simhost_fakes::Build;
using simhost_fakes::Bytes;
using simhost_fakes::Code;
using simhost_fakes::ExpectAllIn;
using simhost_fakes::Lock;
using simhost_fakes::NoPlugin;
using simhost_fakes::RegisterFakes;
using simhost_fakes::Unlock;

REALstring Balanced(REALstring s) {
  Lock(s);
  REALstring out = Build(Bytes(s));
  Unlock(s);
  return out;
}
REALstring LeakArgumentHold(REALstring s) {
  Lock(s);
  return nullptr;
}
REALstring OverUnlock(REALstring s) {
  Unlock(s);
  return nullptr;
}
REALstring ReturnArgument(REALstring s) { return s; }
REALstring ReturnTwoHolds(REALstring) {
  REALstring out = Build("x");
  Lock(out);
  return out;
}
REALstring LeakBuilt(REALstring) {
  Build("x");
  return nullptr;
}
REALstring UseAfterDeath(REALstring) {
  REALstring t = Build("x");
  Unlock(t);
  Bytes(t);
  return nullptr;
}
REALstring ReturnDead(REALstring) {
  REALstring t = Build("x");
  Unlock(t);
  return t;
}

class SimhostHolds : public testing::Test {
 protected:
  SimhostHolds() : host_(NoPlugin()) {
    RegisterFakes(host_, {
                             {"Balanced(s as string) as string", Code(Balanced)},
                             {"LeakArgumentHold(s as string) as string", Code(LeakArgumentHold)},
                             {"OverUnlock(s as string) as string", Code(OverUnlock)},
                             {"ReturnArgument(s as string) as string", Code(ReturnArgument)},
                             {"ReturnTwoHolds(s as string) as string", Code(ReturnTwoHolds)},
                             {"LeakBuilt(s as string) as string", Code(LeakBuilt)},
                             {"UseAfterDeath(s as string) as string", Code(UseAfterDeath)},
                             {"ReturnDead(s as string) as string", Code(ReturnDead)},
                         });
  }
  Host host_;
};

TEST_F(SimhostHolds, BalancedCallPassesAndReturnsItsString) {
  auto out = host_.Call("Balanced", {Value::Str("abc")});
  EXPECT_EQ(out.result.bytes, "abc");
  EXPECT_EQ(out.result.encoding, static_cast<uint32_t>(kREALEncodingNone));
}

// Each message names the rule and shows the offending handle's history step by step.
TEST_F(SimhostHolds, EachBrokenRuleFailsTheCallWithTheHistory) {
  struct Case {
    const char *function;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"LeakArgumentHold",
       {"an argument's holds of the plug-in went from 0 to 1 over the call", "made by the host",
        "create by host argument -> host 1, plug-in 0",
        "lock by REALLockString -> host 1, plug-in 1"}},
      {"OverUnlock",
       {"unlocked with no hold of the plug-in left",
        "UNLOCK WITHOUT HOLD by REALUnlockString -> host 1, plug-in 0"}},
      {"ReturnArgument", {"returned with 0 holds of the plug-in (exactly one passes to the host)"}},
      {"ReturnTwoHolds",
       {"returned with 2 holds of the plug-in", "made during the call and left with 1 holds",
        "made by the plug-in", "create by REALBuildString -> host 0, plug-in 1",
        "lock by REALLockString -> host 0, plug-in 2",
        "pass to host by returned -> host 1, plug-in 1"}},
      {"LeakBuilt",
       {"made during the call and left with 1 holds of the plug-in",
        "create by REALBuildString -> host 0, plug-in 1"}},
      {"UseAfterDeath",
       {"used by StringGetCString after its last hold went",
        "dead; history:", "death by last hold gone -> host 0, plug-in 0",
        "USE AFTER DEATH by StringGetCString -> host 0, plug-in 0"}},
      {"ReturnDead", {"returned after its last hold went", "unlock by REALUnlockString"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    const std::string message = BreachOf([&] { host_.Call(c.function, {Value::Str("abc")}); });
    ASSERT_FALSE(message.empty()) << "no breach";
    ExpectAllIn(message, c.expected);
  }
  // A breach is reported by the call that caused it, not carried into the next one.
  EXPECT_EQ(BreachOf([&] { host_.Call("Balanced", {Value::Str("abc")}); }), "");
}

// A hand-made call watches the strings made before it began, as well as those made during it.
TEST_F(SimhostHolds, HandMadeCallsCheckArgumentsMadeBeforeTheCall) {
  REALstring before = host_.NewString("early", kREALEncodingUTF8);
  host_.BeginCall();
  Lock(before);
  const std::string message = BreachOf([&] { host_.EndCall(); });
  ExpectAllIn(message, {"an argument's holds of the plug-in went from 0 to 1",
                        "create by host NewString -> host 1, plug-in 0"});
  Unlock(before);

  host_.BeginCall();
  REALstring during = host_.NewString("late", kREALEncodingUTF8);
  Lock(during);
  Lock(before);
  Unlock(before);
  Unlock(during);
  EXPECT_NO_THROW(host_.EndCall());
  host_.ReleaseString(during);
  host_.ReleaseString(before);
}

TEST_F(SimhostHolds, HandMadeCallChecksTheReturnedString) {
  host_.BeginCall();
  REALstring two = Build("x");
  Lock(two);
  ExpectAllIn(BreachOf([&] { host_.EndCall(two); }), {"returned with 2 holds"});

  host_.BeginCall();
  REALstring one = Build("ok");
  EXPECT_EQ(host_.Read(one).bytes, "ok");
  EXPECT_NO_THROW(host_.EndCall(one));
}

// A handle that was never given out, or one given out by nobody, is a breach of its own.
TEST_F(SimhostHolds, ForeignHandlesAreReported) {
  char notAHandle[16] = {};
  host_.BeginCall();
  Lock(reinterpret_cast<REALstring>(notAHandle));
  ExpectAllIn(BreachOf([&] { host_.EndCall(); }),
              {"REALLockString got", "which is no string handle of this host"});
}

}  // namespace
