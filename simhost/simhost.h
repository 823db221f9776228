// The simulated host: loads the plug-in exactly as the real host does (in place, or a private
// copy for every host after the first, so each starts fresh) and plays the host's side of every
// entry point, accounting for every hold the plug-in takes.
// It sees the plug-in only through its one export and interface/REALplugin.h.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface/REALplugin.h"

namespace simhost {

struct Config {
  std::optional<double> hostVersion = 2020.02;  // nullopt: the host lacks "REALGetRBVersion"
  bool inRuntime = false;                       // false: the development environment
  std::set<std::string> hiddenEntryPoints;      // the resolver yields nil for these names
  bool nullResolver = false;                    // REALPluginMain receives a null resolver
  bool loadPlugin = true;           // false: no plug-in is loaded; in-process code uses Resolver()
  bool terminateStringData = true;  // "PluginGetStringData" data followed by a zero byte
  bool recordEntryCalls = true;     // keep EntryCalls() (benchmarks and qvzhost turn it off)
  // Dead records kept, with their hold histories, so that a late use of one shows as a use
  // after death; the oldest are freed beyond this (a late use of one is then an unknown
  // handle). Long runs keep few, so that memory stays flat however many calls they make.
  size_t deadRecordsKept = size_t{1} << 18;
  int registerClassDelayMs = 0;  // "PluginRegisterClass" takes this long (tick tests)
  // For tests only: several threads may call into the plug-in at once. The host's own
  // bookkeeping then runs under one lock, and calls capture no log lines.
  bool threadSafe = false;
  // With threadSafe: the first call of each of this many threads waits, once the host has
  // made its arguments and let go of its lock, until all of them are there, so that they
  // enter the plug-in at the same moment.
  int enterTogether = 0;
  // Empty: $QVZ_PLUGIN, else the plug-in file beside the program's own file, else the one
  // built in the same tree as this host.
  std::string pluginPath;
};

// A value passed to or returned from a registered function, as a script sees it.
struct Value {
  enum class Kind { Nil, String, Integer, Boolean, Double, Object };
  Kind kind = Kind::Nil;  // Nil: the nil string
  std::string bytes;      // String
  uint32_t encoding = kREALEncodingNone;
  int64_t integer = 0;
  bool boolean = false;
  double number = 0;
  REALobject object = nullptr;

  static Value Nil() { return {}; }
  static Value Str(std::string bytes, uint32_t encoding = kREALEncodingUTF8);
  static Value Bytes(std::string bytes) { return Str(std::move(bytes), kREALEncodingNone); }
  static Value Int(int64_t v);
  static Value Bool(bool v);
  static Value Double(double v);
  static Value Obj(REALobject o);

  bool IsNil() const { return kind == Kind::Nil; }
};

struct RaisedException {
  std::string className;
  std::optional<Value> message;  // nullopt: "Message" set to nil (or never set)
  int64_t errorNumber = -1;      // -1: never set
};

struct CallResult {
  Value result;                              // Kind::Nil for a nil string
  std::optional<RaisedException> exception;  // surfaced after the call returned
  std::vector<Value> byref;                  // the by-reference arguments after the call
  std::vector<std::string> log;              // log lines written during the call
};

// Thrown by Call()/CallMethod() (after the call has returned) when the plug-in broke a hold
// rule; the message gives each offending handle's history.
struct HoldBreach : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One call of an entry point by the plug-in.
struct EntryCall {
  std::string name;
  int64_t length = -1;    // byte count passed, where the entry point takes one
  int64_t encoding = -1;  // encoding passed, where the entry point takes one
};

struct RegisteredAttribute {
  std::optional<std::string> name, value;  // nullopt: a null text
};

struct RegisteredMethod {
  std::optional<std::string> declaration;
  uint32_t flags = 0;
  REALproc function = nullptr;
  REALproc secondFunction = nullptr;
  std::vector<RegisteredAttribute> attributes;
};

struct RegisteredProperty {
  std::optional<std::string> group, name, type;
  uint32_t flags = 0;
  REALproc getter = nullptr, setter = nullptr;  // REALstandardAccessor for the standard one
  int64_t param = 0;
  REALproc editor = nullptr;
  int64_t enumCount = 0;
  std::vector<RegisteredAttribute> attributes;
};

struct RegisteredEvent {
  std::optional<std::string> declaration;
  uint64_t word = 0;          // the word the host assigned (what GetEventInstance expects)
  uint64_t receivedWord = 0;  // the word as the plug-in passed it, before the host wrote its own
  std::vector<RegisteredAttribute> attributes;
};

struct RegisteredClass {
  const REALclassDefinition *record = nullptr;  // the plug-in's record, still live
  uint32_t version = 0;
  std::optional<std::string> name, superName;
  int64_t dataSize = 0;
  int64_t forSystemUse = 0;  // as the plug-in passed it (the host writes its offset after)
  uint32_t flags = 0;
  std::vector<RegisteredProperty> properties, sharedProperties;
  std::vector<RegisteredMethod> methods, sharedMethods;
  std::vector<RegisteredEvent> events;
  int64_t constantCount = 0, eventInstanceCount = 0, attributeCount = 0, delegateCount = 0,
          enumCount = 0;
};

struct RegisteredModule {
  const REALmoduleDefinition *record = nullptr;
  uint32_t version = 0;
  std::optional<std::string> name;
  std::vector<RegisteredMethod> methods;
  std::vector<RegisteredProperty> properties;
  int64_t constantCount = 0, structureCount = 0, enumCount = 0, attributeCount = 0,
          delegateCount = 0;
};

class Host {
 public:
  explicit Host(Config config = {});  // loads the plug-in (unless config.loadPlugin is false)
  ~Host();                            // the plug-in copy stays mapped, as in the real host
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  const Config &config() const;
  const std::string &PluginPath() const;  // the file the plug-in was loaded from; empty: none

  // What the load showed.
  std::optional<int32_t> AnnouncedVersion() const;  // "RegisterPluginVersion"'s argument
  const std::vector<std::string> &LoadLog() const;
  const std::vector<std::string> &Lookups() const;            // every name asked of the resolver
  const std::vector<std::string> &RegistrationOrder() const;  // "class N", "module N", "method D"
  const std::vector<RegisteredClass> &Classes() const;
  const std::vector<RegisteredModule> &Modules() const;
  const std::vector<RegisteredMethod> &Methods() const;  // registered one by one
  const std::vector<EntryCall> &EntryCalls() const;
  void ClearEntryCalls();

  // Calls as a script makes them, by the name in the declaration; omitted trailing
  // arguments take the declaration's defaults. Throws std::invalid_argument for an unknown
  // name or unsupported arguments, HoldBreach after a call that broke a hold rule.
  CallResult Call(const std::string &name, std::vector<Value> args = {});
  CallResult CallMethod(REALobject self, const std::string &name, std::vector<Value> args = {});

  // Shared property of a registered module, through its registered getter and setter.
  bool GetSharedBoolean(const std::string &module, const std::string &property);
  void SetSharedBoolean(const std::string &module, const std::string &property, bool value);

  // Objects of registered classes; the host owns the returned hold.
  REALobject NewObject(const std::string &className);
  void SetBoolean(REALobject o, const std::string &property, bool value);  // standard accessor
  bool GetBoolean(REALobject o, const std::string &property);
  void OnStart(REALobject o, std::function<void()> handler);
  void OnWorking(REALobject o, std::function<bool(double)> handler);
  void OnFinished(REALobject o, std::function<void(bool)> handler);
  // Run at every "REALYieldToRB"; may call back into the plug-in.
  void SetPendingWork(std::function<void()> work);

  // For in-process code under test (config.loadPlugin false): the host's resolver, host-owned
  // strings, and the hold check of a call made by hand.
  static REALResolver Resolver();
  REALstring NewString(const std::string &bytes, uint32_t encoding);  // host owns one hold
  void ReleaseString(REALstring s);                                   // drops the host's hold
  Value Read(REALstring s) const;  // contents and encoding; Nil for a null handle
  int PluginHolds(REALstring s) const;
  void BeginCall();  // start of a hand-made call
  // End of a hand-made call: `returned` is the result whose one hold passes to the host.
  // Throws HoldBreach like Call(). Returns the log lines written since BeginCall().
  std::vector<std::string> EndCall(REALstring returned = nullptr);
  std::optional<RaisedException> TakeException();

 private:
  struct State;
  State *state_;
};

}  // namespace simhost
