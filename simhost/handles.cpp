// Handle records and their holds. Every handle the host gives out is registered here by its
// address, so an entry point can tell a live handle from a dead or foreign one without
// touching memory it does not own.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "simhost/internal.h"

namespace simhost::detail {
namespace {

constexpr size_t kHistoryKept = 64;

// One table serves all hosts of the process. It is never destroyed, so lookups during the
// process's static destruction still find it.
std::unordered_map<const void *, Handle *> &Registry() {
  static auto *registry = new std::unordered_map<const void *, Handle *>();
  return *registry;
}

// An object's handle is the address of its instance memory, a string's is the record itself.
const void *KeyOf(const Handle *rec) {
  if (rec->kind == Handle::Kind::Object) return static_cast<const ObjectRecord *>(rec)->memory;
  return rec;
}

// The maker gets the first hold. The record's kind, and an object's memory, must be set before
// this, because KeyOf reads them.
void Register(HostState *h, Handle *rec, bool byPlugin, const char *where) {
  rec->owner = h;
  rec->serial = h->nextSerial++;
  rec->byPlugin = byPlugin;
  if (byPlugin) {
    rec->pluginHolds = 1;
  } else {
    rec->hostHolds = 1;
  }
  Registry()[KeyOf(rec)] = rec;
  h->live.insert(rec);
  Note(rec, HoldEventKind::Create, where);
  // Only handles made by the plug-in are listed, since CheckFrame looks there for holds the
  // plug-in left behind.
  if (byPlugin) {
    if (Frame *f = h->Innermost()) f->created.push_back(rec);
  }
}

// Releases what a dead record no longer needs. An object's memory stays until the record is
// deleted: its address is the registry key, and freeing it early could let a new object get the
// same address.
void FreeContents(Handle *rec) {
  if (rec->kind == Handle::Kind::String) {
    auto *s = static_cast<StringRecord *>(rec);
    free(s->bytes);
    s->bytes = nullptr;
    return;
  }
  auto *o = static_cast<ObjectRecord *>(rec);
  o->onStart = nullptr;
  o->onWorking = nullptr;
  o->onFinished = nullptr;
  // The exception has a host hold on its message; dropping it may retire the string in turn,
  // through DropHold and Retire.
  if (StringRecord *m = FindString(o->message)) {
    if (!m->dead) DropHold(m, false, "exception released");
  }
  o->message = nullptr;
}

// Marks a record dead but keeps it registered for a while, so that a late use is recognised as
// such. With deadRecordsKept at 2, the third death deletes the first record; with 0 this record
// itself is gone on return, so callers must not touch it afterwards.
void Retire(Handle *rec) {
  HostState *h = rec->owner;
  rec->dead = true;
  h->live.erase(rec);
  Note(rec, HoldEventKind::Death, "last hold gone");
  // Runs before the record is queued: a nested Retire for an exception's message trims the same
  // queue and must not be able to delete this record.
  FreeContents(rec);
  h->deadQueue.push_back(rec);
  while (h->deadQueue.size() > h->config.deadRecordsKept) {
    Handle *oldest = h->deadQueue.front();
    h->deadQueue.pop_front();
    // The key is read from the record, so it is erased before the delete.
    Registry().erase(KeyOf(oldest));
    delete oldest;
  }
}

const char *EventName(HoldEventKind kind) {
  switch (kind) {
    case HoldEventKind::Create:
      return "create";
    case HoldEventKind::Lock:
      return "lock";
    case HoldEventKind::Unlock:
      return "unlock";
    case HoldEventKind::PassToHost:
      return "pass to host";
    case HoldEventKind::PassToVariable:
      return "pass to by-reference variable";
    case HoldEventKind::HostHold:
      return "host hold";
    case HoldEventKind::HostRelease:
      return "host release";
    case HoldEventKind::OverUnlock:
      return "UNLOCK WITHOUT HOLD";
    case HoldEventKind::UseAfterDeath:
      return "USE AFTER DEATH";
    case HoldEventKind::Death:
      return "death";
  }
  return "?";
}

}  // namespace

StringRecord::~StringRecord() { free(bytes); }

ObjectRecord::~ObjectRecord() { free(memory); }

// Looks the address up without reading through it, so any pointer value may be passed. Dead
// records are found too, and callers must check `dead`.
StringRecord *FindString(REALstring s) {
  if (s == nullptr) return nullptr;
  auto it = Registry().find(s);
  if (it == Registry().end() || it->second->kind != Handle::Kind::String) return nullptr;
  return static_cast<StringRecord *>(it->second);
}

// Copies the bytes by length, so embedded zeros survive. The record must not be dead, as its bytes
// are freed by then.
Value Contents(const StringRecord &rec) {
  return Value::Str(std::string(rec.bytes, static_cast<size_t>(rec.length)), rec.encoding);
}

ObjectRecord *FindObject(REALobject o) {
  if (o == nullptr) return nullptr;
  auto it = Registry().find(o);
  if (it == Registry().end() || it->second->kind != Handle::Kind::Object) return nullptr;
  return static_cast<ObjectRecord *>(it->second);
}

// Copies the bytes and adds a terminator that `length` does not count. `length` must not be
// negative; with 0, `bytes` is not read. Null means that memory ran out and nothing was
// registered.
StringRecord *MakeString(HostState *h, const void *bytes, int64_t length, uint32_t encoding,
                         bool byPlugin, const char *where) {
  auto *rec = new StringRecord();
  rec->bytes = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
  if (rec->bytes == nullptr) {
    delete rec;
    return nullptr;
  }
  if (length > 0) memcpy(rec->bytes, bytes, static_cast<size_t>(length));
  rec->bytes[length] = '\0';
  rec->length = length;
  rec->encoding = encoding;
  Register(h, rec, byPlugin, where);
  return rec;
}

// A negative `classIndex` stands for an exception. Otherwise the block reaches to the end of the
// class's own data, so an offset of 16 with 24 bytes of data takes 40. The block starts zeroed.
ObjectRecord *MakeObject(HostState *h, const std::string &className, int classIndex, bool byPlugin,
                         const char *where) {
  size_t size = 16;  // an exception needs no instance data, only a distinct address
  if (classIndex >= 0) {
    const ClassExtra &extra = h->classExtras[static_cast<size_t>(classIndex)];
    size = static_cast<size_t>(extra.offset + extra.dataSize);
  }
  auto *rec = new ObjectRecord();
  rec->memory = static_cast<unsigned char *>(calloc(1, size));
  if (rec->memory == nullptr) {
    delete rec;
    return nullptr;
  }
  rec->classIndex = classIndex;
  rec->className = className;
  Register(h, rec, byPlugin, where);
  return rec;
}

void Note(Handle *rec, HoldEventKind kind, const char *where) {
  if (rec->history.size() >= kHistoryKept) {
    // Keep the first quarter (how it began) and the most recent half.
    const size_t keepHead = kHistoryKept / 4, dropTo = kHistoryKept / 2;
    // With 64 events kept, the next one erases entries 16 to 47. The 16 oldest and 16 newest
    // remain, and the new event makes 33.
    rec->history.erase(rec->history.begin() + keepHead,
                       rec->history.begin() + keepHead + (kHistoryKept - dropTo));
    rec->droppedEvents += static_cast<uint32_t>(kHistoryKept - dropTo);
  }
  // The counts are those after the change, so callers adjust them first. Only the pointer `where`
  // is stored, so its text must outlive the record.
  rec->history.push_back({kind, rec->hostHolds, rec->pluginHolds, where});
}

void AddHold(Handle *rec, bool plugin, const char *where) {
  (plugin ? rec->pluginHolds : rec->hostHolds) += 1;
  Note(rec, plugin ? HoldEventKind::Lock : HoldEventKind::HostHold, where);
}

// Takes one hold from the chosen side. Without one it records a breach, leaves the counts as they
// are and answers false. The record dies only when both sides reach zero: from host 1 and plug-in
// 1, an unlock leaves it alive with the host's hold.
bool DropHold(Handle *rec, bool plugin, const char *where) {
  int32_t &holds = plugin ? rec->pluginHolds : rec->hostHolds;
  if (holds <= 0) {
    Note(rec, HoldEventKind::OverUnlock, where);
    RecordBreach(rec->owner, rec,
                 plugin ? "unlocked with no hold of the plug-in left"
                        : "released by the host with no host hold left");
    return false;
  }
  holds -= 1;
  Note(rec, plugin ? HoldEventKind::Unlock : HoldEventKind::HostRelease, where);
  if (rec->hostHolds == 0 && rec->pluginHolds == 0) Retire(rec);
  return true;
}

// Needs a plug-in hold to move, which PassReturned checks first. The total stays the same, whereas
// dropping a last hold before adding the new one would retire the record in between.
void PassPluginHold(Handle *rec, HoldEventKind kind, const char *where) {
  rec->pluginHolds -= 1;
  rec->hostHolds += 1;
  Note(rec, kind, where);
}

void RecordBreach(HostState *h, const Handle *rec, std::string what) {
  if (h == nullptr) return;
  // Without an open frame the breach waits in the host's stray list until CheckFrame collects it.
  if (Frame *f = h->Innermost()) {
    f->breaches.push_back({rec, std::move(what)});
  } else {
    h->strayBreaches.push_back({rec, std::move(what)});
  }
}

namespace {

// A handle an entry point received must be known and alive; anything else is a breach.
template <class Record>
Record *Live(Record *rec, const void *handle, const char *kind, const char *where) {
  // Covers a null handle and one of the other kind as well. No record means no known owner, so the
  // breach goes to the current host.
  if (rec == nullptr) {
    char text[112];
    snprintf(text, sizeof text, "%s got %p, which is no %s handle of this host", where, handle,
             kind);
    RecordBreach(CurrentHost(), nullptr, text);
    return nullptr;
  }
  if (rec->dead) {
    Note(rec, HoldEventKind::UseAfterDeath, where);
    RecordBreach(rec->owner, rec, std::string("used by ") + where + " after its last hold went");
    return nullptr;
  }
  return rec;
}

}  // namespace

StringRecord *LiveString(REALstring s, const char *where) {
  return Live(FindString(s), s, "string", where);
}

ObjectRecord *LiveObject(REALobject o, const char *where) {
  return Live(FindObject(o), o, "object", where);
}

// Also works for a dead record, because the length, encoding, class name and history outlast its
// contents.
std::string Describe(const Handle *rec) {
  char head[160];
  if (rec->kind == Handle::Kind::String) {
    const auto *s = static_cast<const StringRecord *>(rec);
    snprintf(head, sizeof head,
             "string #%" PRIu64 " (%" PRId64 " bytes, encoding 0x%X, made by %s)", rec->serial,
             s->length, s->encoding, rec->byPlugin ? "the plug-in" : "the host");
  } else {
    const auto *o = static_cast<const ObjectRecord *>(rec);
    snprintf(head, sizeof head, "object #%" PRIu64 " of class %s (made by %s)", rec->serial,
             o->className.c_str(), rec->byPlugin ? "the plug-in" : "the host");
  }
  std::string text = head;
  text += ", now host ";
  text += std::to_string(rec->hostHolds) + ", plug-in " + std::to_string(rec->pluginHolds);
  text += rec->dead ? ", dead; history:" : "; history:";
  const size_t keepHead = kHistoryKept / 4;
  for (size_t i = 0; i < rec->history.size(); ++i) {
    // Note cuts events out right after the first 16, so the gap is shown before entry 16.
    if (rec->droppedEvents != 0 && i == keepHead)
      text += "\n      ... " + std::to_string(rec->droppedEvents) + " events not kept";
    const HoldEvent &e = rec->history[i];
    char line[160];
    snprintf(line, sizeof line, "\n      %s by %s -> host %d, plug-in %d", EventName(e.kind),
             e.where, e.hostHolds, e.pluginHolds);
    text += line;
  }
  return text;
}

// Takes the plug-in's hold counts of every live handle, for CheckFrame to compare after the call;
// it must therefore run before the plug-in does.
void WatchLiveHandles(HostState *h, Frame *f) {
  for (Handle *rec : h->live) f->watched.push_back({rec, rec->pluginHolds});
}

void DestroyHandles(HostState *h) {
  // Collected first, because erasing while walking the registry would invalidate the iterator.
  // Records of other hosts stay.
  std::vector<Handle *> mine;
  for (const auto &[key, rec] : Registry())
    if (rec->owner == h) mine.push_back(rec);
  for (Handle *rec : mine) Registry().erase(KeyOf(rec));
  for (Handle *rec : mine) delete rec;
  h->live.clear();
  h->deadQueue.clear();
}

}  // namespace simhost::detail
