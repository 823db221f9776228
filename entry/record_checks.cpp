// Checks of class and module records: record fields, array/count pairs, members, events and
// the instance variable offsets. They only log; the record is registered all the same.
#include <string.h>

#include "entry/checker.h"
#include "entry/checker_internal.h"
#include "process_state/globals.h"
#include "process_state/log.h"

namespace {

// Compares a class or module record with the rules the tables must keep and logs each deviation.
// CheckClassRecord and CheckModuleRecord start with the record's own fields, go on to its count
// and array pairs, which are laid out as PairCheck rows for one shared loop, and then hand the
// member arrays to the member checks. Both expect the version to be kCurrentREALControlVersion, so
// they have to run before registration overwrites it with the negotiated one.
struct PairCheck {
  int64_t count;
  const void *array;
  const char *message;  // filled with the owner's name and the count
};

// N is deduced from the table, so a new row needs no count to be updated. Each message is used as
// a format string and must take a %s and then a %d, in that order.
template <size_t N>
void CheckPairs(const char *name, const PairCheck (&pairs)[N]) {
  for (const PairCheck &pair : pairs) {
    // {0, null} and {3, array} pass; {3, null} and {0, array} are logged.
    if (Disagree(pair.count, pair.array)) LogMessageX(pair.message, name, Low32(pair.count));
  }
}

void CheckClassPairs(const REALclassDefinition &cls) {
  const PairCheck pairs[] = {
      {cls.propertyCount, cls.properties,
       "Error: The class %s has the wrong propertyCount value: %d"},
      {cls.methodCount, cls.methods, "Error: The class %s has the wrong methodCount value: %d"},
      {cls.eventCount, cls.events, "Error: The class %s has the wrong eventCount value: %d"},
      {cls.eventInstanceCount, cls.eventInstances,
       "Error: The class %s has the wrong eventInstanceCount value: %d"},
      {cls.constantCount, cls.constants,
       "Error: The class %s has the wrong constantCount value: %d"},
      {cls.sharedPropertyCount, cls.sharedProperties,
       "Error: The class %s has the wrong sharedPropertyCounttionCount value: %d"},
      {cls.sharedMethodCount, cls.sharedMethods,
       "Error: The class %s has the wrong sharedMethodCount value: %d"},
      {cls.attributeCount, cls.attributes,
       "Error: The class %s has the wrong attributeCount value: %d"},
      {cls.delegateCount, cls.delegates,
       "Error: The class %s has the wrong delegateCount value: %d"},
      {cls.enumCount, cls.enums, "Error: The class %s has the wrong enumCount value: %d"},
      {cls.attributeCount, cls.attributes,
       "Error: The class extension %s has wrong attributes: %d"},
  };
  CheckPairs(cls.name, pairs);
}

void CheckEvents(const char *name, const REALevent *events, uint64_t count) {
  // A null array with a non-zero count has already been reported by CheckClassPairs, so nothing is
  // logged here.
  if (events == nullptr) return;
  for (uint64_t i = 0; i < WalkableCount(count); ++i) {
    const REALevent &event = events[i];
    if (event.declaration == nullptr) {
      LogMessageX("Error: The event %s.%d has nil declaration.", name, Low32(i));
    }
    if (Disagree(event.attributeCount, event.attributes)) {
      LogMessageX("Error: The event %s.%s has the wrong attributeCount value: %d", name,
                  event.declaration, Low32(event.attributeCount));
    } else {
      CheckAttributes(name, event.declaration, event.attributes, event.attributeCount);
    }
  }
}

// A value read through the standard accessor must lie inside the instance data. The test
// runs on the size as written, before registration rounds it up to a multiple of 16.
void CheckOffsets(const REALclassDefinition &cls) {
  if (cls.properties == nullptr) return;
  for (uint64_t i = 0; i < WalkableCount(cls.propertyCount); ++i) {
    const REALproperty &property = cls.properties[i];
    // One standard accessor is enough for param to be checked as an offset. When both accessors
    // are other values, param is not tested.
    if (property.getter != REALstandardAccessor && property.setter != REALstandardAccessor) {
      continue;
    }
    const int32_t offset = Low32(property.param);
    // With a dataSize of 16 an offset of 12 passes, since 12 + 4 is 16, and 13 is logged. The sum
    // is done in 64 bits because adding 4 to an offset near INT32_MAX would overflow a 32-bit int.
    if (static_cast<int64_t>(offset) + 4 > cls.dataSize) {
      LogMessageX("Error: Offset for variable too big: %s.%s %d %d", cls.name, property.name,
                  offset, Low32(cls.dataSize));
    }
  }
}

// Same scheme as for classes, with structures in place of the class-only arrays such as events and
// shared members.
void CheckModulePairs(const REALmoduleDefinition &mod) {
  const PairCheck pairs[] = {
      {mod.propertyCount, mod.properties,
       "Error: The module %s has the wrong propertyCount value: %d"},
      {mod.methodCount, mod.methods, "Error: The module %s has the wrong methodCount value: %d"},
      {mod.structureCount, mod.structures,
       "Error: The module %s has the wrong structureCount value: %d"},
      {mod.enumCount, mod.enums, "Error: The module %s has the wrong enumCount value: %d"},
      {mod.attributeCount, mod.attributes,
       "Error: The module %s has the wrong attributeCount value: %d"},
      {mod.delegateCount, mod.delegates,
       "Error: The module %s has the wrong delegateCount value: %d"},
  };
  CheckPairs(mod.name, pairs);
}

}  // namespace

// Steps do not depend on each other's outcome: a missing name or a wrong version is logged and the
// remaining checks still run.
void CheckClassRecord(const REALclassDefinition *cls) {
  if (cls == nullptr) return;
  const char *name = cls->name;
  if (cls->version != kCurrentREALControlVersion) {
    LogMessageX("Error: The class %s has the wrong kCurrentREALControlVersion: %d vs. %d", name,
                static_cast<int32_t>(cls->version),
                static_cast<int32_t>(kCurrentREALControlVersion));
  }
  if (name == nullptr) LogMessageX("Error: A class without name.");
  if (cls->forSystemUse != 0) {
    LogMessageX("Error: The class %s has the wrong forSystemUse value: %d", name,
                Low32(cls->forSystemUse));
  }
  CheckClassPairs(*cls);
  // The null test has to come first, because strstr needs a valid string. The warning is limited
  // to superclasses whose name contains QVZ and to records that declare instance data of their
  // own.
  if (cls->superName != nullptr && cls->dataSize != 0 && strstr(cls->superName, "QVZ")) {
    LogMessageX("Warning: The subclass %s of %s has data size: %d", name, cls->superName,
                Low32(cls->dataSize));
  }
  // Here the class itself is the item, so its name goes in the second position and the owner is
  // left blank.
  CheckAttributes("", name, cls->attributes, cls->attributeCount);
  // The casts may turn a negative count into a huge one; each callee passes it through
  // WalkableCount, which makes it zero.
  CheckMethods(name, cls->methods, static_cast<uint64_t>(cls->methodCount));
  CheckProperties(name, cls->properties, static_cast<uint64_t>(cls->propertyCount));
  CheckConstants(name, cls->constants, static_cast<uint64_t>(cls->constantCount));
  CheckEvents(name, cls->events, static_cast<uint64_t>(cls->eventCount));
  CheckOffsets(*cls);
}

// Runs before the scope default and the flag rule, so it sees the module as NewGlobalsModule built
// it. There is no offset check, since CheckOffsets works on the instance data of a class.
void CheckModuleRecord(const REALmoduleDefinition *mod) {
  if (mod == nullptr) return;
  const char *name = mod->name;
  if (mod->version != kCurrentREALControlVersion) {
    LogMessageX("Error: The module %s has the wrong kCurrentREALControlVersion: %d vs. %d", name,
                static_cast<int32_t>(mod->version),
                static_cast<int32_t>(kCurrentREALControlVersion));
  }
  if (name == nullptr) LogMessageX("Error: A module without name.");
  CheckModulePairs(*mod);
  CheckMethods(name, mod->methods, static_cast<uint64_t>(mod->methodCount));
  CheckProperties(name, mod->properties, static_cast<uint64_t>(mod->propertyCount));
  CheckConstants(name, mod->constants, static_cast<uint64_t>(mod->constantCount));
}
