// Small, valid class and module records for the definition checker's tests. Each test breaks
// one thing in a fresh copy and compares the log lines with the ones the checker must write.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "entry/checker.h"
#include "interface/REALplugin.h"
#include "tests/stderr_capture.h"

namespace checker_fixtures {

inline void Placeholder() {}
inline const REALproc kCode = reinterpret_cast<REALproc>(&Placeholder);
inline int placeholderData = 0;

// Class "Test" with 40 bytes of instance data, two properties read through the standard
// accessor (offsets 24 and 32), two methods, two events and one constant.
struct ClassFixture {
  REALproperty properties[2] = {
      {nullptr, "Yield", "Boolean", 6, REALstandardAccessor, REALstandardAccessor, 24, nullptr, 0,
       nullptr, 0, nullptr},
      {nullptr, "Count", "Int32", 6, REALstandardAccessor, REALstandardAccessor, 32, nullptr, 0,
       nullptr, 0, nullptr},
  };
  REALmethodDefinition methods[2] = {
      {kCode, nullptr, "Run(s as string) as string", 4, 0, nullptr},
      {kCode, nullptr, "Stop()", 4, 0, nullptr},
  };
  REALevent events[2] = {{"Start", 0, 0, nullptr}, {"Done(ok as boolean)", 0, 0, nullptr}};
  REALconstant constants[1] = {{"kLimit = 3", nullptr, 0, 0, nullptr}};
  REALattribute attributes[2] = {{"Hidden", ""}, {"Deprecated", "Use Other"}};
  REALclassDefinition cls = {
      .version = 13,
      .name = "Test",
      .superName = nullptr,
      .dataSize = 40,
      .forSystemUse = 0,
      .constructor = nullptr,
      .destructor = nullptr,
      .properties = properties,
      .propertyCount = 2,
      .methods = methods,
      .methodCount = 2,
      .events = events,
      .eventCount = 2,
      .eventInstances = nullptr,
      .eventInstanceCount = 0,
      .interfaces = nullptr,
      .attributes = nullptr,
      .attributeCount = 0,
      .constants = constants,
      .constantCount = 1,
      .flags = 4,
      .sharedProperties = nullptr,
      .sharedPropertyCount = 0,
      .sharedMethods = nullptr,
      .sharedMethodCount = 0,
      .delegates = nullptr,
      .delegateCount = 0,
      .enums = nullptr,
      .enumCount = 0,
  };

  ClassFixture() = default;
  ClassFixture(const ClassFixture &) = delete;  // the record points into this object
};

// Module "TestGlobals" with two methods, one hidden shared property and one enum.
struct ModuleFixture {
  REALmethodDefinition methods[2] = {
      {kCode, nullptr, "Encode(s as string) as string", 0x14, 0, nullptr},
      {kCode, nullptr, "Decode(s as string) as string", 0x14, 0, nullptr},
  };
  REALattribute hidden[1] = {{"Hidden", ""}};
  REALproperty properties[1] = {
      {nullptr, "Debugging", "Boolean", 0x26, kCode, kCode, 0, nullptr, 0, nullptr, 1, hidden},
  };
  const char *enumFields[2] = {"Off", "On"};
  REALenum enums[1] = {{"Mode", "Integer", 0, 2, enumFields, 0, nullptr}};
  REALmoduleDefinition mod = {
      .version = 13,
      .name = "TestGlobals",
      .methods = methods,
      .methodCount = 2,
      .constants = nullptr,
      .constantCount = 0,
      .properties = properties,
      .propertyCount = 1,
      .structures = nullptr,
      .structureCount = 0,
      .enums = enums,
      .enumCount = 1,
      .attributes = nullptr,
      .attributeCount = 0,
      .delegates = nullptr,
      .delegateCount = 0,
      .reserved = {},
  };

  ModuleFixture() = default;
  ModuleFixture(const ModuleFixture &) = delete;
};

template <typename Fixture>
struct DefectCase {
  const char *defect;
  std::function<void(Fixture &)> apply;
  std::vector<std::string> expected;
};

template <typename Fixture, typename Check>
std::vector<std::string> LinesAfter(const DefectCase<Fixture> &c, Check check) {
  Fixture fixture;
  c.apply(fixture);
  StderrCapture capture;
  check(fixture);
  return capture.Lines();
}

}  // namespace checker_fixtures
