// What the plug-in tells the host at load time: its interface version and its definition
// records, copied as the host received them. The host then writes its own fields (the
// instance data offset and the event words) into the plug-in's records.
#include <chrono>
#include <string>
#include <thread>

#include "simhost/internal.h"

namespace simhost::detail {
namespace {

// Instance data starts this far into an object: not 0, so that a plug-in that ignores the
// offset is caught.
constexpr int64_t kInstanceDataOffset = 48;

// Keeps a null text apart from an empty one: null gives nullopt, "" gives an empty string.
std::optional<std::string> Text(const char *p) {
  if (p == nullptr) return std::nullopt;
  return std::string(p);
}

// A null array gives an empty list whatever its count says, and so does a count of 0 or less. The
// method and property copies below keep the same rule.
std::vector<RegisteredAttribute> CopyAttributes(const REALattribute *a, int64_t count) {
  std::vector<RegisteredAttribute> out;
  if (a == nullptr) return out;
  for (int64_t i = 0; i < count; ++i) out.push_back({Text(a[i].name), Text(a[i].value)});
  return out;
}

RegisteredMethod CopyMethod(const REALmethodDefinition &m) {
  RegisteredMethod out;
  out.declaration = Text(m.declaration);
  out.flags = m.flags;
  out.function = m.function;
  out.secondFunction = m.secondFunction;
  out.attributes = CopyAttributes(m.attributes, m.attributeCount);
  return out;
}

std::vector<RegisteredMethod> CopyMethods(const REALmethodDefinition *m, int64_t count) {
  std::vector<RegisteredMethod> out;
  if (m == nullptr) return out;
  for (int64_t i = 0; i < count; ++i) out.push_back(CopyMethod(m[i]));
  return out;
}

// Texts and attributes are copied, but getter, setter and editor stay the plug-in's own addresses,
// valid only while its module is loaded.
std::vector<RegisteredProperty> CopyProperties(const REALproperty *p, int64_t count) {
  std::vector<RegisteredProperty> out;
  if (p == nullptr) return out;
  for (int64_t i = 0; i < count; ++i) {
    RegisteredProperty r;
    r.group = Text(p[i].group);
    r.name = Text(p[i].name);
    r.type = Text(p[i].type);
    r.flags = p[i].flags;
    r.getter = p[i].getter;
    r.setter = p[i].setter;
    r.param = p[i].param;
    r.editor = p[i].editor;
    r.enumCount = p[i].enumCount;
    r.attributes = CopyAttributes(p[i].attributes, p[i].attributeCount);
    out.push_back(std::move(r));
  }
  return out;
}

// "Working(percent as double) as boolean" -> "Working".
std::string EventName(const std::optional<std::string> &declaration) {
  // A missing declaration gives "", which matches none of the names GetEventInstance looks for.
  if (!declaration) return "";
  // Without a parenthesis find answers npos, and substr then takes the whole text.
  std::string name = declaration->substr(0, declaration->find('('));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The negotiated interface version decides how an event's word is handed over: a version 9
// host writes a pointer to a record of its own. Without an announcement both sides take the
// version from the host version, and only hosts before 2012.0 (or without one) speak 9.
bool WordsThroughRecords(const HostState *h) {
  // An announced version settles it alone: 10 means plain words even on a host of version 2011.
  // Without one, 2020.02 gives plain words, while a missing host version counts as 0.0 and gives
  // records.
  if (h->announcedVersion) return *h->announcedVersion == 9;
  return h->config.hostVersion.value_or(0.0) < 2012.0;
}

// Gives each event of the class its word and writes it into the plug-in's own record, in the form
// WordsThroughRecords picks. The same word goes into the public copy and into the slot that
// GetEventInstance searches.
void AssignEventWords(HostState *h, REALclassDefinition *record, RegisteredClass *copy,
                      ClassExtra *extra) {
  if (record->events == nullptr) return;
  for (int64_t i = 0; i < record->eventCount; ++i) {
    REALevent &event = record->events[i];
    // Read before the field is overwritten below; it is reported as receivedWord.
    const uint64_t received = event.hostWord;
    EventSlot slot;
    slot.name = EventName(Text(event.declaration));
    // The counter belongs to the host, not to the class, so two classes never share a word and a
    // word used with the wrong class is not found.
    slot.word = h->nextEventWord++;
    if (WordsThroughRecords(h)) {
      // The plug-in keeps a bare pointer to this record. The slot owns it through a unique_ptr, so
      // its address stays the same when the slot is moved into the vector or the vector grows.
      slot.record = std::make_unique<HostEventRecord>(HostEventRecord{h, slot.word});
      event.hostWord = reinterpret_cast<uintptr_t>(slot.record.get());
    } else {
      event.hostWord = slot.word;
    }
    copy->events.push_back({Text(event.declaration), slot.word, received,
                            CopyAttributes(event.attributes, event.attributeCount)});
    extra->events.push_back(std::move(slot));
  }
}

// Copies the record first and writes the host's fields into it afterwards, so that the copy shows
// what the plug-in passed. A null record is noted as an entry call and otherwise ignored.
void RegisterClass(REALclassDefinition *record) {
  HostState *h = CurrentHost();
  RecordEntry(h, "PluginRegisterClass");
  if (h == nullptr || record == nullptr) return;
  if (h->config.registerClassDelayMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(h->config.registerClassDelayMs));
  RegisteredClass copy;
  copy.record = record;
  copy.version = record->version;
  copy.name = Text(record->name);
  copy.superName = Text(record->superName);
  copy.dataSize = record->dataSize;
  copy.forSystemUse = record->forSystemUse;
  copy.flags = record->flags;
  copy.properties = CopyProperties(record->properties, record->propertyCount);
  copy.sharedProperties = CopyProperties(record->sharedProperties, record->sharedPropertyCount);
  copy.methods = CopyMethods(record->methods, record->methodCount);
  copy.sharedMethods = CopyMethods(record->sharedMethods, record->sharedMethodCount);
  copy.constantCount = record->constantCount;
  copy.eventInstanceCount = record->eventInstanceCount;
  copy.attributeCount = record->attributeCount;
  copy.delegateCount = record->delegateCount;
  copy.enumCount = record->enumCount;

  ClassExtra extra;
  extra.offset = kInstanceDataOffset;
  // A negative size counts as no instance data here, while copy.dataSize keeps the number as it
  // was passed.
  extra.dataSize = record->dataSize > 0 ? record->dataSize : 0;
  AssignEventWords(h, record, &copy, &extra);
  // Must come after copy.forSystemUse is read above, or the copy would show the host's offset
  // instead of the plug-in's value.
  record->forSystemUse = kInstanceDataOffset;

  h->registrationOrder.push_back("class " + copy.name.value_or("<null>"));
  // The two lists grow together, so one class index serves both: GetEventInstance uses an object's
  // classIndex to find its entry in classExtras.
  h->classes.push_back(std::move(copy));
  h->classExtras.push_back(std::move(extra));
}

// Unlike a class, a module gets nothing written back: its record is only read.
void RegisterModule(REALmoduleDefinition *record) {
  HostState *h = CurrentHost();
  RecordEntry(h, "PluginRegisterModule");
  if (h == nullptr || record == nullptr) return;
  RegisteredModule copy;
  copy.record = record;
  copy.version = record->version;
  copy.name = Text(record->name);
  copy.methods = CopyMethods(record->methods, record->methodCount);
  copy.properties = CopyProperties(record->properties, record->propertyCount);
  copy.constantCount = record->constantCount;
  copy.structureCount = record->structureCount;
  copy.enumCount = record->enumCount;
  copy.attributeCount = record->attributeCount;
  copy.delegateCount = record->delegateCount;
  h->registrationOrder.push_back("module " + copy.name.value_or("<null>"));
  h->modules.push_back(std::move(copy));
}

void RegisterMethod(REALmethodDefinition *record) {
  HostState *h = CurrentHost();
  RecordEntry(h, "PluginRegisterMethod");
  if (h == nullptr || record == nullptr) return;
  RegisteredMethod copy = CopyMethod(*record);
  h->registrationOrder.push_back("method " + copy.declaration.value_or("<null>"));
  h->methods.push_back(std::move(copy));
}

double HostVersion() {
  HostState *h = CurrentHost();
  RecordEntry(h, "REALGetRBVersion");
  return h && h->config.hostVersion ? *h->config.hostVersion : 0.0;
}

// Takes effect for classes registered after it: their event words are written during registration,
// and a later announcement does not change them. The entry log carries the version in its encoding
// field.
void AnnounceVersion(int32_t version) {
  HostState *h = CurrentHost();
  RecordEntry(h, "RegisterPluginVersion", -1, version);
  if (h != nullptr) h->announcedVersion = version;
}

bool InRuntime() {
  HostState *h = CurrentHost();
  RecordEntry(h, "REALinRuntime");
  return h != nullptr && h->config.inRuntime;
}

const NamedEntry kRegistrationEntries[] = {
    {"REALGetRBVersion", Address<REALGetRBVersionProc, HostVersion>()},
    {"RegisterPluginVersion", Address<RegisterPluginVersionProc, AnnounceVersion>()},
    {"REALinRuntime", Address<REALinRuntimeProc, InRuntime>()},
    {"PluginRegisterClass", Address<PluginRegisterClassProc, RegisterClass>()},
    {"PluginRegisterModule", Address<PluginRegisterModuleProc, RegisterModule>()},
    {"PluginRegisterMethod", Address<PluginRegisterMethodProc, RegisterMethod>()},
};

}  // namespace

// The last table ResolveEntry asks, so a null from here is the resolver's answer.
void *RegistrationEntry(const char *name) { return FindEntry(kRegistrationEntries, name); }

}  // namespace simhost::detail
