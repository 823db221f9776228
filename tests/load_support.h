// What a load of the plug-in must show the host: the class record, the globals module and the
// six global methods as registered, and the load-time log lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "simhost/simhost.h"

namespace load_support {

// The host settings the load tests vary; every field has a default, so that tests can name
// only the ones they set.
struct Setup {
  // Tests fill this struct with designated initializers, which C++ accepts only in declaration
  // order, so moving a field can stop them from compiling. An empty optional is a different
  // setting from 0.0, and MakeConfig passes it on as it is.
  std::optional<double> hostVersion = 2020.02;
  bool inRuntime = false;
  std::set<std::string> hidden = {};
  bool nullResolver = false;
  // Milliseconds, while the log line counts sixtieths of a second: a delay of 60 is 3.6 ticks, and
  // 34 is the smallest whole value above two ticks.
  int registerClassDelayMs = 0;
};

// A new field in Setup has no effect on the host until it is copied here. Settings of
// simhost::Config that are not assigned here keep their own defaults.
inline simhost::Config MakeConfig(const Setup &setup) {
  simhost::Config config;
  config.hostVersion = setup.hostVersion;
  config.inRuntime = setup.inRuntime;
  config.hiddenEntryPoints = setup.hidden;
  config.nullResolver = setup.nullResolver;
  config.registerClassDelayMs = setup.registerClassDelayMs;
  return config;
}

// ExpectGlobalMethods compares these by index and character for character, so the order and even
// the mixed "integer" and "Integer" count. Neighbouring literals without a comma between them join
// into one entry, which is how the eight literals make six declarations.
inline const std::vector<std::string> kGlobalDeclarations = {
    "uuEncodeQVZ(data as string, name as string, mode as integer = &o755) as string",
    "uuDecodeQVZ(data as string, byref name as string, byref mode as Integer) as string",
    "EncodeBase64QVZ(s as string, breakposition as integer = 0, breakstring as string = \"\") as "
    "string",
    "DecodeBase64QVZ(s as string) as string",
    "EncodeBase64URLQVZ(s as string, breakposition as integer = 0, breakstring as string = \"\") "
    "as string",
    "DecodeBase64URLQVZ(s as string) as string",
};

inline bool IsTickLine(const std::string &line) {
  // Static, so the pattern is compiled on the first call only. The optional minus sign lets a
  // negative count still be recognised as the tick line.
  static const std::regex tickLine("Loading Base64 took -?[0-9]+ ticks\\.");
  // regex_match must cover the whole line: "Loading Base64 took 3 ticks." matches, but the same
  // text with anything before or after it does not.
  return std::regex_match(line, tickLine);
}

// The load log without the end-of-load line, which a slow machine may write on any load.
inline std::vector<std::string> LogWithoutTickLine(const simhost::Host &host) {
  std::vector<std::string> lines;
  for (const auto &line : host.LoadLog()) {
    if (!IsTickLine(line)) lines.push_back(line);
  }
  return lines;
}

inline int CountOf(const std::vector<std::string> &names, const std::string &name) {
  // Only whole, equal names count, so a name registered twice gives 2 and an absent one 0. The
  // cast lets callers compare the result with plain int values.
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

inline void ExpectNoDefectLines(const simhost::Host &host) {
  for (const auto &line : host.LoadLog()) {
    // With a start position of 0, rfind can match only at the very beginning: it gives 0 for a
    // line that starts with "Error:" and npos when the word comes later.
    EXPECT_NE(line.rfind("Error:", 0), 0u) << line;
    EXPECT_NE(line.rfind("Warning:", 0), 0u) << line;
    EXPECT_EQ(line.find("QVZ Debug:"), std::string::npos) << line;
  }
}

inline void ExpectNoAttributes(const std::vector<simhost::RegisteredAttribute> &attributes) {
  EXPECT_TRUE(attributes.empty());
}

// A failed ASSERT leaves only this function, so the caller's test carries on after it.
inline void ExpectBase64Class(const simhost::RegisteredClass &c, uint32_t version) {
  EXPECT_EQ(c.version, version);
  EXPECT_EQ(c.name, "Base64QVZ");
  EXPECT_EQ(c.superName, std::nullopt);
  EXPECT_EQ(c.dataSize, 48);
  EXPECT_EQ(c.forSystemUse, 0);
  EXPECT_EQ(c.flags, 4u);

  // This has to be an ASSERT, since the next line indexes the vector and must not run when it is
  // empty.
  ASSERT_EQ(c.properties.size(), 1u);
  const auto &yield = c.properties[0];
  EXPECT_EQ(yield.group, std::nullopt);
  EXPECT_EQ(yield.name, "Yield");
  EXPECT_EQ(yield.type, "Boolean");
  EXPECT_EQ(yield.flags, 6u);
  EXPECT_EQ(yield.getter, REALstandardAccessor);
  EXPECT_EQ(yield.setter, REALstandardAccessor);
  // For the standard accessor this is the offset of the field in the instance data, here 24 within
  // the 48 bytes checked above. A change to the data layout can therefore move both numbers.
  EXPECT_EQ(yield.param, 24);
  EXPECT_EQ(yield.editor, nullptr);
  EXPECT_EQ(yield.enumCount, 0);
  ExpectNoAttributes(yield.attributes);

  // Unlike the global versions, these declarations carry no default values.
  const std::vector<std::string> declarations = {
      "EncodeBase64(s as string, breakposition as integer, breakstring as string) as string",
      "DecodeBase64(s as string) as string"};
  ASSERT_EQ(c.methods.size(), declarations.size());
  for (size_t i = 0; i < declarations.size(); ++i) {
    EXPECT_EQ(c.methods[i].declaration, declarations[i]);
    EXPECT_EQ(c.methods[i].flags, 4u);
    EXPECT_NE(c.methods[i].function, nullptr);
    EXPECT_EQ(c.methods[i].secondFunction, nullptr);
    ExpectNoAttributes(c.methods[i].attributes);
  }

  const std::vector<std::string> events = {"Start", "Working(percent as double) as boolean",
                                           "Finished(wascanceled as boolean)"};
  ASSERT_EQ(c.events.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(c.events[i].declaration, events[i]);
    EXPECT_EQ(c.events[i].receivedWord, 0u) << events[i];
    ExpectNoAttributes(c.events[i].attributes);
  }
  // The fields the registered copy leaves out, read from the plug-in's own record.
  ASSERT_NE(c.record, nullptr);
  EXPECT_EQ(c.record->constructor, nullptr);
  EXPECT_EQ(c.record->destructor, nullptr);
  EXPECT_EQ(c.record->eventInstances, nullptr);
  EXPECT_EQ(c.record->interfaces, nullptr);
  EXPECT_EQ(c.record->attributes, nullptr);
  EXPECT_EQ(c.record->constants, nullptr);
  EXPECT_EQ(c.record->sharedProperties, nullptr);
  EXPECT_EQ(c.record->sharedMethods, nullptr);
  EXPECT_EQ(c.record->delegates, nullptr);
  EXPECT_EQ(c.record->enums, nullptr);

  EXPECT_TRUE(c.sharedProperties.empty());
  EXPECT_TRUE(c.sharedMethods.empty());
  // The counts are checked as well as the pointers, because a null table with a count of 1 would
  // pass the pointer checks.
  EXPECT_EQ(c.constantCount, 0);
  EXPECT_EQ(c.eventInstanceCount, 0);
  EXPECT_EQ(c.attributeCount, 0);
  EXPECT_EQ(c.delegateCount, 0);
  EXPECT_EQ(c.enumCount, 0);
}

inline void ExpectGlobalMethods(const std::vector<simhost::RegisteredMethod> &methods,
                                uint32_t flags) {
  // A mismatch ends only this helper; ExpectGlobalsModule still goes on to check the property and
  // the record.
  ASSERT_EQ(methods.size(), kGlobalDeclarations.size());
  for (size_t i = 0; i < methods.size(); ++i) {
    EXPECT_EQ(methods[i].declaration, kGlobalDeclarations[i]);
    EXPECT_EQ(methods[i].flags, flags) << kGlobalDeclarations[i];
    EXPECT_NE(methods[i].function, nullptr);
    EXPECT_EQ(methods[i].secondFunction, nullptr);
    ExpectNoAttributes(methods[i].attributes);
  }
}

inline void ExpectGlobalsModule(const simhost::RegisteredModule &m, uint32_t version) {
  EXPECT_EQ(m.version, version);
  EXPECT_EQ(m.name, "Base64GlobalsQVZ");
  ExpectGlobalMethods(m.methods, 0x14);

  ASSERT_EQ(m.properties.size(), 1u);
  const auto &debugging = m.properties[0];
  EXPECT_EQ(debugging.group, std::nullopt);
  EXPECT_EQ(debugging.name, "Debugging");
  EXPECT_EQ(debugging.type, "Boolean");
  EXPECT_EQ(debugging.flags, 0x26u);
  EXPECT_NE(debugging.getter, nullptr);
  // Debugging is a switch for the whole plug-in with no instance data behind it, so it needs a
  // getter and setter of its own, and its param stays 0.
  EXPECT_NE(debugging.getter, REALstandardAccessor);
  EXPECT_NE(debugging.setter, nullptr);
  EXPECT_NE(debugging.setter, REALstandardAccessor);
  EXPECT_EQ(debugging.param, 0);
  EXPECT_EQ(debugging.editor, nullptr);
  EXPECT_EQ(debugging.enumCount, 0);
  ASSERT_EQ(debugging.attributes.size(), 1u);
  EXPECT_EQ(debugging.attributes[0].name, "Hidden");
  EXPECT_EQ(debugging.attributes[0].value, "");

  ASSERT_NE(m.record, nullptr);
  EXPECT_EQ(m.record->constants, nullptr);
  EXPECT_EQ(m.record->structures, nullptr);
  EXPECT_EQ(m.record->enums, nullptr);
  EXPECT_EQ(m.record->attributes, nullptr);
  EXPECT_EQ(m.record->delegates, nullptr);
  // Catches a stray value in the slots that no named field would show.
  for (const void *field : m.record->reserved) EXPECT_EQ(field, nullptr);
  EXPECT_EQ(m.constantCount, 0);
  EXPECT_EQ(m.structureCount, 0);
  EXPECT_EQ(m.enumCount, 0);
  EXPECT_EQ(m.attributeCount, 0);
  EXPECT_EQ(m.delegateCount, 0);
}

}  // namespace load_support
