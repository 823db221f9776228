// Member arrays given to the checks directly, the global method check of the one-by-one
// route, and the member scope default of module records.
#include <gtest/gtest.h>

#include "checker_fixtures.h"
#include "process_state/log.h"

namespace {

using checker_fixtures::DefectCase;
using checker_fixtures::kCode;
using checker_fixtures::LinesAfter;
using checker_fixtures::ModuleFixture;
using Lines = std::vector<std::string>;

// Runs a check while standard error is captured and returns the lines it wrote, which the tests
// compare exactly. Member arrays and single global methods are passed straight to their checks,
// without a class or module record around them. The scope default is different: it changes flags
// in a module record and may also write lines, so its tests look at both. LinesAfter serves the
// cases that need a fresh module for each defect.
Lines Capture(const std::function<void()> &check) {
  StderrCapture capture;
  check();
  return capture.Lines();
}

// No check reads through a null array, whatever its count says.
TEST(MemberChecks, NullArraysAreReportedOnceOrPassedOver) {
  struct Case {
    const char *what;
    std::function<void()> check;
    Lines expected;
  };
  // A null array of methods or constants is reported once, as element 0, even when the count is 3.
  // A null property array passes without a line here. A null owner is printed as "(null)".
  const Case cases[] = {
      {"methods, count 3", [] { CheckMethods("M", nullptr, 3); }, {"Error: method M.0 is NULL."}},
      {"methods, count 0", [] { CheckMethods("M", nullptr, 0); }, {}},
      {"constants, count 1",
       [] { CheckConstants("M", nullptr, 1); },
       {"Error: Constant M.0 is NULL."}},
      {"constants, count 0", [] { CheckConstants("M", nullptr, 0); }, {}},
      {"properties, count 3", [] { CheckProperties("M", nullptr, 3); }, {}},
      {"null owner",
       [] { CheckMethods(nullptr, nullptr, 1); },
       {"Error: method (null).0 is NULL."}},
  };
  for (const Case &c : cases) EXPECT_EQ(Capture(c.check), c.expected) << c.what;
}

// A global method has no owner, so its lines name it by declaration alone, and the attribute line
// starts with a bare dot: ".Run()". A missing declaration doesn't end the check, so the "neither"
// row gives two lines.
TEST(GlobalMethodCheck, EachDefectWritesItsLine) {
  struct Case {
    const char *defect;
    REALmethodDefinition method;
    Lines expected;
  };
  // One entry with a value but no name. With attributeCount 0 only the count is reported and the
  // entry isn't looked at; with 1 the entry itself is.
  static REALattribute unnamed[1] = {{nullptr, "x"}};
  const Case cases[] = {
      {"valid", {kCode, nullptr, "Run()", 4, 0, nullptr}, {}},
      {"no declaration",
       {kCode, nullptr, nullptr, 4, 0, nullptr},
       {"Error: A method without declaration."}},
      {"no function",
       {nullptr, nullptr, "Run()", 4, 0, nullptr},
       {"Error: The method Run() has no function."}},
      {"neither",
       {nullptr, nullptr, nullptr, 4, 0, nullptr},
       {"Error: A method without declaration.", "Error: The method (null) has no function."}},
      {"attributeCount without attributes",
       {kCode, nullptr, "Run()", 4, 2, nullptr},
       {"Error: The method Run() has the wrong attributeCount value: 2"}},
      {"attributes without attributeCount",
       {kCode, nullptr, "Run()", 4, 0, unnamed},
       {"Error: The method Run() has the wrong attributeCount value: 0"}},
      {"attribute without name",
       {kCode, nullptr, "Run()", 4, 1, unnamed},
       {"Error: .Run() has an attribute without name! Index: 0"}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Capture([&] { CheckGlobalMethod(&c.method); }), c.expected) << c.defect;
  }
}

// A member with no scope bit has 0x40 added and its other bits kept: 0x4 becomes 0x44 and 0x6
// becomes 0x46. The second method keeps 0x84, because 0x80 already counts as a scope.
TEST(MemberScopeDefault, MembersWithoutScopeGet0x40) {
  ModuleFixture f;
  f.methods[0].flags = 0x4;
  f.methods[1].flags = 0x84;
  f.properties[0].flags = 0x6;
  f.enums[0].flags = 0x0;
  EXPECT_EQ(Capture([&] { ApplyMemberScopeDefault(&f.mod); }), Lines{});
  EXPECT_EQ(f.methods[0].flags, 0x44u);
  EXPECT_EQ(f.methods[1].flags, 0x84u);
  EXPECT_EQ(f.properties[0].flags, 0x46u);
  EXPECT_EQ(f.enums[0].flags, 0x40u);
}

TEST(MemberScopeDefault, MembersWithAScopeBitKeepTheirFlags) {
  ModuleFixture f;  // methods 0x14, property 0x26, as the plug-in's own module has them
  f.enums[0].flags = 0x10;
  // Called twice to show that a repeated pass over the same record leaves 0x14, 0x26 and 0x10 as
  // they are.
  ApplyMemberScopeDefault(&f.mod);
  ApplyMemberScopeDefault(&f.mod);
  EXPECT_EQ(f.methods[0].flags, 0x14u);
  EXPECT_EQ(f.methods[1].flags, 0x14u);
  EXPECT_EQ(f.properties[0].flags, 0x26u);
  EXPECT_EQ(f.enums[0].flags, 0x10u);
}

// Each group is tested by itself, in the order methods, properties, enums, and a null array is an
// error only while its count isn't zero. The fixture's counts of 2, 1 and 1 stay in place when
// only the pointers are cleared.
TEST(MemberScopeDefault, NullArraysWithCountsAreReportedPerGroup) {
  const DefectCase<ModuleFixture> cases[] = {
      {"all three",
       [](ModuleFixture &f) {
         f.mod.methods = nullptr;
         f.mod.properties = nullptr;
         f.mod.enums = nullptr;
       },
       {"QVZ Debug: Error: method array is nil while count is not zero!",
        "QVZ Debug: Error: property array is nil while count is not zero!",
        "QVZ Debug: Error: enum array is nil while count is not zero!"}},
      {"properties only",
       [](ModuleFixture &f) {
         f.methods[0].flags = 0x4;
         f.mod.properties = nullptr;
       },
       {"QVZ Debug: Error: property array is nil while count is not zero!"}},
      {"null arrays with count 0",
       [](ModuleFixture &f) {
         f.mod.methods = nullptr;
         f.mod.methodCount = 0;
         f.mod.enums = nullptr;
         f.mod.enumCount = 0;
       },
       {}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(LinesAfter(c, [](ModuleFixture &f) { ApplyMemberScopeDefault(&f.mod); }), c.expected)
        << c.defect;
  }
  // The table above compares lines only, and LinesAfter discards its fixture. This repeats the
  // "properties only" defect on a module that stays in reach, to show that a missing property
  // array doesn't keep the methods from getting their default.
  ModuleFixture f;
  f.methods[0].flags = 0x4;
  f.mod.properties = nullptr;
  // Captured only to keep the expected error line out of the test output; its text was compared
  // above.
  Capture([&] { ApplyMemberScopeDefault(&f.mod); });
  EXPECT_EQ(f.methods[0].flags, 0x44u);
}

}  // namespace
