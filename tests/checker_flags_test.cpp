// The flag rule, and the plug-in's own tables passing every check without a line and without
// a changed flag on every route.
#include <gtest/gtest.h>
#include <string.h>

#include "entry/checker.h"
#include "entry/tables.h"
#include "process_state/globals.h"
#include "tests/stderr_capture.h"

namespace {

// Pins how a flags word is rewritten for a host version, first on single words, then on arrays,
// then on copies of the plug-in's own tables. FixFlagsWord takes the version as an argument, while
// FixFlags reads it from the global rbversion_rbversion, which the array tests therefore set and
// the fixture restores. These versions are shared by the sweeps. They include 0.0 and values close
// together, such as 2013.03 and 2013.04, so that a moved version limit is more likely to show.
const double kHostVersions[] = {0.0,     2000.0,  2010.0, 2010.029, 2011.99, 2012.0, 2013.0,
                                2013.03, 2013.04, 2015.0, 2019.0,   2020.02, 2999.0, 3000.0};

TEST(FlagRule, Examples) {
  struct Case {
    uint32_t flags;
    double host;
    uint32_t expected;
  };
  // Below 2020.02, 0x318 loses 0x300 and 0x8, gains 0x4 and keeps 0x10, giving 0x14. With 0x400
  // also set, 0x708 stays whole. 0x40000 is removed in each row that has it, but becomes 0x4 on
  // 2010.029 and 0 on 2010.0.
  const Case cases[] = {
      {0x308, 2019.0, 0x4},     {0x30C, 2019.0, 0x4},    {0x318, 2015.0, 0x14},
      {0x708, 2019.0, 0x708},   {0x308, 2020.02, 0x308}, {0x40000, 2020.02, 0x4},
      {0x40000, 2010.029, 0x4}, {0x40000, 2010.0, 0x0},  {0x40308, 2000.0, 0x4},
      {0x40001, 0.0, 0x1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FixFlagsWord(c.flags, c.host), c.expected)
        << std::hex << "flags 0x" << c.flags << " host " << c.host;
  }
  // These are the words the plug-in's tables are expected to hold in the last test, so no host
  // version may change them.
  for (uint32_t flags : {0x4u, 0x6u, 0x14u, 0x26u}) {
    for (double host : kHostVersions) EXPECT_EQ(FixFlagsWord(flags, host), flags) << host;
  }
}

// Every combination of the bits the rule looks at, on every kind of host.
TEST(FlagRule, AppliedTwiceGivesTheSameWord) {
  const uint32_t bits[] = {0x1, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x40000};
  const size_t n = sizeof bits / sizeof bits[0];
  // Subset is a mask over positions in bits, not a flags word: subset 5 picks entries 0 and 2,
  // giving 0x1 | 0x8 = 0x9. Eleven bits make 2048 words, each tried on 14 versions.
  for (uint32_t subset = 0; subset < (1u << n); ++subset) {
    uint32_t flags = 0;
    for (size_t b = 0; b < n; ++b) {
      if (subset & (1u << b)) flags |= bits[b];
    }
    for (double host : kHostVersions) {
      const uint32_t once = FixFlagsWord(flags, host);
      // An assertion that ends the test at the first bad pair, since one broken rule could
      // otherwise print thousands of failures.
      ASSERT_EQ(FixFlagsWord(once, host), once) << std::hex << flags << " " << host;
    }
  }
}

// Saves and restores the host version around each test, because the tests overwrite a process-wide
// global that other code reads.
class FlagRuleOnArrays : public testing::Test {
 protected:
  void SetUp() override { saved_ = rbversion_rbversion; }
  void TearDown() override { rbversion_rbversion = saved_; }
  double saved_ = 0;
};

TEST_F(FlagRuleOnArrays, RewritesEachRecordForTheHostVersion) {
  rbversion_rbversion = 2019.0;
  REALmethodDefinition methods[3] = {};
  methods[0].flags = 0x308;
  methods[1].flags = 0x40000;
  methods[2].flags = 0x14;
  FixFlags(methods, 3);
  EXPECT_EQ(methods[0].flags, 0x4u);
  EXPECT_EQ(methods[1].flags, 0x4u);
  EXPECT_EQ(methods[2].flags, 0x14u);

  // The same 0x40000 that became 0x4 under 2019.0 is now just dropped: 0x40001 ends as 0x1.
  rbversion_rbversion = 0.0;
  REALproperty properties[2] = {};
  properties[0].flags = 0x40001;
  properties[1].flags = 0x318;
  FixFlags(properties, 2);
  EXPECT_EQ(properties[0].flags, 0x1u);
  EXPECT_EQ(properties[1].flags, 0x14u);
}

TEST_F(FlagRuleOnArrays, NullArraysAndCountsOfZeroOrLessChangeNothing) {
  rbversion_rbversion = 2019.0;
  REALmethodDefinition methods[1] = {};
  methods[0].flags = 0x308;
  REALproperty properties[1] = {};
  properties[0].flags = 0x308;
  FixFlags(methods, 0);
  FixFlags(methods, -1);
  FixFlags(properties, 0);
  FixFlags(properties, -5);
  // The cast names the record type, which a bare nullptr can't do. The count of 4 makes any read
  // through the null array show up.
  FixFlags(static_cast<REALmethodDefinition *>(nullptr), 4);
  FixFlags(static_cast<REALproperty *>(nullptr), 4);
  EXPECT_EQ(methods[0].flags, 0x308u);
  EXPECT_EQ(properties[0].flags, 0x308u);
}

// Runs the load's checks and flag rules over copies of the plug-in's tables, so that the
// tables themselves stay as the host would receive them.
TEST_F(FlagRuleOnArrays, PluginTablesPassSilentlyAndKeepTheirFlags) {
  for (double host : kHostVersions) {
    rbversion_rbversion = host;
    REALclassDefinition cls = Base64CallbackClass;
    REALproperty properties[1];
    REALmethodDefinition classMethods[2];
    REALmethodDefinition globals[kGlobalMethodCount];
    REALproperty shared[1];
    // The sizes come from the local arrays, while the member counts come from the copied class
    // record. When a table gains a member, its array here must grow too, or the checks would walk
    // past its end.
    memcpy(properties, Base64Properties, sizeof properties);
    memcpy(classMethods, Base64ClassMethods, sizeof classMethods);
    memcpy(globals, globalMethodsQVZpre45, sizeof globals);
    memcpy(shared, DebuggingSharedProperties, sizeof shared);
    cls.properties = properties;
    cls.methods = classMethods;
    REALmoduleDefinition mod = {};
    mod.version = kCurrentREALControlVersion;
    mod.name = "Base64GlobalsQVZ";
    REALmethodDefinition copies[kGlobalMethodCount];
    memcpy(copies, globals, sizeof copies);
    // The module route carries 0x10 on its methods: 0x4 becomes 0x14. The copies are taken before
    // the loop below rewrites globals.
    for (auto &copy : copies) copy.flags |= 0x10;
    mod.methods = copies;
    mod.methodCount = kGlobalMethodCount;
    mod.properties = shared;
    mod.propertyCount = 1;

    StderrCapture capture;
    CheckClassRecord(&cls);
    cls.flags = FixFlagsWord(cls.flags, host);
    FixFlags(cls.methods, cls.methodCount);
    FixFlags(cls.properties, cls.propertyCount);
    for (auto &method : globals) {
      CheckGlobalMethod(&method);
      method.flags = FixFlagsWord(method.flags, host);
    }
    CheckModuleRecord(&mod);
    // Runs before FixFlags and must find nothing to add, since 0x14 and 0x26 already hold a scope
    // bit. Without one, 0x4 would turn into 0x44.
    ApplyMemberScopeDefault(&mod);
    FixFlags(mod.methods, mod.methodCount);
    FixFlags(mod.properties, mod.propertyCount);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{}) << host;

    EXPECT_EQ(cls.flags, 4u);
    EXPECT_EQ(properties[0].flags, 6u);
    for (const auto &method : classMethods) EXPECT_EQ(method.flags, 4u);
    for (const auto &method : globals) EXPECT_EQ(method.flags, 4u);
    for (const auto &method : copies) EXPECT_EQ(method.flags, 0x14u);
    EXPECT_EQ(shared[0].flags, 0x26u);
  }
}

}  // namespace
