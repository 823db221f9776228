// The class Base64QVZ as its methods see it: the instance data they share with the host's
// standard accessor, the order of its events, and where the host leaves what it wrote at
// registration.
#pragma once

#include <stddef.h>

#include "interface/REALplugin.h"

// The instance data of one object, at the offset that the host writes into the class record.
// The handler slots keep the layout the class has always had; the methods keep the handlers
// in their own locals and leave the slots alone, so that threads sharing an instance never
// write it. `yield` is the script's property `Yield`, which the host reads and writes itself,
// maybe from another thread: the methods read it atomically.
struct Base64InstanceData {
  void *startHandler;
  void *finishedHandler;
  void *workingHandler;
  bool yield;
  unsigned char unused[15];  // the class has always announced 40 bytes
};
static_assert(sizeof(Base64InstanceData) == 40, "the size the class record announces");
static_assert(offsetof(Base64InstanceData, yield) == 24, "the offset `Yield` is registered with");

// Positions of the events in the class's event table.
enum Base64EventIndex { kStartEvent = 0, kWorkingEvent = 1, kFinishedEvent = 2 };
constexpr int kBase64EventCount = 3;

// The class record and its event table, as the host filled them in at registration: the
// instance data offset in `forSystemUse`, and each event's word. The entry layer binds its tables
// here before it registers the class; unbound, the methods find no data and no handlers.
struct Base64ClassRecords {
  const REALclassDefinition *classRecord;
  const REALevent *events;  // kBase64EventCount records, in Base64EventIndex order
};
extern Base64ClassRecords gBase64ClassRecords;
