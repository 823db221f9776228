// The bridge when host entry points are missing, answer nil at first, or misbehave. Each case
// runs in a fresh process, because the wrappers keep every entry point they have found.
#include <stdexcept>
#include <string>
#include <vector>

#include "host/entry_points.h"
#include "host/exceptions.h"
#include "host/string_builder.h"
#include "host/string_views.h"
#include "tests/bridge_fixture.h"

namespace {

using bridge_test::CurrentOverride;
using bridge_test::ResolverOverride;
using bridge_test::RunInFreshProcess;
using Names = std::vector<std::string>;
using bridge_test::InProcessConfig;
using simhost::Host;

const char *kEmptyText = reinterpret_cast<const char *>(EmptyBuffer);

void *HostEntry(const char *name) { return Host::Resolver()(name); }

std::string UTF8Of(REALstring s, int64_t *length = nullptr) {
  rbText text(s);
  int64_t n = -1;
  const char *p = text.UTF8(&n);
  if (length) *length = n;
  return p == kEmptyText ? "<empty>" : std::string(p, n);
}

TEST(BridgeEntryPoints, WithoutResolverNothingIsFoundAndNothingIsKept) {
  RunInFreshProcess({}, [] {
    Host host(InProcessConfig());
    REALstring s = host.NewString("abc", kREALEncodingUTF8);
    host.BeginCall();
    gResolver = nullptr;
    {
      rbData data(s);
      EXPECT_EQ(data.data, nullptr);
      EXPECT_EQ(data.length, 0);
    }
    EXPECT_EQ(UTF8Of(s), "<empty>");
    EXPECT_EQ(REALBuildUnicodeString("abc", 3, kREALEncodingNone), nullptr);
    RaiseException("RuntimeException", "m");
    EXPECT_FALSE(REALinRuntime());
    EXPECT_EQ(REALGetEventInstance(nullptr, 1), nullptr);
    REALYieldToRB();
    REALRegisterMethod(nullptr);

    gResolver = bridge_test::OverridingResolver;  // nil answers were not kept
    {
      rbData data(s);
      EXPECT_EQ(host.PluginHolds(s), 1);
      EXPECT_EQ(data.length, 3);
    }
    host.EndCall();
    EXPECT_FALSE(host.TakeException().has_value());
  });
}

// Each name is asked once; a nil answer is asked again on the next use.
TEST(BridgeEntryPoints, LookupsAreKeptOnceFound) {
  static int lockAsks, loadAsks, lenBAsks;
  ResolverOverride counting{
      .hidden = {"REALLockString", "REALUnlockString"}, .replace = [](const char *name) -> void * {
        if (std::string(name) == "REALLockString") ++lockAsks;
        if (std::string(name) != "REALLoadGlobalMethod") return nullptr;
        ++loadAsks;
        return reinterpret_cast<void *>(+[](const char *module, const char *declaration) -> void * {
          EXPECT_EQ(module, nullptr);
          EXPECT_STREQ(declaration, "LenB( s as string ) as integer");
          if (++lenBAsks == 1) return nullptr;
          auto load = reinterpret_cast<REALLoadGlobalMethodProc>(HostEntry("REALLoadGlobalMethod"));
          return load(module, declaration);
        });
      }};
  RunInFreshProcess(counting, [] {
    Host host(InProcessConfig());
    REALstring s = host.NewString("abc", kREALEncodingUTF8);
    host.BeginCall();
    {
      rbData data(s);
      EXPECT_EQ(host.PluginHolds(s), 0) << "hidden";
      EXPECT_EQ(data.length, 0) << "LenB not had";
    }
    CurrentOverride().hidden.clear();
    for (int i = 0; i < 3; ++i) {
      rbData data(s);
      EXPECT_EQ(host.PluginHolds(s), 1);
      EXPECT_EQ(data.length, 3);
    }
    host.EndCall();
    EXPECT_EQ(lockAsks, 1) << "the hidden asks never reach the counter";
    EXPECT_EQ(loadAsks, 1);
    EXPECT_EQ(lenBAsks, 2);
  });
}

// What the views give when one host service is missing.
TEST(BridgeEntryPoints, ViewsWithAMissingEntryPoint) {
  RunInFreshProcess({.hidden = {"StringGetCString"}}, [] {
    Host host(InProcessConfig());
    REALstring s = host.NewString("abc", kREALEncodingUTF8);
    host.BeginCall();
    {
      rbData data(s);  // LenB says 3, but there is no pointer: no bytes
      EXPECT_EQ(data.data, nullptr);
      EXPECT_EQ(data.length, 0);
    }
    host.EndCall();
  });
  RunInFreshProcess({.hidden = {"REALGetStringEncoding"}}, [] {
    Host host(InProcessConfig());
    REALstring s = host.NewString("x.txt", kREALEncodingISOLatin1);
    host.BeginCall();
    EXPECT_EQ(UTF8Of(s), "x.txt");  // read like Mac Roman: seven-bit, the host's own bytes
    host.EndCall();
  });
  RunInFreshProcess({.hidden = {"PluginGetStringData"}}, [] {
    Host host(InProcessConfig());
    REALstring s = host.NewString("\xc3\xa9", kREALEncodingUTF8);
    host.BeginCall();
    int64_t length = -1;
    EXPECT_EQ(UTF8Of(s, &length), "<empty>");
    EXPECT_EQ(length, 0);
    host.EndCall();
  });
  RunInFreshProcess({.hidden = {"REALBuildString"}}, [] {
    Host host(InProcessConfig());
    REALstring s = host.NewString("\xe9", kREALEncodingNone);
    host.BeginCall();
    EXPECT_EQ(UTF8Of(s), "<empty>");  // no Mac Roman copy, no source left
    for (const simhost::EntryCall &call : host.EntryCalls())
      EXPECT_NE(call.name, "PluginGetStringData");
    host.EndCall();
  });
}

// Every route of the builder yields nil, and drops what it made, when a step is missing.
TEST(BridgeEntryPoints, BuilderWithAMissingEntryPoint) {
  static const std::string utf16("A\0", 2);
  static const std::string utf32("A\0\0\0", 4);
  RunInFreshProcess({.hidden = {"REALBuildString"}}, [] {
    Host host(InProcessConfig());
    host.BeginCall();
    DebuggingEnabled = true;
    EXPECT_EQ(REALBuildUnicodeString("abc", 3, kREALEncodingNone), nullptr);
    rbversion_rbversion = 2011.0;
    EXPECT_EQ(REALBuildUnicodeString(utf16.data(), 2, kREALEncodingUTF16), nullptr);
    EXPECT_EQ(host.EndCall(), Names{"QVZ Debug: Out of memory in REALBuildUnicodeStringUTF16."});
  });
  RunInFreshProcess({.hidden = {"REALConvertString"}}, [] {
    Host host(InProcessConfig());
    host.BeginCall();
    for (double version : {2011.0, 2012.0, 2013.0}) {
      rbversion_rbversion = version;
      EXPECT_EQ(REALBuildUnicodeString(utf16.data(), 2, kREALEncodingUTF16), nullptr);
      EXPECT_EQ(REALBuildUnicodeString(utf32.data(), 4, kREALEncodingUTF32), nullptr);
    }
    host.EndCall();  // every intermediate string was dropped
  });
  RunInFreshProcess({.hidden = {"REALBuildStringWithEncoding"}}, [] {
    Host host(InProcessConfig());
    host.BeginCall();
    EXPECT_EQ(REALBuildUnicodeString(utf16.data(), 2, kREALEncodingUTF16), nullptr);
    EXPECT_EQ(REALBuildUnicodeString(utf32.data(), 4, kREALEncodingUTF32), nullptr);
    host.EndCall();
  });
  RunInFreshProcess({.hidden = {"REALSetStringEncoding"}}, [] {
    Host host(InProcessConfig());
    host.BeginCall();
    REALstring s = REALBuildUnicodeString("abc", 3, kREALEncodingNone);
    EXPECT_EQ(host.Read(s).bytes, "abc");  // built, left as the host tagged it
    host.EndCall(s);
  });
}

TEST(BridgeEntryPoints, RaiseWithAMissingEntryPoint) {
  struct Case {
    const char *hidden;
    bool raised;
    const char *message;  // nil: "Message" never set
    int64_t errorNumber;
  };
  static const Case cases[] = {
      {"PluginNewInstance", false, nullptr, -1},
      {"RuntimeRaiseException", false, nullptr, -1},
      {"REALSetPropValueString", true, nullptr, 0},
      {"REALSetPropValueInteger", true, "m", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hidden);
    static const Case *current;
    current = &c;
    RunInFreshProcess({.hidden = {c.hidden}}, [] {
      Host host(InProcessConfig());
      host.BeginCall();
      RaiseException("OutOfBoundsException", "m");
      host.EndCall();  // neither the instance nor the message keeps a hold of the plug-in
      std::optional<simhost::RaisedException> e = host.TakeException();
      ASSERT_EQ(e.has_value(), current->raised);
      if (!e) return;
      EXPECT_EQ(e->className, "OutOfBoundsException");
      if (current->message) {
        ASSERT_TRUE(e->message.has_value());
        EXPECT_EQ(e->message->bytes, current->message);
      } else {
        EXPECT_FALSE(e->message.has_value());
      }
      EXPECT_EQ(e->errorNumber, current->errorNumber);
    });
  }
}

// The largest count is passed on whole; a host that records it without reading stands in for
// a 2 GiB buffer. Encodings that are not scanned never touch the bytes.
TEST(BridgeEntryPoints, LargestCountReachesTheHost) {
  static int64_t lengthSeen;
  ResolverOverride recording{.replace = [](const char *name) -> void * {
    if (std::string(name) != "REALBuildString") return nullptr;
    return reinterpret_cast<void *>(+[](const void *, int32_t length) -> REALstring {
      lengthSeen = length;
      return nullptr;
    });
  }};
  RunInFreshProcess(recording, [] {
    static const char kByte = 'A';
    for (uint32_t encoding : {uint32_t{kREALEncodingUTF8}, uint32_t{0x7F00}}) {
      lengthSeen = -1;
      EXPECT_EQ(REALBuildUnicodeString(&kByte, 2147483647LL, encoding), nullptr);
      EXPECT_EQ(lengthSeen, 2147483647);
    }
  });
}

// A throw that reaches the builder becomes a host exception, and the result is nil.
TEST(BridgeEntryPoints, BuilderBarrier) {
  static int throwsLeft;
  static bool throwStandard;
  ResolverOverride throwing{.replace = [](const char *name) -> void * {
    if (std::string(name) != "REALBuildString") return nullptr;
    return reinterpret_cast<void *>(+[](const void *bytes, int32_t length) -> REALstring {
      if (throwsLeft-- > 0) {
        if (throwStandard) throw std::overflow_error("host");
        throw 42;
      }
      return reinterpret_cast<REALBuildStringProc>(HostEntry("REALBuildString"))(bytes, length);
    });
  }};
  for (bool standard : {false, true}) {
    SCOPED_TRACE(standard);
    throwStandard = standard;
    RunInFreshProcess(throwing, [] {
      Host host(InProcessConfig());
      host.BeginCall();
      DebuggingEnabled = true;
      throwsLeft = 1;
      EXPECT_EQ(REALBuildUnicodeString("abc", 3, kREALEncodingNone), nullptr);
      const Names log = host.EndCall();
      std::optional<simhost::RaisedException> e = host.TakeException();
      ASSERT_TRUE(e.has_value());
      ASSERT_TRUE(e->message.has_value());
      if (throwStandard) {
        EXPECT_EQ(log, Names{});
        EXPECT_EQ(e->className, "OutOfBoundsException");
        EXPECT_EQ(e->message->bytes, "C++ reports overflow error: host");
      } else {
        EXPECT_EQ(log, Names{"QVZ Debug: Unnamed C++ Exception."});
        EXPECT_EQ(e->className, "RuntimeException");
        EXPECT_EQ(e->message->bytes, "Sorry, but there was an unnamed C++ Exception.");
      }
    });
  }
}

// A host that throws again while the exception's message is built: the exception still goes
// up, without a message, and nothing escapes the barrier.
TEST(BridgeEntryPoints, BuilderBarrierWhenTheMessageCannotBeBuilt) {
  ResolverOverride throwing{.replace = [](const char *name) -> void * {
    if (std::string(name) != "REALBuildString") return nullptr;
    return reinterpret_cast<void *>(
        +[](const void *, int32_t) -> REALstring { throw std::overflow_error("host"); });
  }};
  RunInFreshProcess(throwing, [] {
    Host host(InProcessConfig());
    host.BeginCall();
    EXPECT_EQ(REALBuildUnicodeString("abc", 3, kREALEncodingNone), nullptr);
    host.EndCall();
    std::optional<simhost::RaisedException> e = host.TakeException();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->className, "OutOfBoundsException");
    EXPECT_FALSE(e->message.has_value());
  });
}

}  // namespace
