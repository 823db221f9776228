// The Base64QVZ class methods: Base64 on large strings with the Start, Working and Finished
// events, yielding to the host and cancelling from Working. The handlers and whatever the host
// runs while it yields may re-enter the plug-in, this instance included, so every piece of
// working state lives in the locals of one call.
#include "script_functions/base64_class.h"

#include "codecs/base64_block.h"
#include "compiler/compiler.h"
#include "host/entry_points.h"
#include "host/string_views.h"
#include "process_state/globals.h"
#include "script_functions/base64_buffers.h"
#include "script_functions/functions.h"

namespace {

// Progress points act only where the input position is a multiple of this.
constexpr int64_t kProgressStep = 4096;
// Encoder groups start on multiples of 3, so they meet a multiple of 4096 every 12288 bytes.
constexpr int64_t kEncodeSlice = 3 * kProgressStep;

constexpr size_t kYieldByte = offsetof(Base64InstanceData, yield);

struct Handlers {
  StartEventProc start = nullptr;
  WorkingEventProc working = nullptr;
  FinishedEventProc finished = nullptr;
};

unsigned char *InstanceData(REALobject instance) {
  if (!instance || !gBase64ClassRecords.classRecord) return nullptr;
  return reinterpret_cast<unsigned char *>(instance) +
         gBase64ClassRecords.classRecord->forSystemUse;
}

// The word "GetEventInstance" expects for an event. Hosts that speak interface version 9 leave
// a pointer to their own record in the event instead; the word is that record's second field.
bool EventWord(int event, uint64_t *word) {
  if (!gBase64ClassRecords.events) return false;
  const uint64_t hostWord = gBase64ClassRecords.events[event].hostWord;
  if (CurrentREALControlVersion != 9) {
    *word = hostWord;
    return true;
  }
  const auto *record = reinterpret_cast<const HostEventRecord *>(static_cast<uintptr_t>(hostWord));
  if (!record) return false;  // the class was never registered: no handler to find
  *word = record->word;
  return true;
}

// The handlers live in the call's locals only. The instance's handler slots are left as the
// host made them: a shared instance would otherwise be written by every thread that calls it,
// and nothing reads the slots back.
void *FetchHandler(REALobject instance, int event) {
  uint64_t word = 0;
  if (!instance || !EventWord(event, &word)) return nullptr;
  return REALGetEventInstance(instance, word);
}

// Done first at every call of either method, also for a nil string.
Handlers FetchHandlers(REALobject instance) {
  Handlers handlers;
  handlers.start = reinterpret_cast<StartEventProc>(FetchHandler(instance, kStartEvent));
  handlers.working = reinterpret_cast<WorkingEventProc>(FetchHandler(instance, kWorkingEvent));
  handlers.finished = reinterpret_cast<FinishedEventProc>(FetchHandler(instance, kFinishedEvent));
  return handlers;
}

// Read afresh at every acting point: the script may change Yield from its Working handler,
// or from another thread while this one works, hence the atomic read.
bool YieldWanted(REALobject instance) {
  unsigned char *data = InstanceData(instance);
  return data && QVZ_ATOMIC_LOAD_RELAXED(&data[kYieldByte]) != 0;
}

// The progress point before a group that starts at input position p. True when the script
// cancelled the work here; Finished(true) has then been sent.
bool CancelledAt(REALobject instance, const Handlers &handlers, int64_t p, int64_t length) {
  if (p % kProgressStep != 0) return false;
  if (YieldWanted(instance)) REALYieldToRB();
  if (!handlers.working) return false;
  if (!handlers.working(instance, static_cast<double>(p) / static_cast<double>(length))) {
    return false;
  }
  if (handlers.finished) handlers.finished(instance, true);
  return true;
}

// The decoder's next stop: the next multiple of the progress step above p, or the end.
int64_t NextDecodeLimit(int64_t p, int64_t length) {
  const int64_t blockStart = p - p % kProgressStep;
  return length - blockStart > kProgressStep ? blockStart + kProgressStep : length;
}

}  // namespace

Base64ClassRecords gBase64ClassRecords = {nullptr, nullptr};

REALstring EncodeBase64e(REALobject instance, REALstring s, int64_t breakposition,
                         REALstring breakstring) {
  const Handlers handlers = FetchHandlers(instance);
  if (!s) return nullptr;
  rbData input(s);
  rbData lineBreak(breakstring);
  const int64_t size = Base64EncodedLength(input.length, breakposition, lineBreak.length);
  OutputBuffer buffer;
  if (!ReserveOutput(&buffer, size)) return nullptr;
  unsigned char *out = buffer.bytes;

  if (handlers.start) handlers.start(instance);
  Base64EncodeState line;
  int64_t written = 0;
  for (int64_t p = 0; p < input.length; p += kEncodeSlice) {
    if (CancelledAt(instance, handlers, p, input.length)) return nullptr;
    const int64_t n = input.length - p < kEncodeSlice ? input.length - p : kEncodeSlice;
    written += encode64_slice(input.data + p, out + written, n, breakposition, lineBreak.data,
                              lineBreak.length, &line);
  }
  if (handlers.finished) handlers.finished(instance, false);
  return BuildEncodedText(out, written, breakposition, lineBreak);
}

REALstring DecodeBase64e(REALobject instance, REALstring s) {
  const Handlers handlers = FetchHandlers(instance);
  if (!s) return nullptr;
  rbData input(s);
  OutputBuffer buffer;
  if (!ReserveDecodeOutput(&buffer, input.length)) return nullptr;
  unsigned char *out = buffer.bytes;

  if (handlers.start) handlers.start(instance);
  // A group starts where the previous one ended, before any skipped characters.
  Base64DecodeCursor cursor;
  while (!cursor.ended && cursor.position < input.length) {
    if (CancelledAt(instance, handlers, cursor.position, input.length)) return nullptr;
    decode64_until(input.data, out, input.length, NextDecodeLimit(cursor.position, input.length),
                   &cursor);
  }
  if (handlers.finished) handlers.finished(instance, false);
  return BuildDecodedResult(out, cursor.written, cursor.highBit);
}
