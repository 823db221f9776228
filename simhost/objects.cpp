// The host's object entry points: instances, exception properties, raising, events and the
// yield to pending work.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "simhost/internal.h"

namespace simhost::detail {
namespace {

// The classes a plug-in may instantiate without registering them. NewInstance gives their objects
// class index -1, and the sign of that index is the test further down: the property setters refuse
// an object whose index is 0 or more, GetEventInstance refuses one below 0.
bool IsExceptionClass(const char *name) {
  return strcmp(name, "RuntimeException") == 0 || strcmp(name, "OutOfMemoryException") == 0 ||
         strcmp(name, "OutOfBoundsException") == 0;
}

REALobject NewInstance(const char *className) {
  HostState *h = CurrentHost();
  RecordEntry(h, "PluginNewInstance");
  if (h == nullptr || className == nullptr) return nullptr;
  int classIndex = -1;
  if (!IsExceptionClass(className)) {
    classIndex = ClassIndex(h, className);
    if (classIndex < 0) return nullptr;
  }
  ObjectRecord *rec = MakeObject(h, className, classIndex, true, "PluginNewInstance");
  return rec ? reinterpret_cast<REALobject>(rec->memory) : nullptr;
}

void UnlockObject(REALobject o) {
  RecordEntry(CurrentHost(), "REALUnlockObject");
  if (o == nullptr) return;
  if (ObjectRecord *rec = LiveObject(o, "REALUnlockObject"))
    DropHold(rec, true, "REALUnlockObject");
}

// Only "Message" of a live exception object can be set; anything else answers false and leaves the
// object as it was. A null value is allowed and clears the message.
bool SetPropString(REALobject o, const char *property, REALstring value) {
  RecordEntry(CurrentHost(), "REALSetPropValueString");
  ObjectRecord *rec = LiveObject(o, "REALSetPropValueString");
  if (rec == nullptr || property == nullptr || rec->classIndex >= 0) return false;
  if (strcmp(property, "Message") != 0) return false;
  StringRecord *next = nullptr;
  if (value != nullptr) {
    next = LiveString(value, "REALSetPropValueString");
    if (next == nullptr) return false;
    AddHold(next, false, "REALSetPropValueString");  // the object keeps it
  }
  // The new hold is already taken here, before the old one goes: when the same string is set
  // again, dropping first could end its last hold. An old string that is already dead is skipped.
  if (StringRecord *old = FindString(rec->message)) {
    if (!old->dead) DropHold(old, false, "REALSetPropValueString (old value)");
  }
  rec->message = value;
  return true;
}

bool SetPropInteger(REALobject o, const char *property, int64_t value) {
  RecordEntry(CurrentHost(), "REALSetPropValueInteger");
  ObjectRecord *rec = LiveObject(o, "REALSetPropValueInteger");
  if (rec == nullptr || property == nullptr || rec->classIndex >= 0) return false;
  if (strcmp(property, "ErrorNumber") != 0) return false;
  rec->errorNumber = value;
  return true;
}

// Raising does not unwind the plug-in: the exception is parked in the innermost frame with a hold
// of its own, and this function returns normally. Outside any frame it is surfaced at once into
// lastException, and SurfaceException gives back the hold taken here.
void RaiseInScript(REALobject o) {
  HostState *h = CurrentHost();
  RecordEntry(h, "RuntimeRaiseException");
  ObjectRecord *rec = LiveObject(o, "RuntimeRaiseException");
  if (rec == nullptr) return;
  AddHold(rec, false, "RuntimeRaiseException");
  Frame *f = rec->owner->Innermost();
  if (f == nullptr) {
    rec->owner->lastException = SurfaceException(rec);
    return;
  }
  // A frame keeps one exception, the latest. Raising the same object twice evens out: from 1 hold,
  // the first raise makes 2, the second makes 3 and this drop brings it back to 2.
  if (f->exception != nullptr) DropHold(f->exception, false, "raised again");
  f->exception = rec;
}

// Test code runs inside plug-in frames here: nothing may propagate out of it. It runs without
// the host's lock, so that it may call the host and the plug-in again.
template <class Body>
void Guarded(ObjectRecord *rec, Body body) {
  try {
    body();
  } catch (...) {
    auto lock = LockHost(rec->owner);
    Frame *f = rec->owner->Innermost();
    // The first exception of a frame is kept; later ones are let go.
    if (f != nullptr && !f->handlerError) {
      f->handlerError = std::current_exception();
    } else if (f == nullptr) {
      rec->owner->strayBreaches.push_back({nullptr, "an event handler threw outside a call"});
    }
  }
}

// The object's handler of one event, copied under the host's lock; an empty one when the
// object is not live or has none.
template <class Handler>
Handler HandlerOf(REALobject self, const char *where, Handler ObjectRecord::*member,
                  ObjectRecord **rec) {
  auto lock = LockHost(CurrentHost());
  *rec = LiveObject(self, where);
  // The trampoline gets a copy of its own, so a handler that sets a new handler on its object does
  // not destroy the function it is running in.
  return *rec == nullptr ? Handler() : (*rec)->*member;
}

void StartTrampoline(REALobject self) {
  ObjectRecord *rec = nullptr;
  auto handler = HandlerOf(self, "Start handler", &ObjectRecord::onStart, &rec);
  if (!handler) return;
  Guarded(rec, [&] { handler(); });
}

bool WorkingTrampoline(REALobject self, double fraction) {
  ObjectRecord *rec = nullptr;
  auto handler = HandlerOf(self, "Working handler", &ObjectRecord::onWorking, &rec);
  if (!handler) return false;
  // Stays false when the handler throws, so the plug-in is then told to go on.
  bool cancel = false;
  Guarded(rec, [&] { cancel = handler(fraction); });
  return cancel;
}

void FinishedTrampoline(REALobject self, bool wasCanceled) {
  ObjectRecord *rec = nullptr;
  auto handler = HandlerOf(self, "Finished handler", &ObjectRecord::onFinished, &rec);
  if (!handler) return;
  Guarded(rec, [&] { handler(wasCanceled); });
}

void *GetEventInstance(REALobject o, uint64_t word) {
  RecordEntry(CurrentHost(), "GetEventInstance");
  ObjectRecord *rec = LiveObject(o, "GetEventInstance");
  if (rec == nullptr || rec->classIndex < 0) return nullptr;
  const ClassExtra &extra = rec->owner->classExtras[static_cast<size_t>(rec->classIndex)];
  for (const EventSlot &slot : extra.events) {
    if (slot.word != word) continue;
    if (slot.name == "Start" && rec->onStart)
      return reinterpret_cast<void *>(static_cast<StartEventProc>(StartTrampoline));
    if (slot.name == "Working" && rec->onWorking)
      return reinterpret_cast<void *>(static_cast<WorkingEventProc>(WorkingTrampoline));
    if (slot.name == "Finished" && rec->onFinished)
      return reinterpret_cast<void *>(static_cast<FinishedEventProc>(FinishedTrampoline));
    // The word is known but the object has no handler for that event: null without a breach,
    // unlike the unknown word below.
    return nullptr;
  }
  // A real host would look the script's handler up with a word it never gave out; answering
  // nil quietly would only make the events go missing. The usual cause is a version 9 record
  // pointer passed on as the word.
  char text[160];
  snprintf(text, sizeof text,
           "GetEventInstance got the word 0x%" PRIx64
           ", which this host assigned to no event of class %s",
           word, rec->className.c_str());
  RecordBreach(rec->owner, rec, text);
  return nullptr;
}

void YieldToHost() {
  HostState *h = CurrentHost();
  std::function<void()> work;
  {
    auto lock = LockHost(h);
    RecordEntry(h, "REALYieldToRB");
    if (h == nullptr || !h->pendingWork) return;
    work = h->pendingWork;  // a copy: the work may replace itself
  }
  try {
    work();
  } catch (...) {
    auto lock = LockHost(h);
    Frame *f = h->Innermost();
    if (f != nullptr && !f->handlerError) f->handlerError = std::current_exception();
  }
}

// REALYieldToRB has the self-locking form because YieldToHost takes the lock itself and must let
// go of it before it runs the pending work.
const NamedEntry kObjectEntries[] = {
    {"PluginNewInstance", Address<PluginNewInstanceProc, NewInstance>()},
    {"REALUnlockObject", Address<REALUnlockObjectProc, UnlockObject>()},
    {"REALSetPropValueString", Address<REALSetPropValueStringProc, SetPropString>()},
    {"REALSetPropValueInteger", Address<REALSetPropValueIntegerProc, SetPropInteger>()},
    {"RuntimeRaiseException", Address<RuntimeRaiseExceptionProc, RaiseInScript>()},
    {"GetEventInstance", Address<GetEventInstanceProc, GetEventInstance>()},
    {"REALYieldToRB", SelfLockingAddress<REALYieldToRBProc, YieldToHost>()},
};

}  // namespace

void *ObjectEntry(const char *name) { return FindEntry(kObjectEntries, name); }

// Uses up one hold of the exception, which the caller must own. Everything is copied out before
// DropHold, since that may end the object. A message that was never set, or whose string is dead,
// leaves raised.message empty.
std::optional<RaisedException> SurfaceException(ObjectRecord *exception) {
  RaisedException raised;
  raised.className = exception->className;
  if (exception->message != nullptr) {
    if (StringRecord *m = FindString(exception->message); m && !m->dead)
      raised.message = Contents(*m);
  }
  raised.errorNumber = exception->errorNumber;
  DropHold(exception, false, "exception surfaced");
  return raised;
}

}  // namespace simhost::detail
