// The simulated host's own state: handle records with their hold history, call frames, what
// the plug-in registered, and the process-wide "current host" the context-free entry points
// serve. Private to simhost/.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "simhost/declaration.h"
#include "simhost/simhost.h"

namespace simhost::detail {

struct HostState;

enum class HoldEventKind : uint8_t {
  Create,
  Lock,
  Unlock,
  PassToHost,
  PassToVariable,
  HostHold,
  HostRelease,
  OverUnlock,
  UseAfterDeath,
  Death,
};

// One step in a handle's life, with the holds as they stood after it.
struct HoldEvent {
  HoldEventKind kind;
  int32_t hostHolds;
  int32_t pluginHolds;
  const char *where;  // entry point or host operation; a static text
};

struct Handle {
  enum class Kind : uint8_t { String, Object };

  explicit Handle(Kind k) : kind(k) {}
  virtual ~Handle() = default;

  Kind kind;
  uint64_t serial = 0;
  HostState *owner = nullptr;
  int32_t hostHolds = 0;
  int32_t pluginHolds = 0;
  bool dead = false;
  bool byPlugin = false;  // made by an entry point the plug-in called
  std::vector<HoldEvent> history;
  uint32_t droppedEvents = 0;  // history is trimmed in the middle on long-lived handles
};

// The handle a REALstring points at. Bytes live in an exact-size buffer of length + 1.
struct StringRecord : Handle {
  StringRecord() : Handle(Kind::String) {}
  ~StringRecord() override;

  char *bytes = nullptr;
  int64_t length = 0;
  uint32_t encoding = kREALEncodingNone;
};

// The handle a REALobject points at is `memory`; instance data of a registered class starts
// at the class's offset inside it.
struct ObjectRecord : Handle {
  ObjectRecord() : Handle(Kind::Object) {}
  ~ObjectRecord() override;

  unsigned char *memory = nullptr;
  int classIndex = -1;  // into HostState::classes; -1 for the exception classes
  std::string className;
  REALstring message = nullptr;  // exception "Message", one host hold
  int64_t errorNumber = -1;
  std::function<void()> onStart;
  std::function<bool(double)> onWorking;
  std::function<void(bool)> onFinished;
};

struct Breach {
  const Handle *handle;  // may be null (string-data records, unknown handles)
  std::string what;
};

// One call into the plug-in (or a load, or a hand-made call); frames nest.
struct Frame {
  int64_t logStart = 0;
  size_t depth = 0;
  HostState *savedCurrent = nullptr;
  std::vector<Handle *> created;                      // by the plug-in, during this frame
  std::vector<std::pair<Handle *, int32_t>> watched;  // handles given, plug-in holds before
  std::vector<Breach> breaches;
  ObjectRecord *exception = nullptr;  // raised, with one host hold
  std::exception_ptr handlerError;    // thrown by test code called from inside the plug-in
};

struct StringDataIssue {
  uint64_t serial;
  size_t depth;            // frame depth when issued, on the thread it was issued to
  std::thread::id thread;  // only that thread's frames are answerable for it
  bool reported = false;
};

struct EventSlot {
  std::string name;  // "Start", "Working", "Finished"
  uint64_t word = 0;
  std::unique_ptr<HostEventRecord> record;  // written into the plug-in's record on a v9 host
};

struct ClassExtra {
  int64_t offset = 0;  // instance data offset written into forSystemUse
  int64_t dataSize = 0;
  std::vector<EventSlot> events;
};

struct HostState {
  explicit HostState(Config c)
      : config(std::move(c)),
        countsStringHolds(Offers("REALLockString") && Offers("REALUnlockString")),
        disposesStringData(Offers("PluginDisposeStringData")) {}

  Config config;
  // Read from the config once: every string hold and every call asks.
  bool countsStringHolds;   // the host offers both halves of the string lock pair
  bool disposesStringData;  // the host offers "PluginDisposeStringData"
  std::optional<int32_t> announcedVersion;
  bool loaded = false;           // REALPluginMain has returned
  std::atomic<int> arrivals{0};  // threads whose first call waits to enter with the others
  std::vector<std::string> loadLog, lookups, registrationOrder;
  std::vector<RegisteredClass> classes;
  std::vector<ClassExtra> classExtras;
  std::vector<RegisteredModule> modules;
  std::vector<RegisteredMethod> methods;
  std::vector<EntryCall> entryCalls;

  // Each thread's calls nest on their own; a host that is not thread-safe has one stack.
  std::unordered_map<std::thread::id, std::vector<std::unique_ptr<Frame>>> frames;
  std::vector<Breach> strayBreaches;  // breaches outside any frame
  std::optional<RaisedException> lastException;
  std::function<void()> pendingWork;

  std::unordered_set<Handle *> live;  // handles with a hold left, for hand-made calls to watch
  std::deque<Handle *> deadQueue;     // dead records kept so a late use is seen as a breach
  std::unordered_map<void *, StringDataIssue> stringData;
  // Each declaration read once, at its first call, by its text.
  std::unordered_map<std::string, Declaration> declarations;
  uint64_t nextSerial = 1;
  uint64_t nextEventWord = 0x4500;

  Frame *Innermost() const {
    auto it = frames.find(std::this_thread::get_id());
    return it == frames.end() || it->second.empty() ? nullptr : it->second.back().get();
  }
  size_t Depth() const {
    auto it = frames.find(std::this_thread::get_id());
    return it == frames.end() ? 0 : it->second.size();
  }
  bool Offers(const char *entry) const { return config.hiddenEntryPoints.count(entry) == 0; }
};

// The first registration (class, module or property) named `name`, or null.
template <class Registered>
const Registered *Named(const std::vector<Registered> &all, std::string_view name) {
  for (const Registered &r : all)
    if (r.name && *r.name == name) return &r;
  return nullptr;
}

// The index of the registered class named `name` in HostState::classes, or -1.
inline int ClassIndex(const HostState *h, std::string_view name) {
  const RegisteredClass *c = Named(h->classes, name);
  return c == nullptr ? -1 : static_cast<int>(c - h->classes.data());
}

// ----- the current host -----------------------------------------------------------------
// During loads and calls on this thread, the host called; else the most recently made live host.
HostState *CurrentHost();
void SetCurrentHost(HostState *h);
HostState *ExplicitCurrentHost();
void AddLiveHost(HostState *h);
void RemoveLiveHost(HostState *h);

// ----- thread-safe mode --------------------------------------------------------------------
// For a host made with Config::threadSafe, one process-wide lock serialises the host's own
// bookkeeping (handle records and their holds, frames, tables). It is never held while the
// plug-in or test code runs, so the plug-in's own calls run side by side. For any other host
// the lock is not taken.
std::unique_lock<std::recursive_mutex> LockHost(const HostState *h);

// Lets the host's lock go while the plug-in or test code runs, and takes it back when the
// scope ends, on every path.
class LockLetGo {
 public:
  explicit LockLetGo(std::unique_lock<std::recursive_mutex> &lock)
      : lock_(lock), released_(lock.owns_lock()) {
    if (released_) lock_.unlock();
  }
  ~LockLetGo() {
    if (released_) lock_.lock();
  }
  LockLetGo(const LockLetGo &) = delete;
  LockLetGo &operator=(const LockLetGo &) = delete;

 private:
  std::unique_lock<std::recursive_mutex> &lock_;
  bool released_;
};

// ----- handles (handles.cpp) --------------------------------------------------------------
StringRecord *FindString(REALstring s);  // null when not a handle of any host
ObjectRecord *FindObject(REALobject o);
Value Contents(const StringRecord &rec);  // the bytes and encoding, as a script reads them
StringRecord *MakeString(HostState *h, const void *bytes, int64_t length, uint32_t encoding,
                         bool byPlugin, const char *where);
ObjectRecord *MakeObject(HostState *h, const std::string &className, int classIndex, bool byPlugin,
                         const char *where);
void Note(Handle *rec, HoldEventKind kind, const char *where);
void AddHold(Handle *rec, bool plugin, const char *where);
// Drops one hold; answers false (recording a breach) when that side has none left.
bool DropHold(Handle *rec, bool plugin, const char *where);
void PassPluginHold(Handle *rec, HoldEventKind kind, const char *where);
void RecordBreach(HostState *h, const Handle *rec, std::string what);
// Checks a handle an entry point received: known and alive. Records a breach otherwise.
StringRecord *LiveString(REALstring s, const char *where);
ObjectRecord *LiveObject(REALobject o, const char *where);
std::string Describe(const Handle *rec);
// Adds every live handle of the host to the frame's watch list: a hand-made call may pass any
// of them to the code under test.
void WatchLiveHandles(HostState *h, Frame *f);
void DestroyHandles(HostState *h);

// ----- entry-point tables -----------------------------------------------------------------
struct NamedEntry {
  const char *name;
  void *function;
};

template <auto F>
struct Serialized;

template <class R, class... A, R (*F)(A...)>
struct Serialized<F> {
  static R Call(A... args) {
    auto lock = LockHost(CurrentHost());
    return F(args...);
  }
};

// The address the resolver hands out for `F`, of the entry point's type `Proc`: `F` under
// the host's lock.
template <class Proc, auto F>
void *Address() {
  static_assert(std::is_same_v<Proc, decltype(F)>, "the entry point's type");
  return reinterpret_cast<void *>(&Serialized<F>::Call);
}

// For an entry point that runs test code and takes the lock itself, only around its
// bookkeeping.
template <class Proc, auto F>
void *SelfLockingAddress() {
  static_assert(std::is_same_v<Proc, decltype(F)>, "the entry point's type");
  return reinterpret_cast<void *>(F);
}

// The address of `name` in one of the host's tables of entry points, or null.
template <size_t N>
void *FindEntry(const NamedEntry (&table)[N], const char *name) {
  for (const NamedEntry &e : table)
    if (std::string_view(e.name) == name) return e.function;
  return nullptr;
}

// ----- entry-point bookkeeping ------------------------------------------------------------
void RecordEntry(HostState *h, const char *name, int64_t length = -1, int64_t encoding = -1);
void *ResolveEntry(const char *name);  // the host's resolver

// ----- registration (registration.cpp) ---------------------------------------------------
void *RegistrationEntry(const char *name);

// ----- strings and objects ---------------------------------------------------------------
void *StringEntry(const char *name);
void *ObjectEntry(const char *name);
std::optional<RaisedException> SurfaceException(ObjectRecord *exception);

// ----- frames (frames.cpp) ----------------------------------------------------------------
Frame *BeginFrame(HostState *h);
// Runs the end-of-call checks on the innermost frame and pops it. Fills `log`; leaves the
// breaches and any handler error in the returned frame for the caller to throw.
std::unique_ptr<Frame> EndFrame(HostState *h, std::vector<std::string> *log);
void CheckFrame(HostState *h, Frame *f);
// Throws what a finished frame left: a handler's exception first, then a HoldBreach.
void ThrowFrameFailures(Frame *f);

// One call's frame: pushed when the scope starts, popped by End(), or, when something threw
// before that, popped and dropped when the scope ends, so that standard error's capture and
// the current host are restored on every path. The host's lock is held at both ends.
class FrameScope {
 public:
  explicit FrameScope(HostState *h) : h_(h), frame_(BeginFrame(h)) {}
  ~FrameScope() {
    if (frame_ != nullptr) EndFrame(h_, nullptr);
  }
  FrameScope(const FrameScope &) = delete;
  FrameScope &operator=(const FrameScope &) = delete;

  Frame *frame() const { return frame_; }
  std::unique_ptr<Frame> End(std::vector<std::string> *log) {
    frame_ = nullptr;
    return EndFrame(h_, log);
  }

 private:
  HostState *h_;
  Frame *frame_;
};

void PassReturned(HostState *h, StringRecord *returned, const char *where);

// ----- calls by declaration (calls.cpp) -----------------------------------------------------
const RegisteredMethod *MethodNamed(const std::vector<RegisteredMethod> &methods,
                                    const std::string &name);
// A global function: from a registered module first, then the one-by-one registrations.
const RegisteredMethod *GlobalMethodNamed(HostState *h, const std::string &name);
// Calls a registered function as a script would; `self` is null for a global function.
// `lock` (from LockHost) is let go while the plug-in runs.
CallResult Invoke(HostState *h, std::unique_lock<std::recursive_mutex> &lock,
                  const RegisteredMethod &method, REALobject self, std::vector<Value> args);

}  // namespace simhost::detail
