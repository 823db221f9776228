// The host object: loading the plug-in, what the load showed, objects and
// their events, and hand-made calls for in-process code.
#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "simhost/internal.h"
#include "simhost/library.h"

#ifndef QVZ_PLUGIN_PATH
// An empty fallback makes PluginPath skip the build-tree candidate, so a build that defines no
// path still compiles.
#define QVZ_PLUGIN_PATH ""
#endif

namespace simhost {

// Host owns this through a raw pointer, so both the destructor and the constructor's failure path
// must delete it.
struct Host::State {
  detail::HostState host;
  void *library = nullptr;  // the loaded plug-in (in place or a private copy)
  std::string pluginPath;   // the file it was loaded from
  explicit State(Config c) : host(std::move(c)) {}
};

namespace detail {
namespace {

// The plug-in named, else the one a release ships beside the program, else the one the build
// tree holds. A file named is loaded (or fails) as it is; a file sought must be there.
std::string PluginPath(const Config &config) {
  if (!config.pluginPath.empty()) return config.pluginPath;
  // A variable set to an empty string counts as unset, and the search goes on.
  if (const char *env = getenv("QVZ_PLUGIN"); env != nullptr && *env != '\0') return env;
  std::string tried;
  for (const std::string &sought : {PluginBesideProgram(), std::string(QVZ_PLUGIN_PATH)}) {
    if (sought.empty()) continue;
    if (IsFile(sought)) return sought;
    // Collects the misses for the error text: with /a and /b both absent it reads "found no
    // plug-in at /a, nor at /b". If both candidates are empty, the " at" part is dropped.
    tried += (tried.empty() ? "" : ", nor at ") + sought;
  }
  throw std::runtime_error("found no plug-in" + (tried.empty() ? "" : " at " + tried) +
                           "; QVZ_PLUGIN (or qvzhost's --plugin) names the file");
}

// Runs the plug-in's main inside a frame, so the load gets the same end-of-call checks as a later
// call. If main throws, the scope pops the frame and `loaded` stays false.
void Load(HostState *h, void *library) {
  auto main = reinterpret_cast<void (*)(REALResolver)>(LibraryEntry(library, "REALPluginMain"));
  if (main == nullptr) throw std::runtime_error("the plug-in exports no REALPluginMain");
  FrameScope scope(h);
  main(h->config.nullResolver ? nullptr : &ResolveEntry);
  h->loaded = true;
  CheckFrame(h, scope.frame());
  // End fills loadLog and pops the frame before any failure is thrown.
  std::unique_ptr<Frame> done = scope.End(&h->loadLog);
  ThrowFrameFailures(done.get());
}

// FindObject knows the handles of every host, so the owner must be compared as well. The record
// stays usable only while it is alive, so callers take the host's lock first.
ObjectRecord *ObjectOf(HostState *h, REALobject o) {
  ObjectRecord *rec = FindObject(o);
  if (rec == nullptr || rec->owner != h || rec->dead)
    throw std::invalid_argument("not a live object of this host");
  return rec;
}

const RegisteredProperty &InstanceProperty(HostState *h, ObjectRecord *rec,
                                           const std::string &name) {
  // Must come before the cast below: -1 as a size_t would index far past the end of `classes`.
  if (rec->classIndex < 0) throw std::invalid_argument("an exception has no such property");
  const auto &properties = h->classes[static_cast<size_t>(rec->classIndex)].properties;
  if (const RegisteredProperty *p = Named(properties, name)) return *p;
  throw std::invalid_argument("no property " + name);
}

// Finds where a property's bool sits in the object's memory. A getter and setter that both hold
// the address -1 mark the standard accessor, and `param` is then the byte offset within the
// class's instance data.
bool *StandardBoolean(HostState *h, ObjectRecord *rec, const std::string &name) {
  const RegisteredProperty &p = InstanceProperty(h, rec, name);
  const auto standard = reinterpret_cast<REALproc>(static_cast<intptr_t>(-1));
  if (p.getter != standard || p.setter != standard)
    throw std::invalid_argument(name + " has no standard accessor");
  const ClassExtra &extra = h->classExtras[static_cast<size_t>(rec->classIndex)];
  // The one byte must fit: with dataSize 4, param 3 passes (3 + 1 = 4) and param 4 is refused.
  // With an instance offset of 16, param 3 gives memory + 19.
  if (p.param < 0 || p.param + 1 > extra.dataSize)
    throw std::invalid_argument(name + " lies outside the instance data");
  return reinterpret_cast<bool *>(rec->memory + extra.offset + p.param);
}

const RegisteredProperty &SharedProperty(HostState *h, const std::string &module,
                                         const std::string &name) {
  for (const RegisteredModule &m : h->modules) {
    if (!m.name || *m.name != module) continue;
    // A module that lacks the property does not end the search, so a later module registered under
    // the same name can still supply it.
    if (const RegisteredProperty *p = Named(m.properties, name)) return *p;
  }
  throw std::invalid_argument("no shared property " + module + "." + name);
}

// Runs `body` as one call into the plug-in, with the hold checks after it.
template <class Body>
void AsCall(HostState *h, Body body) {
  // The lock is declared before the scope so that it is destroyed after it: if `body` throws, the
  // frame is popped with the lock still held.
  auto lock = LockHost(h);
  FrameScope scope(h);
  {
    // The inner block ends before CheckFrame, which takes the lock back for the checks. On a host
    // without thread-safe mode there is no lock to release and this does nothing.
    LockLetGo letGo(lock);
    body();
  }
  CheckFrame(h, scope.frame());
  std::unique_ptr<Frame> done = scope.End(nullptr);
  // Stored before the next line can throw, so TakeException still finds the exception when the
  // call also broke a hold rule.
  if (done->exception != nullptr) h->lastException = SurfaceException(done->exception);
  ThrowFrameFailures(done.get());
}

}  // namespace
}  // namespace detail

// The factories set `kind` and the field that goes with it, and leave the rest at their defaults,
// so a reader must look at `kind` first.
Value Value::Str(std::string bytes, uint32_t encoding) {
  Value v;
  v.kind = Kind::String;
  v.bytes = std::move(bytes);
  v.encoding = encoding;
  return v;
}

Value Value::Int(int64_t n) {
  Value v;
  v.kind = Kind::Integer;
  v.integer = n;
  return v;
}

Value Value::Bool(bool b) {
  Value v;
  v.kind = Kind::Boolean;
  v.boolean = b;
  return v;
}

Value Value::Double(double d) {
  Value v;
  v.kind = Kind::Double;
  v.number = d;
  return v;
}

Value Value::Obj(REALobject o) {
  Value v;
  v.kind = Kind::Object;
  v.object = o;
  return v;
}

Host::Host(Config config) : state_(new State(std::move(config))) {
  // Done before the load so that the host is already among the live ones while the plug-in's main
  // runs.
  detail::AddLiveHost(&state_->host);
  if (!state_->host.config.loadPlugin) return;
  try {
    state_->pluginPath = detail::PluginPath(state_->host.config);
    state_->library = detail::OpenPlugin(state_->pluginPath);
    detail::Load(&state_->host, state_->library);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the teardown is repeated here.
    // `library` is still null if finding or opening the plug-in failed, so ClosePlugin has to
    // accept null.
    detail::RemoveLiveHost(&state_->host);
    detail::DestroyHandles(&state_->host);
    detail::ClosePlugin(state_->library);
    delete state_;
    throw;
  }
}

Host::~Host() {
  // Leaves the live list first, so CurrentHost cannot fall back to a host being torn down. The
  // state goes last, because the steps before it read from it.
  detail::RemoveLiveHost(&state_->host);
  // The keys are the buffers themselves, released with free, so whatever fills this table must
  // allocate with malloc.
  for (auto &[data, issue] : state_->host.stringData) free(data);
  detail::DestroyHandles(&state_->host);
  detail::ClosePlugin(state_->library);
  delete state_;
}

const Config &Host::config() const { return state_->host.config; }
const std::string &Host::PluginPath() const { return state_->pluginPath; }
std::optional<int32_t> Host::AnnouncedVersion() const { return state_->host.announcedVersion; }
// These getters return references into the live state, not snapshots: later calls can change what
// they show, and they end with the host.
const std::vector<std::string> &Host::LoadLog() const { return state_->host.loadLog; }
const std::vector<std::string> &Host::Lookups() const { return state_->host.lookups; }
const std::vector<std::string> &Host::RegistrationOrder() const {
  return state_->host.registrationOrder;
}
const std::vector<RegisteredClass> &Host::Classes() const { return state_->host.classes; }
const std::vector<RegisteredModule> &Host::Modules() const { return state_->host.modules; }
const std::vector<RegisteredMethod> &Host::Methods() const { return state_->host.methods; }
const std::vector<EntryCall> &Host::EntryCalls() const { return state_->host.entryCalls; }
void Host::ClearEntryCalls() {
  auto lock = detail::LockHost(&state_->host);
  // Invalidates references and iterators to elements taken earlier from EntryCalls().
  state_->host.entryCalls.clear();
}

bool Host::GetSharedBoolean(const std::string &module, const std::string &property) {
  detail::HostState *h = &state_->host;
  const RegisteredProperty &p = detail::SharedProperty(h, module, property);
  if (p.getter == nullptr) throw std::invalid_argument(property + " has no getter");
  int32_t value = 0;
  detail::AsCall(h, [&] { value = reinterpret_cast<BooleanGetterProc>(p.getter)(); });
  // The getter answers with an int32_t, and any non-zero value counts as true.
  return value != 0;
}

void Host::SetSharedBoolean(const std::string &module, const std::string &property, bool value) {
  detail::HostState *h = &state_->host;
  const RegisteredProperty &p = detail::SharedProperty(h, module, property);
  if (p.setter == nullptr) throw std::invalid_argument(property + " has no setter");
  detail::AsCall(h, [&] { reinterpret_cast<BooleanSetterProc>(p.setter)(value ? 1 : 0); });
}

REALobject Host::NewObject(const std::string &className) {
  detail::HostState *h = &state_->host;
  auto lock = detail::LockHost(h);
  const int classIndex = detail::ClassIndex(h, className);
  if (classIndex < 0) throw std::invalid_argument("no registered class " + className);
  detail::ObjectRecord *rec = detail::MakeObject(h, className, classIndex, false, "host NewObject");
  if (rec == nullptr) throw std::bad_alloc();
  // The handle is the object's memory, not its record; FindObject leads back from one to the
  // other.
  return reinterpret_cast<REALobject>(rec->memory);
}

// The standard accessor may run on one thread while the plug-in reads the property on another.
// The compiler's atomic builtins rather than std::atomic_ref, which libc++ gained only in
// LLVM 19 (zig 0.11 brings LLVM 16's, and so do older Xcodes).
void Host::SetBoolean(REALobject o, const std::string &property, bool value) {
  detail::HostState *h = &state_->host;
  auto lock = detail::LockHost(h);
  bool *stored = detail::StandardBoolean(h, detail::ObjectOf(h, o), property);
  // The host's lock does not cover a plug-in thread reading this byte, hence the atomic store.
  // Relaxed order keeps the access itself whole but orders no other data around it.
  __atomic_store_n(stored, value, __ATOMIC_RELAXED);
}

bool Host::GetBoolean(REALobject o, const std::string &property) {
  detail::HostState *h = &state_->host;
  auto lock = detail::LockHost(h);
  bool *stored = detail::StandardBoolean(h, detail::ObjectOf(h, o), property);
  return __atomic_load_n(stored, __ATOMIC_RELAXED);
}

void Host::OnStart(REALobject o, std::function<void()> handler) {
  auto lock = detail::LockHost(&state_->host);
  // Replaces any earlier handler; an empty function removes it. OnWorking and OnFinished do the
  // same.
  detail::ObjectOf(&state_->host, o)->onStart = std::move(handler);
}

void Host::OnWorking(REALobject o, std::function<bool(double)> handler) {
  auto lock = detail::LockHost(&state_->host);
  detail::ObjectOf(&state_->host, o)->onWorking = std::move(handler);
}

void Host::OnFinished(REALobject o, std::function<void(bool)> handler) {
  auto lock = detail::LockHost(&state_->host);
  detail::ObjectOf(&state_->host, o)->onFinished = std::move(handler);
}

void Host::SetPendingWork(std::function<void()> work) {
  auto lock = detail::LockHost(&state_->host);
  // There is one slot, so a second call replaces work that is still waiting.
  state_->host.pendingWork = std::move(work);
}

// Hands out the real resolver even when the config made Load pass null to the plug-in.
REALResolver Host::Resolver() { return &detail::ResolveEntry; }

REALstring Host::NewString(const std::string &bytes, uint32_t encoding) {
  detail::HostState *h = &state_->host;
  auto lock = detail::LockHost(h);
  detail::StringRecord *rec = detail::MakeString(
      h, bytes.data(), static_cast<int64_t>(bytes.size()), encoding, false, "host NewString");
  if (rec == nullptr) throw std::bad_alloc();
  // BeginCall watches just the strings alive at that moment, so one made later is added here with
  // its present count of plug-in holds. If that count is 0 and the code under test leaves one
  // hold, the check can compare 1 with 0.
  if (detail::Frame *f = h->Innermost()) f->watched.push_back({rec, rec->pluginHolds});
  return reinterpret_cast<REALstring>(rec);
}

void Host::ReleaseString(REALstring s) {
  if (s == nullptr) return;
  auto lock = detail::LockHost(&state_->host);
  detail::StringRecord *rec = detail::FindString(s);
  if (rec == nullptr || rec->dead) throw std::invalid_argument("not a live string");
  // Gives up a host hold, never a plug-in one. If the host has none left, DropHold records a
  // breach and its false answer is not passed on.
  detail::DropHold(rec, false, "host ReleaseString");
}

Value Host::Read(REALstring s) const {
  if (s == nullptr) return Value::Nil();
  auto lock = detail::LockHost(&state_->host);
  detail::StringRecord *rec = detail::FindString(s);
  if (rec == nullptr || rec->dead) throw std::invalid_argument("not a live string");
  return detail::Contents(*rec);
}

int Host::PluginHolds(REALstring s) const {
  auto lock = detail::LockHost(&state_->host);
  detail::StringRecord *rec = detail::FindString(s);
  // An unknown handle gives 0 rather than an error, and a dead record still on file reports its
  // count, where Read would throw.
  return rec == nullptr ? 0 : rec->pluginHolds;
}

// Strings made before the call started are watched too, or a hold the code under test left
// on one of them would pass unseen.
void Host::BeginCall() {
  auto lock = detail::LockHost(&state_->host);
  // The frame stays open after this returns. EndCall must run on the same thread, since frames are
  // kept by thread id.
  detail::Frame *f = detail::BeginFrame(&state_->host);
  detail::WatchLiveHandles(&state_->host, f);
}

std::vector<std::string> Host::EndCall(REALstring returned) {
  detail::HostState *h = &state_->host;
  auto lock = detail::LockHost(h);
  if (h->Innermost() == nullptr) throw std::logic_error("EndCall without BeginCall");
  detail::StringRecord *rec = nullptr;
  if (returned != nullptr) {
    rec = detail::FindString(returned);
    // Recorded rather than thrown, so the frame is still checked and popped below; the breach
    // surfaces from ThrowFrameFailures.
    if (rec == nullptr)
      detail::RecordBreach(h, nullptr, "the returned value is no string handle of this host");
  }
  // Comes before CheckFrame, so that the handover of the result is accounted for when the holds
  // are checked.
  detail::PassReturned(h, rec, "returned");
  detail::CheckFrame(h, h->Innermost());
  std::vector<std::string> log;
  std::unique_ptr<detail::Frame> done = detail::EndFrame(h, &log);
  if (done->exception != nullptr) h->lastException = SurfaceException(done->exception);
  // Dropping a hold the host lacks would itself be a breach, hence the count test. Since this can
  // be the last hold, a caller who needs the text should Read it before EndCall.
  if (rec != nullptr && !rec->dead && rec->hostHolds > 0)
    detail::DropHold(rec, false, "host released the result");
  // Last, because it may throw: by now the frame is popped and the result released. The log is
  // lost in that case.
  detail::ThrowFrameFailures(done.get());
  return log;
}

CallResult Host::Call(const std::string &name, std::vector<Value> args) {
  detail::HostState *h = &state_->host;
  auto lock = detail::LockHost(h);
  const RegisteredMethod *method = detail::GlobalMethodNamed(h, name);
  if (method == nullptr) throw std::invalid_argument("no registered function " + name);
  // The lock is passed on rather than released here, so Invoke can let it go just while the
  // plug-in runs.
  return detail::Invoke(h, lock, *method, nullptr, std::move(args));
}

CallResult Host::CallMethod(REALobject self, const std::string &name, std::vector<Value> args) {
  detail::HostState *h = &state_->host;
  auto lock = detail::LockHost(h);
  detail::ObjectRecord *rec = detail::ObjectOf(h, self);
  if (rec->classIndex < 0) throw std::invalid_argument("an exception has no methods");
  const RegisteredMethod *method =
      detail::MethodNamed(h->classes[static_cast<size_t>(rec->classIndex)].methods, name);
  if (method == nullptr) throw std::invalid_argument("no method " + name);
  return detail::Invoke(h, lock, *method, self, std::move(args));
}

std::optional<RaisedException> Host::TakeException() {
  detail::HostState *h = &state_->host;
  auto lock = detail::LockHost(h);
  // Inside a hand-made call, what the plug-in raised so far.
  if (detail::Frame *f = h->Innermost(); f != nullptr && f->exception != nullptr) {
    detail::ObjectRecord *raised = f->exception;
    // Taking the exception clears it from the frame, so EndCall will not report it again through
    // lastException.
    f->exception = nullptr;
    return detail::SurfaceException(raised);
  }
  std::optional<RaisedException> e = std::move(state_->host.lastException);
  // A moved-from optional still holds a value, so without the reset the next call would return an
  // emptied exception.
  state_->host.lastException.reset();
  return e;
}

}  // namespace simhost
