// What the simulated host does around a call besides the holds of plain arguments: by-reference
// variables, raised exceptions and the string data of "PluginGetStringData", each with the
// faults of a plug-in it must not let pass.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>

#include "simhost_fakes.h"

namespace {

using simhost::Host;
using simhost::Value;
using simhost_fakes::BreachOf;
using simhost_fakes::Build;
using simhost_fakes::Code;
using simhost_fakes::Entry;
using simhost_fakes::ExpectAllIn;
using simhost_fakes::NoPlugin;
using simhost_fakes::RegisterFakes;
using simhost_fakes::Unlock;

// ----- by-reference variables --------------------------------------------------------------

int64_t StoreNew(REALstring *name, int64_t *mode) {
  *name = Build("new");
  *mode = 0644;
  return 1;
}
// Swaps the variable to nil without unlocking the old string, since that hold belongs to the
// variable. The mode is left unwritten, so the test expects the 5 it passed in.
int64_t StoreNil(REALstring *name, int64_t *) {
  *name = nullptr;
  return 1;
}
// The control case: with nothing stored, the caller must get back "old" and 5 as it passed them.
int64_t LeaveAlone(REALstring *, int64_t *) { return 1; }
int64_t StoreWithoutHold(REALstring *name, int64_t *) {
  // Build hands over one hold and the unlock gives it up, so what is stored afterwards is a
  // pointer to a string that has already died.
  REALstring s = Build("gone");
  Unlock(s);  // its last hold: the variable is given a dead string
  *name = s;
  return 1;
}
int64_t ReleaseOldValue(REALstring *name, int64_t *) {
  // The expected history shows the argument starting with one host hold and none of the plug-in,
  // so this unlock has nothing it may take.
  Unlock(*name);  // the old value belongs to the variable, not to the plug-in
  *name = Build("new");
  return 1;
}
// The result and the variable share one creation hold, which can pass only once.
REALstring ReturnAndStore(REALstring *name, int64_t *) {
  // The result takes the creation hold first, as the expected "pass to host by returned" shows, so
  // the breach is reported against the variable.
  REALstring s = Build("both");
  *name = s;
  return s;
}

// ----- exceptions ----------------------------------------------------------------------------

REALobject NewException(const char *className, const char *message, int64_t number) {
  // The new object comes with one hold, which goes to the caller along with the return value:
  // RaiseBalanced gives it up and RaiseAndLeak does not.
  REALobject e = Entry<PluginNewInstanceProc>("PluginNewInstance")(className);
  REALstring text = Build(message);
  Entry<REALSetPropValueStringProc>("REALSetPropValueString")(e, "Message", text);
  // Ends the hold Build gave. The property does not depend on it, as the message is still readable
  // after the call in RaisedExceptionSurfacesAfterTheCall.
  Unlock(text);
  Entry<REALSetPropValueIntegerProc>("REALSetPropValueInteger")(e, "ErrorNumber", number);
  return e;
}
REALstring RaiseBalanced(REALstring) {
  REALobject e = NewException("OutOfBoundsException", "too far", 7);
  Entry<RuntimeRaiseExceptionProc>("RuntimeRaiseException")(e);
  // Raising takes a host hold of its own, so the creation hold can be given up here and the
  // exception still reaches the caller.
  Entry<REALUnlockObjectProc>("REALUnlockObject")(e);
  return nullptr;
}
REALstring RaiseAndLeak(REALstring) {
  // The creation hold is never given up, which is the "1 holds of the plug-in" the breach message
  // counts; the hold taken by raising is listed apart, as the host's.
  REALobject e = NewException("RuntimeException", "kept", 1);
  Entry<RuntimeRaiseExceptionProc>("RuntimeRaiseException")(e);
  return nullptr;
}

// ----- string data ---------------------------------------------------------------------------

REALstring DataDisposed(REALstring s) {
  REALstringData data = {};
  if (!Entry<PluginGetStringDataProc>("PluginGetStringData")(s, kREALEncodingUTF16, &data))
    return nullptr;
  // The length is a count of bytes: "hé" in UTF-16 gives 4. The result is built while the record
  // still holds the data, so this must come before the disposal.
  REALstring out = Entry<REALBuildStringWithEncodingProc>("REALBuildStringWithEncoding")(
      data.data, static_cast<int32_t>(data.length), kREALEncodingUTF16);
  Entry<PluginDisposeStringDataProc>("PluginDisposeStringData")(&data);
  return out;
}
// Leaves the record undisposed when it goes out of scope. That is a breach on a host that offers
// disposal and none on a host that hides it, so two tests use this function.
REALstring DataKept(REALstring s) {
  REALstringData data = {};
  Entry<PluginGetStringDataProc>("PluginGetStringData")(s, kREALEncodingUTF8, &data);
  return nullptr;
}
REALstring DataDisposedTwice(REALstring s) {
  REALstringData data = {};
  Entry<PluginGetStringDataProc>("PluginGetStringData")(s, kREALEncodingUTF8, &data);
  // The copy is taken before the first disposal, so the second one presents the same contents even
  // if the first call changes the record it is given.
  REALstringData copy = data;
  Entry<PluginDisposeStringDataProc>("PluginDisposeStringData")(&data);
  Entry<PluginDisposeStringDataProc>("PluginDisposeStringData")(&copy);
  return nullptr;
}
REALstring DataNeverFilled(REALstring s) {
  // Zeroed, so that the disposal below gets a record with known empty contents rather than
  // whatever was on the stack.
  REALstringData data = {};
  // No encoding cannot be converted: the call answers false and leaves nothing to dispose.
  if (!Entry<PluginGetStringDataProc>("PluginGetStringData")(s, kREALEncodingNone, &data))
    Entry<PluginDisposeStringDataProc>("PluginDisposeStringData")(&data);
  return nullptr;
}

// ----- code that throws ---------------------------------------------------------------------

REALstring ThrowingFunction(REALstring) { throw std::runtime_error("the function threw"); }
// Takes no instance argument, as it serves a property of a module, which
// CodeThatThrowsLeavesNoFrameBehind reads through GetSharedBoolean.
int32_t ThrowingGetter() { throw std::runtime_error("the getter threw"); }

// Gives each test a fresh host that has the functions above and a module "Fakes" with one
// property. Googletest builds a new fixture for each test, so a breach or a thrown exception in
// one cannot disturb the next.
class SimhostCalls : public testing::Test {
 protected:
  SimhostCalls() : host_(NoPlugin()) {
    // Shared by the five functions that return an integer; ReturnAndStore needs its own text
    // because it returns a string.
    const char *byref = "(byref name as string, byref mode as Integer) as integer";
    RegisterFakes(
        host_,
        {
            {Declare("StoreNew", byref), Code(StoreNew)},
            {Declare("StoreNil", byref), Code(StoreNil)},
            {Declare("LeaveAlone", byref), Code(LeaveAlone)},
            {Declare("StoreWithoutHold", byref), Code(StoreWithoutHold)},
            {Declare("ReleaseOldValue", byref), Code(ReleaseOldValue)},
            {Declare("ReturnAndStore", "(byref name as string, byref mode as Integer) as string"),
             Code(ReturnAndStore)},
            {"RaiseBalanced(s as string) as string", Code(RaiseBalanced)},
            {"RaiseAndLeak(s as string) as string", Code(RaiseAndLeak)},
            {"DataDisposed(s as string) as string", Code(DataDisposed)},
            {"DataKept(s as string) as string", Code(DataKept)},
            {"DataDisposedTwice(s as string) as string", Code(DataDisposedTwice)},
            {"DataNeverFilled(s as string) as string", Code(DataNeverFilled)},
            {"ThrowingFunction(s as string) as string", Code(ThrowingFunction)},
        });
    property_.name = "Throwing";
    property_.type = "Boolean";
    property_.getter = Code(ThrowingGetter);
    module_.name = "Fakes";
    module_.properties = &property_;
    module_.propertyCount = 1;
    // The module is registered by calling the entry point directly, not through host_.Call, so the
    // call frame has to be opened and ended by hand around it.
    host_.BeginCall();
    Entry<PluginRegisterModuleProc>("PluginRegisterModule")(&module_);
    host_.EndCall();
  }
  // Joins the two parts and keeps the text in the fixture, so the returned pointer stays valid for
  // as long as the fixture lives.
  const char *Declare(const char *name, const char *rest) {
    declarations_.push_back(std::string(name) + rest);
    return declarations_.back().c_str();
  }
  // A deque, because push_back leaves its existing elements in place. In a vector, growth would
  // move the strings and could leave the pointers returned by Declare dangling.
  std::deque<std::string> declarations_;
  REALproperty property_ = {};
  REALmoduleDefinition module_ = {};
  // Declared last so that it is destroyed first, while the declarations and the property and
  // module records registered with it still exist.
  Host host_;
};

TEST_F(SimhostCalls, ByReferenceVariablesAfterTheCall) {
  struct Case {
    const char *function;
    Value name;
    int64_t mode;
  };
  const Case cases[] = {
      {"StoreNew", Value::Str("new"), 0644},
      {"StoreNil", Value::Nil(), 5},
      {"LeaveAlone", Value::Str("old"), 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    // Each case starts from "old" and 5, so an expected value that differs from these can only
    // come from the function.
    auto out = host_.Call(c.function, {Value::Str("old"), Value::Int(5)});
    ASSERT_EQ(out.byref.size(), 2u);
    // The kind is compared as well as the bytes, to tell a nil string from an empty one.
    EXPECT_EQ(out.byref[0].kind, c.name.kind);
    EXPECT_EQ(out.byref[0].bytes, c.name.bytes);
    EXPECT_EQ(out.byref[1].integer, c.mode);
    EXPECT_EQ(out.result.integer, 1);
  }
}

TEST_F(SimhostCalls, ByReferenceFaultsAreBreaches) {
  struct Case {
    const char *function;
    std::vector<std::string> expected;
  };
  // Each list holds pieces of a single message: what went wrong, and for two of the cases the
  // entry in the string's history that explains it.
  const Case cases[] = {
      {"StoreWithoutHold",
       {"a by-reference variable was given a value that is no live string", "dead; history:"}},
      {"ReleaseOldValue",
       {"unlocked with no hold of the plug-in left", "create by host argument -> host 1, plug-in 0",
        "UNLOCK WITHOUT HOLD by REALUnlockString"}},
      {"ReturnAndStore",
       {"stored in a by-reference variable without a hold to pass",
        "pass to host by returned -> host 1, plug-in 0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    const std::string message = BreachOf([&] {
      host_.Call(c.function, {Value::Str("old"), Value::Int(5)});
    });
    // BreachOf answers an empty text when nothing was reported. The assertion leaves the test
    // body, so the cases after a failing one do not run.
    ASSERT_FALSE(message.empty()) << "no breach";
    ExpectAllIn(message, c.expected);
  }
}

TEST_F(SimhostCalls, RaisedExceptionSurfacesAfterTheCall) {
  auto out = host_.Call("RaiseBalanced", {Value::Nil()});
  ASSERT_TRUE(out.exception.has_value());
  EXPECT_EQ(out.exception->className, "OutOfBoundsException");
  ASSERT_TRUE(out.exception->message.has_value());
  EXPECT_EQ(out.exception->message->bytes, "too far");
  EXPECT_EQ(out.exception->errorNumber, 7);
  EXPECT_TRUE(out.result.IsNil());
  // Surfaced once: the next call raises nothing.
  EXPECT_FALSE(host_.Call("DataDisposed", {Value::Str("x")}).exception.has_value());

  ExpectAllIn(
      BreachOf([&] { host_.Call("RaiseAndLeak", {Value::Nil()}); }),
      {"made during the call and left with 1 holds of the plug-in", "object #",
       "of class RuntimeException (made by the plug-in)", "host hold by RuntimeRaiseException"});
}

TEST_F(SimhostCalls, StringDataMustBeDisposedExactlyOnce) {
  auto out = host_.Call("DataDisposed", {Value::Str("h\xc3\xa9")});
  // The length is given because the text contains zero bytes: three bytes of UTF-8 become two
  // UTF-16 units, 0x0068 and 0x00E9, low byte first.
  EXPECT_EQ(out.result.bytes, std::string("h\0\xe9\0", 4));

  ExpectAllIn(BreachOf([&] { host_.Call("DataKept", {Value::Str("abc")}); }),
              {"from PluginGetStringData was never disposed"});
  ExpectAllIn(BreachOf([&] { host_.Call("DataDisposedTwice", {Value::Str("abc")}); }),
              {"PluginDisposeStringData got a record that holds no outstanding string data"});
  ExpectAllIn(BreachOf([&] { host_.Call("DataNeverFilled", {Value::Bytes("abc")}); }),
              {"(disposed twice, or never filled)"});
}

// What the code under test throws reaches the caller with the call's frame gone: the next
// call starts afresh, and no frame is left for a hand-made EndCall to end.
TEST_F(SimhostCalls, CodeThatThrowsLeavesNoFrameBehind) {
  EXPECT_THROW(host_.Call("ThrowingFunction", {Value::Str("x")}), std::runtime_error);
  // EndCall throws a logic_error when no frame is open, which is how the test sees that the
  // throwing call ended its own.
  EXPECT_THROW(host_.EndCall(), std::logic_error);
  // Repeats the check for a property getter, which is reached through another host method than a
  // function is.
  EXPECT_THROW(host_.GetSharedBoolean("Fakes", "Throwing"), std::runtime_error);
  EXPECT_THROW(host_.EndCall(), std::logic_error);
  // Also shows that the C++ exceptions thrown above are not kept and reported as a raised
  // exception of a later call.
  EXPECT_FALSE(host_.Call("DataDisposed", {Value::Str("x")}).exception.has_value());
}

// Without "PluginDisposeStringData" a plug-in cannot give the data back, so keeping it is
// no fault of the plug-in's.
TEST(SimhostStringData, UndisposableDataIsNoBreachOnAHostWithoutDisposal) {
  simhost::Config config = NoPlugin();
  // Needs a host of its own, because the one in the SimhostCalls fixture offers the disposal and
  // reports DataKept as a breach.
  config.hiddenEntryPoints = {"PluginDisposeStringData"};
  Host host(config);
  RegisterFakes(host, {{"DataKept(s as string) as string", Code(DataKept)}});
  EXPECT_EQ(BreachOf([&] { host.Call("DataKept", {Value::Str("abc")}); }), "");
}

}  // namespace
