// The class and module record checks: each defect gives its own log line, in the order the
// checks run, and a record with several defects gives all of them.
#include <gtest/gtest.h>

#include "checker_fixtures.h"

namespace {

using checker_fixtures::ClassFixture;
using checker_fixtures::DefectCase;
using checker_fixtures::kCode;
using checker_fixtures::LinesAfter;
using checker_fixtures::ModuleFixture;
using checker_fixtures::placeholderData;
using Lines = std::vector<std::string>;

// Each case breaks a fresh fixture with its own function, runs the record check and compares the
// captured lines exactly, in wording, numbers and order. ClassLines and ModuleLines only choose
// the check, while LinesAfter owns the fixture and the capture, so one defect can't reach the next
// case. An untouched fixture gives no line, which ties the expected lines to the defect. Tables of
// single defects show what triggers a line; the cases with several show in which order the checks
// run and that none of them ends the rest.
Lines ClassLines(const DefectCase<ClassFixture> &c) {
  return LinesAfter(c, [](ClassFixture &f) { CheckClassRecord(&f.cls); });
}

Lines ModuleLines(const DefectCase<ModuleFixture> &c) {
  return LinesAfter(c, [](ModuleFixture &f) { CheckModuleRecord(&f.mod); });
}

// The baseline for the class cases. If the fixture broke a rule by itself, its line would turn up
// in the other cases too, so ClassFixture has to stay valid when a check is added.
TEST(ClassRecordCheck, ValidRecordWritesNothing) {
  EXPECT_EQ(ClassLines({"none", [](ClassFixture &) {}, {}}), Lines{});
}

// Some wide fields are cut to their low 32 bits before they are tested and printed: forSystemUse
// 0x100000007 reads as 7 and enumCount 0x100000001 as 1. For a property offset those bits are
// signed, so 0x100000028 reads as 40 and is too big, while 0xFFFFFFF8 reads as -8 and passes.
TEST(ClassRecordCheck, EachDefectWritesItsLine) {
  // An array and its count disagree when the array is null and the count isn't zero, or when the
  // array is set and the count is zero. Both directions give the same line, which prints the
  // count: a null property array prints 2, a zeroed propertyCount prints 0.
  const DefectCase<ClassFixture> cases[] = {
      {"version 12",
       [](ClassFixture &f) { f.cls.version = 12; },
       {"Error: The class Test has the wrong kCurrentREALControlVersion: 12 vs. 13"}},
      {"no name", [](ClassFixture &f) { f.cls.name = nullptr; }, {"Error: A class without name."}},
      {"forSystemUse, cut to 32 bits",
       [](ClassFixture &f) { f.cls.forSystemUse = 0x100000007; },
       {"Error: The class Test has the wrong forSystemUse value: 7"}},
      {"properties null",
       [](ClassFixture &f) { f.cls.properties = nullptr; },
       {"Error: The class Test has the wrong propertyCount value: 2"}},
      {"propertyCount 0",
       [](ClassFixture &f) { f.cls.propertyCount = 0; },
       {"Error: The class Test has the wrong propertyCount value: 0"}},
      {"methods null, count 3",
       [](ClassFixture &f) {
         // Two checks see this defect. The comparison of array and count prints the count, 3, and
         // the method walk then reports the null array once, as element 0. Null property and event
         // arrays give only the first of these lines.
         f.cls.methods = nullptr;
         f.cls.methodCount = 3;
       },
       {"Error: The class Test has the wrong methodCount value: 3",
        "Error: method Test.0 is NULL."}},
      {"events null",
       [](ClassFixture &f) { f.cls.events = nullptr; },
       {"Error: The class Test has the wrong eventCount value: 2"}},
      {"event instances without count",
       [](ClassFixture &f) { f.cls.eventInstances = &placeholderData; },
       {"Error: The class Test has the wrong eventInstanceCount value: 0"}},
      {"constants null, count 2",
       [](ClassFixture &f) {
         // Constants behave like methods here: one line for the pair, then one for the null array,
         // whatever the count.
         f.cls.constants = nullptr;
         f.cls.constantCount = 2;
       },
       {"Error: The class Test has the wrong constantCount value: 2",
        "Error: Constant Test.0 is NULL."}},
      {"shared properties null",
       [](ClassFixture &f) { f.cls.sharedPropertyCount = 2; },
       {"Error: The class Test has the wrong sharedPropertyCounttionCount value: 2"}},
      {"shared methods without count",
       [](ClassFixture &f) { f.cls.sharedMethods = f.methods; },
       {"Error: The class Test has the wrong sharedMethodCount value: 0"}},
      {"attributes null, count 2",
       [](ClassFixture &f) { f.cls.attributeCount = 2; },
       {"Error: The class Test has the wrong attributeCount value: 2",
        "Error: The class extension Test has wrong attributes: 2"}},
      {"delegates null",
       [](ClassFixture &f) { f.cls.delegateCount = 1; },
       {"Error: The class Test has the wrong delegateCount value: 1"}},
      {"enums null, count cut to 32 bits",
       [](ClassFixture &f) { f.cls.enumCount = 0x100000001; },
       {"Error: The class Test has the wrong enumCount value: 1"}},
      {"subclass of a QVZ class with data",
       [](ClassFixture &f) { f.cls.superName = "BaseQVZ"; },
       {"Warning: The subclass Test of BaseQVZ has data size: 40"}},
      {"subclass of another class", [](ClassFixture &f) { f.cls.superName = "Base"; }, {}},
      {"subclass of a QVZ class without data",
       [](ClassFixture &f) {
         // The warning needs both a superclass name with QVZ and a data size that isn't zero, so
         // the size is cleared here. The properties have to go as well, or their offsets 24 and 32
         // would no longer fit into 0 bytes and would add lines. Their count is cleared with them
         // to keep the pair consistent.
         f.cls.superName = "BaseQVZ";
         f.cls.properties = nullptr;
         f.cls.propertyCount = 0;
         f.cls.dataSize = 0;
       },
       {}},
      {"class attribute without name and value",
       [](ClassFixture &f) {
         // Name and value are tested separately, so one entry can give two lines, the second
         // printing the missing name as "(null)". Class attributes have no owner in front, hence
         // ".Test". The entry at index 0 is left intact and stays silent.
         f.attributes[1] = {nullptr, nullptr};
         f.cls.attributes = f.attributes;
         f.cls.attributeCount = 2;
       },
       {"Error: .Test has an attribute without name! Index: 1",
        "Error: .Test has an attribute without value! Name: (null) Index: 1"}},
      {"method without function",
       [](ClassFixture &f) { f.methods[1].function = nullptr; },
       {"Error: The method Test.Stop() has nil function."}},
      {"method without declaration",
       [](ClassFixture &f) { f.methods[1].declaration = nullptr; },
       {"Error: The method Test.1 has nil declaration."}},
      {"method attributeCount without attributes",
       [](ClassFixture &f) { f.methods[0].attributeCount = 1; },
       {"Error: The method Test.Run(s as string) as string has the wrong attributeCount value: 1"}},
      {"method attribute without value",
       [](ClassFixture &f) {
         // The array and its count are set together, since either one alone would be reported as a
         // wrong attributeCount. The line names the method through its whole declaration and the
         // attribute through its name and index.
         f.attributes[1].value = nullptr;
         f.methods[0].attributes = f.attributes;
         f.methods[0].attributeCount = 2;
       },
       {"Error: Test.Run(s as string) as string has an attribute without value! Name: Deprecated "
        "Index: 1"}},
      {"property without getter",
       [](ClassFixture &f) { f.properties[1].getter = nullptr; },
       {"Error: The property Test.Count has nil getter."}},
      {"property without setter is fine",
       [](ClassFixture &f) { f.properties[1].setter = nullptr; },
       {}},
      {"property without name",
       [](ClassFixture &f) { f.properties[1].name = nullptr; },
       {"Error: The property Test.1 has nil name."}},
      {"property without type",
       [](ClassFixture &f) { f.properties[1].type = nullptr; },
       {"Error: The property Test.1 has nil type."}},
      {"property with editor",
       [](ClassFixture &f) { f.properties[0].editor = kCode; },
       {"Error: The property Test.Yield has editor."}},
      {"property enumCount without entries",
       [](ClassFixture &f) { f.properties[0].enumCount = 2; },
       {"Error: The property Test.Yield has wrong enumCount: 2"}},
      {"property attributes without count",
       [](ClassFixture &f) { f.properties[0].attributes = f.attributes; },
       {"Error: The property Test.Yield has attributes: 0"}},
      {"event without declaration",
       [](ClassFixture &f) { f.events[1].declaration = nullptr; },
       {"Error: The event Test.1 has nil declaration."}},
      {"event attributeCount without attributes",
       [](ClassFixture &f) { f.events[0].attributeCount = 1; },
       {"Error: The event Test.Start has the wrong attributeCount value: 1"}},
      {"event attribute without name",
       [](ClassFixture &f) {
         // A count of 1 limits the walk to the entry just broken. The event is named by its
         // declaration, "Start", with the class in front.
         f.attributes[0].name = nullptr;
         f.events[0].attributes = f.attributes;
         f.events[0].attributeCount = 1;
       },
       {"Error: Test.Start has an attribute without name! Index: 0"}},
      {"constant without declaration",
       [](ClassFixture &f) { f.constants[0].declaration = nullptr; },
       {"Error: The constant Test.0 has nil declaration."}},
      {"constant attributeCount without attributes",
       [](ClassFixture &f) { f.constants[0].attributeCount = 4; },
       {"Error: The constant Test.kLimit = 3 has the wrong attributeCount value: 4"}},
      {"offset at the end of the data",
       [](ClassFixture &f) { f.properties[0].param = 40; },
       {"Error: Offset for variable too big: Test.Yield 40 40"}},
      {"offset with room for four bytes", [](ClassFixture &f) { f.properties[0].param = 36; }, {}},
      {"offset tested through the setter alone",
       [](ClassFixture &f) {
         // One standard accessor is enough for param to be tested as an offset, and here only the
         // setter is left. The offset needs room for four bytes: 36 + 4 = 40 just fits the 40
         // bytes of data, while 38 + 4 = 42 doesn't.
         f.properties[1].getter = kCode;
         f.properties[1].param = 38;
       },
       {"Error: Offset for variable too big: Test.Count 38 40"}},
      {"offset ignored without standard accessors",
       [](ClassFixture &f) {
         // With neither accessor being the standard one, param isn't treated as an offset, so 400
         // passes although the instance data has only 40 bytes.
         f.properties[1].getter = kCode;
         f.properties[1].setter = kCode;
         f.properties[1].param = 400;
       },
       {}},
      {"offset taken from the low 32 bits",
       [](ClassFixture &f) { f.properties[0].param = 0x100000028; },
       {"Error: Offset for variable too big: Test.Yield 40 40"}},
      {"negative low 32 bits of the offset",
       [](ClassFixture &f) { f.properties[0].param = 0xFFFFFFF8; },
       {}},
      {"negative method count walks no method",
       [](ClassFixture &f) {
         // -1 isn't zero and the array is set, so the pair counts as consistent. The walk then
         // runs no rounds, which the missing declaration proves: it would be reported if the first
         // method were visited.
         f.cls.methodCount = -1;
         f.methods[0].declaration = nullptr;
       },
       {}},
      {"negative method count with no array is still reported",
       [](ClassFixture &f) {
         // The null test comes before any counting and only asks whether the count is zero, so -1
         // gives the same two lines as a positive count.
         f.cls.methodCount = -1;
         f.cls.methods = nullptr;
       },
       {"Error: The class Test has the wrong methodCount value: -1",
        "Error: method Test.0 is NULL."}},
  };
  // The defect label is printed with a mismatch, as the loop carries on through the whole table
  // after a failure.
  for (const auto &c : cases) EXPECT_EQ(ClassLines(c), c.expected) << c.defect;
}

// The order of the lines is part of what is compared. Moving a check inside the checker breaks
// these cases even when each single defect is still reported.
TEST(ClassRecordCheck, SeveralDefectsAreReportedInCheckOrder) {
  const DefectCase<ClassFixture> cases[] = {
      {"record fields",
       [](ClassFixture &f) {
         // Version comes first, then name, then forSystemUse. The missing name doesn't stop the
         // other two, which print "(null)" in its place.
         f.cls.version = 12;
         f.cls.name = nullptr;
         f.cls.forSystemUse = 1;
       },
       {"Error: The class (null) has the wrong kCurrentREALControlVersion: 12 vs. 13",
        "Error: A class without name.",
        "Error: The class (null) has the wrong forSystemUse value: 1"}},
      {"one method lacking everything",
       [](ClassFixture &f) { f.methods[0] = {nullptr, nullptr, nullptr, 4, 1, nullptr}; },
       {"Error: The method Test.(null) has nil function.",
        "Error: The method Test.0 has nil declaration.",
        "Error: The method Test.(null) has the wrong attributeCount value: 1"}},
      {"one property lacking everything",
       [](ClassFixture &f) {
         // Only the setter is a standard accessor, which still brings param 38 under the offset
         // test. That line comes last, after the lines for the fields. A missing name or type is
         // reported by index, "Test.1", while the other lines use the name itself and so print
         // "(null)". The method case above mixes the two forms in the same way.
         f.properties[1] = {nullptr, nullptr, nullptr, 6,       nullptr, REALstandardAccessor,
                            38,      kCode,   1,       nullptr, 1,       nullptr};
       },
       {"Error: The property Test.(null) has nil getter.",
        "Error: The property Test.1 has nil name.", "Error: The property Test.1 has nil type.",
        "Error: The property Test.(null) has editor.",
        "Error: The property Test.(null) has wrong enumCount: 1",
        "Error: The property Test.(null) has attributes: 1",
        "Error: Offset for variable too big: Test.(null) 38 40"}},
      {"every array and count pair, the class extension line last",
       [](ClassFixture &f) {
         // The fixture's four filled arrays keep their pointers and lose their counts. This also
         // leaves the member walks nothing to visit, so no member lines mix with the pair lines.
         f.cls.propertyCount = 0;
         f.cls.methodCount = 0;
         f.cls.eventCount = 0;
         f.cls.constantCount = 0;
         // The other direction: six arrays the fixture leaves null get a count of 1. Of these only
         // the attributes give a second line, the class extension one, and it comes after all the
         // pairs.
         f.cls.eventInstanceCount = 1;
         f.cls.sharedPropertyCount = 1;
         f.cls.sharedMethodCount = 1;
         f.cls.attributeCount = 1;
         f.cls.delegateCount = 1;
         f.cls.enumCount = 1;
       },
       {"Error: The class Test has the wrong propertyCount value: 0",
        "Error: The class Test has the wrong methodCount value: 0",
        "Error: The class Test has the wrong eventCount value: 0",
        "Error: The class Test has the wrong eventInstanceCount value: 1",
        "Error: The class Test has the wrong constantCount value: 0",
        "Error: The class Test has the wrong sharedPropertyCounttionCount value: 1",
        "Error: The class Test has the wrong sharedMethodCount value: 1",
        "Error: The class Test has the wrong attributeCount value: 1",
        "Error: The class Test has the wrong delegateCount value: 1",
        "Error: The class Test has the wrong enumCount value: 1",
        "Error: The class extension Test has wrong attributes: 1"}},
      {"defects across the record",
       [](ClassFixture &f) {
         // With 32 bytes of data, Yield at offset 24 still fits, as 24 + 4 = 28, but Count at 32
         // doesn't. The lines show the sequence: pairs, class attributes, superclass, methods,
         // constants, events and finally offsets. Constants are walked before events, although the
         // event pair is compared before the constant pair.
         f.cls.dataSize = 32;
         f.cls.superName = "OtherQVZ";
         f.cls.attributeCount = 1;
         f.methods[1].declaration = nullptr;
         f.events[0].declaration = nullptr;
         f.constants[0].declaration = nullptr;
       },
       {"Error: The class Test has the wrong attributeCount value: 1",
        "Error: The class extension Test has wrong attributes: 1",
        "Warning: The subclass Test of OtherQVZ has data size: 32",
        "Error: The method Test.1 has nil declaration.",
        "Error: The constant Test.0 has nil declaration.",
        "Error: The event Test.0 has nil declaration.",
        "Error: Offset for variable too big: Test.Count 32 32"}},
  };
  for (const auto &c : cases) EXPECT_EQ(ClassLines(c), c.expected) << c.defect;
}

// Modules share the member checks with classes but differ at record level. A constant count
// without an array gives no pair line, only the one from the constant walk, and a wrong attribute
// count gives just one line, with no class extension line after it.
TEST(ModuleRecordCheck, EachDefectWritesItsLine) {
  const DefectCase<ModuleFixture> cases[] = {
      {"valid", [](ModuleFixture &) {}, {}},
      {"version 11",
       [](ModuleFixture &f) { f.mod.version = 11; },
       {"Error: The module TestGlobals has the wrong kCurrentREALControlVersion: 11 vs. 13"}},
      {"no name",
       [](ModuleFixture &f) { f.mod.name = nullptr; },
       {"Error: A module without name."}},
      {"properties null",
       [](ModuleFixture &f) { f.mod.properties = nullptr; },
       {"Error: The module TestGlobals has the wrong propertyCount value: 1"}},
      {"methods null, count 6",
       [](ModuleFixture &f) {
         // As with classes, the pair line prints the count of 6 and the walk then stops at the
         // null array with a single line.
         f.mod.methods = nullptr;
         f.mod.methodCount = 6;
       },
       {"Error: The module TestGlobals has the wrong methodCount value: 6",
        "Error: method TestGlobals.0 is NULL."}},
      {"structures without count",
       [](ModuleFixture &f) { f.mod.structures = &placeholderData; },
       {"Error: The module TestGlobals has the wrong structureCount value: 0"}},
      {"enums null",
       [](ModuleFixture &f) { f.mod.enums = nullptr; },
       {"Error: The module TestGlobals has the wrong enumCount value: 1"}},
      {"attributes null",
       [](ModuleFixture &f) { f.mod.attributeCount = 3; },
       {"Error: The module TestGlobals has the wrong attributeCount value: 3"}},
      {"delegates null",
       [](ModuleFixture &f) { f.mod.delegateCount = 1; },
       {"Error: The module TestGlobals has the wrong delegateCount value: 1"}},
      {"constants pair not compared",
       [](ModuleFixture &f) { f.mod.constantCount = 2; },
       {"Error: Constant TestGlobals.0 is NULL."}},
      {"method without declaration",
       [](ModuleFixture &f) { f.methods[1].declaration = nullptr; },
       {"Error: The method TestGlobals.1 has nil declaration."}},
      {"property attribute without name",
       [](ModuleFixture &f) { f.hidden[0].name = nullptr; },
       {"Error: TestGlobals.Debugging has an attribute without name! Index: 0"}},
  };
  for (const auto &c : cases) EXPECT_EQ(ModuleLines(c), c.expected) << c.defect;
}

TEST(ModuleRecordCheck, SeveralDefectsAreReportedInCheckOrder) {
  const DefectCase<ModuleFixture> c = {
      "several",
      [](ModuleFixture &f) {
        // The version line comes first, then the pairs, then the members. The delegate pair is
        // broken by an array without a count and the property pair by a count of 0, and both print
        // 0. The null function comes last, because the method walk follows the pair comparisons.
        f.mod.version = 12;
        f.mod.delegates = &placeholderData;
        f.mod.propertyCount = 0;
        f.methods[0].function = nullptr;
      },
      {"Error: The module TestGlobals has the wrong kCurrentREALControlVersion: 12 vs. 13",
       "Error: The module TestGlobals has the wrong propertyCount value: 0",
       "Error: The module TestGlobals has the wrong delegateCount value: 0",
       "Error: The method TestGlobals.Encode(s as string) as string has nil function."}};
  EXPECT_EQ(ModuleLines(c), c.expected);

  // Six pairs are listed in the order they are compared. Constants are left out because their pair
  // isn't compared for modules.
  const DefectCase<ModuleFixture> pairs = {
      "every array and count pair",
      [](ModuleFixture &f) {
        // Properties, methods and enums keep their arrays and lose their counts, while structures,
        // attributes and delegates get counts without arrays. The empty counts also keep the
        // member walks silent.
        f.mod.propertyCount = 0;
        f.mod.methodCount = 0;
        f.mod.structureCount = 1;
        f.mod.enumCount = 0;
        f.mod.attributeCount = 1;
        f.mod.delegateCount = 1;
      },
      {"Error: The module TestGlobals has the wrong propertyCount value: 0",
       "Error: The module TestGlobals has the wrong methodCount value: 0",
       "Error: The module TestGlobals has the wrong structureCount value: 1",
       "Error: The module TestGlobals has the wrong enumCount value: 0",
       "Error: The module TestGlobals has the wrong attributeCount value: 1",
       "Error: The module TestGlobals has the wrong delegateCount value: 1"}};
  EXPECT_EQ(ModuleLines(pairs), pairs.expected);
}

}  // namespace
