// Calls of registered functions by the name in their declaration, with the script's
// arguments, the by-reference variables and the hold checks after the call.
#include <stdexcept>
#include <string>
#include <thread>

#include "simhost/declaration.h"
#include "simhost/internal.h"

namespace simhost::detail {
namespace {

// Every parameter of the registered functions (strings, objects, integers, booleans and the
// addresses of by-reference variables) travels in an integer register on x86-64, so one
// call shape serves them all; a callee ignores the registers it does not take.
using IntegerCall = uintptr_t (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
// An instance takes one of these slots, which leaves a class method five declared parameters.
constexpr size_t kRegisterSlots = 6;

// One argument as it lives on the host's side during the call.
struct Slot {
  ParamType type = ParamType::String;
  bool byRef = false;
  StringRecord *string = nullptr;  // a string argument or a by-reference variable's value
  // Starts as the handle of `string`; the callee may overwrite it, and the difference between the
  // two afterwards shows that the variable was changed.
  REALstring variable = nullptr;   // by-reference string variable
  int64_t integer = 0;             // integer argument or by-reference integer variable
};

const char *TypeName(ParamType t) {
  switch (t) {
    case ParamType::String:
      return "string";
    case ParamType::Integer:
      return "integer";
    case ParamType::Boolean:
      return "boolean";
    case ParamType::Double:
      return "double";
  }
  return "?";
}

// Does not return: MakeSlot relies on the throw to leave its switch without a usable slot.
void Mismatch(const Declaration &d, const Parameter &p, const char *what) {
  throw std::invalid_argument(d.name + ": parameter " + p.name + " as " + TypeName(p.type) +
                              " got " + what);
}

std::vector<Value> WithDefaults(const Declaration &d, std::vector<Value> args) {
  if (args.size() > d.parameters.size())
    throw std::invalid_argument(d.name + ": too many arguments");
  // Only trailing arguments can be left out: with three parameters and one argument, the defaults
  // of the second and third are appended in order.
  for (size_t i = args.size(); i < d.parameters.size(); ++i) {
    const Parameter &p = d.parameters[i];
    if (!p.defaultValue) throw std::invalid_argument(d.name + ": " + p.name + " has no default");
    args.push_back(*p.defaultValue);
  }
  return args;
}

StringRecord *HostString(HostState *h, const Value &v) {
  // Nil travels as a null handle, while an empty string still gets a record of its own.
  if (v.IsNil()) return nullptr;
  StringRecord *rec = MakeString(h, v.bytes.data(), static_cast<int64_t>(v.bytes.size()),
                                 v.encoding, false, "host argument");
  if (rec == nullptr) throw std::bad_alloc();
  return rec;
}

Slot MakeSlot(HostState *h, const Declaration &d, const Parameter &p, const Value &v) {
  Slot slot;
  slot.type = p.type;
  slot.byRef = p.byRef;
  switch (p.type) {
    case ParamType::String:
      if (v.kind != Value::Kind::String && !v.IsNil()) Mismatch(d, p, "a non-string");
      slot.string = HostString(h, v);
      slot.variable = reinterpret_cast<REALstring>(slot.string);
      break;
    case ParamType::Integer:
      // A boolean is accepted for an integer parameter as 1 or 0, but an integer is refused for a
      // boolean one.
      if (v.kind == Value::Kind::Integer)
        slot.integer = v.integer;
      else if (v.kind == Value::Kind::Boolean)
        slot.integer = v.boolean ? 1 : 0;
      else
        Mismatch(d, p, "a non-integer");
      break;
    case ParamType::Boolean:
      if (v.kind != Value::Kind::Boolean) Mismatch(d, p, "a non-boolean");
      slot.integer = v.boolean ? 1 : 0;
      break;
    case ParamType::Double:
      Mismatch(d, p, "a value this host cannot pass");
  }
  return slot;
}

// Takes the slot by reference because a by-reference parameter passes an address inside it. The
// slot must therefore stay in place until the call is over and the variable has been read back.
uintptr_t RegisterOf(Slot &slot) {
  if (slot.byRef) {
    if (slot.type == ParamType::String) return reinterpret_cast<uintptr_t>(&slot.variable);
    return reinterpret_cast<uintptr_t>(&slot.integer);
  }
  if (slot.type == ParamType::String) return reinterpret_cast<uintptr_t>(slot.string);
  return static_cast<uintptr_t>(slot.integer);
}

Value ReadString(const StringRecord *rec) {
  // A dead record reads as nil, so its contents are not touched after its end.
  if (rec == nullptr || rec->dead) return Value::Nil();
  return Contents(*rec);
}

// A by-reference string variable the plug-in changed now holds the new value's creation
// hold; the host releases the old value. Answers the variable's value after the call.
StringRecord *SettleStringVariable(HostState *h, Slot &slot) {
  REALstring now = slot.variable;
  // The same handle means the plug-in left the variable alone; the host's hold stays in the slot
  // for the final release.
  if (now == reinterpret_cast<REALstring>(slot.string)) return slot.string;
  StringRecord *next = nullptr;
  if (now != nullptr) {
    next = FindString(now);
    if (next == nullptr || next->dead) {
      RecordBreach(h, next, "a by-reference variable was given a value that is no live string");
      // After the breach is recorded the value counts as nil, so nothing later reads or releases
      // it.
      next = nullptr;
    } else if (next->pluginHolds < 1) {
      RecordBreach(h, next, "stored in a by-reference variable without a hold to pass");
    } else {
      PassPluginHold(next, HoldEventKind::PassToVariable, "by-reference variable");
    }
  }
  if (slot.string != nullptr) DropHold(slot.string, false, "old by-reference value released");
  // The slot now names the new value, so the release loop at the end of Invoke drops that one and
  // not the old value a second time.
  slot.string = next;
  return next;
}

const Declaration &DeclarationOf(HostState *h, const std::string &text) {
  auto it = h->declarations.find(text);
  // A text is parsed at its first use only. If parsing throws, no entry is stored.
  if (it == h->declarations.end()) it = h->declarations.emplace(text, ParseDeclaration(text)).first;
  return it->second;
}

void Release(StringRecord *rec, const char *where) {
  // The checks let callers pass any slot's record: null, already dead, or one on which the host
  // has no hold left, such as a value stored without a hold to pass.
  if (rec != nullptr && !rec->dead && rec->hostHolds > 0) DropHold(rec, false, where);
}

// Config::enterTogether: holds this thread's first call until every thread's has come.
void EnterTogether(HostState *h) {
  // Remembers the host this thread last arrived at, so that its later calls there are not counted
  // again. With enterTogether at 4, three threads spin until the fourth raises arrivals to 4.
  thread_local const HostState *entered = nullptr;
  const int together = h->config.threadSafe ? h->config.enterTogether : 0;
  if (together <= 0 || entered == h) return;
  entered = h;
  h->arrivals.fetch_add(1);
  while (h->arrivals.load() < together) std::this_thread::yield();
}

}  // namespace

const RegisteredMethod *MethodNamed(const std::vector<RegisteredMethod> &methods,
                                    const std::string &name) {
  // The first match wins, and registrations without a declaration are passed over. The pointer
  // leads into the vector, so it holds only while the vector is unchanged.
  for (const RegisteredMethod &m : methods)
    if (m.declaration && DeclaredName(*m.declaration) == name) return &m;
  return nullptr;
}

const RegisteredMethod *GlobalMethodNamed(HostState *h, const std::string &name) {
  // Modules are searched in order before the host's own list, so a module's method hides one of
  // the same name there.
  for (const RegisteredModule &module : h->modules)
    if (const RegisteredMethod *m = MethodNamed(module.methods, name)) return m;
  return MethodNamed(h->methods, name);
}

// Runs one call from start to end: arguments become slots, slots become register values, and after
// the call the result and by-reference variables are read before the host drops its holds. Bad
// declarations and argument counts throw before any string is created.
CallResult Invoke(HostState *h, std::unique_lock<std::recursive_mutex> &lock,
                  const RegisteredMethod &method, REALobject self, std::vector<Value> args) {
  if (!method.declaration || method.function == nullptr)
    throw std::invalid_argument("a registration without declaration or function");
  const Declaration &d = DeclarationOf(h, *method.declaration);
  args = WithDefaults(d, std::move(args));
  if (d.parameters.size() + (self ? 1 : 0) > kRegisterSlots)
    throw std::invalid_argument(d.name + ": more parameters than this host can pass");

  FrameScope scope(h);
  Frame *frame = scope.frame();
  std::vector<Slot> slots;
  uintptr_t regs[kRegisterSlots] = {};
  size_t next = 0;
  if (self != nullptr) {
    ObjectRecord *obj = LiveObject(self, "method call");
    // The plug-in's hold count from before the call is kept with the record in the frame, as the
    // starting point for the check afterwards.
    if (obj != nullptr) frame->watched.push_back({obj, obj->pluginHolds});
    regs[next++] = reinterpret_cast<uintptr_t>(self);
  }
  try {
    for (size_t i = 0; i < d.parameters.size(); ++i)
      slots.push_back(MakeSlot(h, d, d.parameters[i], args[i]));
  } catch (...) {
    // When the third argument fails, the strings of the first two already exist, and the normal
    // release below is not reached.
    for (Slot &slot : slots) Release(slot.string, "argument released");
    throw;
  }
  // Registers are filled in a second loop because push_back may move the slots; an address taken
  // while the vector was still growing could point at freed memory.
  for (Slot &slot : slots) {
    if (slot.string != nullptr) frame->watched.push_back({slot.string, slot.string->pluginHolds});
    regs[next++] = RegisterOf(slot);
  }

  uintptr_t raw = 0;
  {
    LockLetGo letGo(lock);
    // Waiting happens inside the block that lets go of the lock, since the other threads need it
    // to get as far as their own arrival.
    EnterTogether(h);
    raw = reinterpret_cast<IntegerCall>(method.function)(regs[0], regs[1], regs[2], regs[3],
                                                         regs[4], regs[5]);
  }

  CallResult out;
  StringRecord *returned = nullptr;
  if (d.returnType == ParamType::String && raw != 0) {
    returned = FindString(reinterpret_cast<REALstring>(raw));
    if (returned == nullptr)
      RecordBreach(h, nullptr, d.name + " returned something that is no string handle");
    PassReturned(h, returned, "returned");
    // The value is read here, before the host's hold on the returned string is dropped below.
    out.result = ReadString(returned);
  } else if (d.returnType == ParamType::Integer) {
    out.result = Value::Int(static_cast<int64_t>(raw));
  } else if (d.returnType == ParamType::Boolean) {
    // A boolean return defines only the low byte of the register, so 0x1200 counts as false and
    // 0x1201 as true.
    out.result = Value::Bool((raw & 0xFF) != 0);
  }
  // Values are appended in parameter order without the by-value ones: if only the second parameter
  // is by reference, its value is byref[0].
  for (Slot &slot : slots) {
    if (!slot.byRef) continue;
    if (slot.type == ParamType::String)
      out.byref.push_back(ReadString(SettleStringVariable(h, slot)));
    else
      out.byref.push_back(Value::Int(slot.integer));
  }
  // The check comes before the host drops its argument and result holds, so those releases play no
  // part in it.
  CheckFrame(h, frame);
  for (Slot &slot : slots) Release(slot.string, "argument released");
  Release(returned, "result released");
  std::unique_ptr<Frame> done = scope.End(&out.log);
  if (done->exception != nullptr) out.exception = SurfaceException(done->exception);
  // Failures are thrown last, when the arguments and the result have been released and the frame
  // has ended, so a throw here leaves none of them held by this call.
  ThrowFrameFailures(done.get());
  return out;
}

}  // namespace simhost::detail
