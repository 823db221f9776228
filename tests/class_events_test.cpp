// The Base64QVZ class as a script sees it: the order of Start, Working and Finished, the
// fractions Working receives, yielding, cancelling, and calls that re-enter the instance.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "simhost/simhost.h"

namespace {

using simhost::Config;
using simhost::Host;
using simhost::Value;

using Events = std::vector<std::string>;

std::string WorkingAt(double fraction) {
  char text[64];
  snprintf(text, sizeof text, "Working %.17g", fraction);
  return text;
}

std::string FinishedWith(bool cancelled) { return cancelled ? "Finished true" : "Finished false"; }

// An instance whose handlers write what they see into `events`. Working answers true at the
// call numbered `cancelAt` (1 for the first), never when it is 0.
struct Recorder {
  Host &host;
  REALobject object;
  Events events;
  int workingCalls = 0;
  int cancelAt = 0;

  explicit Recorder(Host &h, bool withHandlers = true) : host(h) {
    object = host.NewObject("Base64QVZ");
    if (!withHandlers) return;
    host.OnStart(object, [this] { events.push_back("Start"); });
    host.OnWorking(object, [this](double f) {
      events.push_back(WorkingAt(f));
      return ++workingCalls == cancelAt;
    });
    host.OnFinished(object, [this](bool c) { events.push_back(FinishedWith(c)); });
    host.SetPendingWork([this] { events.push_back("Yield"); });
  }

  simhost::CallResult Encode(const Value &s, int64_t breakposition = 0,
                             const std::string &breakstring = "") {
    return host.CallMethod(object, "EncodeBase64",
                           {s, Value::Int(breakposition), Value::Bytes(breakstring)});
  }
  simhost::CallResult Decode(const Value &s) {
    return host.CallMethod(object, "DecodeBase64", {s});
  }
};

Events Sequence(std::vector<double> fractions, bool cancelled = false) {
  Events e{"Start"};
  for (double f : fractions) e.push_back(WorkingAt(f));
  e.push_back(FinishedWith(cancelled));
  return e;
}

// Each row: the method, its input, the result it gives (nullopt: not compared) and the events
// it sends. A nil or empty input gives a nil result.
TEST(ClassEvents, SequencesAndFractions) {
  struct Case {
    const char *what;
    bool decode;
    Value input;
    std::optional<std::string> expected;
    Events events;
  };
  const Case cases[] = {
      {"encode small", false, Value::Bytes("abc"), "YWJj", Sequence({0})},
      {"encode empty", false, Value::Bytes(""), "", {"Start", FinishedWith(false)}},
      {"encode nil", false, Value::Nil(), "", {}},
      {"encode one slice exactly", false, Value::Bytes(std::string(12288, 'x')), std::nullopt,
       Sequence({0})},
      {"encode 30000 bytes", false, Value::Bytes(std::string(30000, 'x')), std::nullopt,
       Sequence({0, 0.4096, 0.8192})},
      {"decode small", true, Value::Bytes("YWJj"), "abc", Sequence({0})},
      {"decode trailing CR LF", true, Value::Bytes("YWJj\r\n"), "abc", Sequence({0})},
      {"decode pad met while skipping", true, Value::Bytes("QUI\r\n="), "AB", Sequence({0})},
      {"decode empty", true, Value::Bytes(""), "", {"Start", FinishedWith(false)}},
      {"decode nil", true, Value::Nil(), "", {}},
      {"decode 8192 A", true, Value::Bytes(std::string(8192, 'A')), std::string(6144, '\0'),
       Sequence({0, 0.5})},
      // The input ends where the next point would be: Working never receives 1.
      {"decode 4096 A", true, Value::Bytes(std::string(4096, 'A')), std::string(3072, '\0'),
       Sequence({0})},
      // Decoding that ends at a "=" passes no later point.
      {"decode pad ends decoding early", true, Value::Bytes("YQ==" + std::string(8188, 'A')), "a",
       Sequence({0})},
      // The group that starts at 4096 finds only line ends: it still starts there.
      {"decode 4096 A then CR LF", true, Value::Bytes(std::string(4096, 'A') + "\r\n"),
       std::string(3072, '\0'), Sequence({0, 4096.0 / 4098})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Host h;
    Recorder r(h);
    auto out = c.decode ? r.Decode(c.input) : r.Encode(c.input);
    EXPECT_EQ(r.events, c.events);
    if (c.expected) {
      EXPECT_EQ(out.result.bytes, *c.expected);
    }
    if (c.input.IsNil() || c.input.bytes.empty()) {
      EXPECT_TRUE(out.result.IsNil());
    }
  }
}

// The handlers are looked up afresh at every call, a nil string included, so handlers that
// the script adds between calls take part in the next one.
TEST(ClassEvents, HandlersAreFetchedAtEveryCall) {
  Host h;
  Recorder r(h, false);
  for (bool decode : {false, true}) {
    SCOPED_TRACE(decode ? "decode" : "encode");
    h.ClearEntryCalls();
    decode ? r.Decode(Value::Nil()) : r.Encode(Value::Nil());
    int lookups = 0;
    for (const auto &call : h.EntryCalls()) lookups += call.name == "GetEventInstance";
    EXPECT_EQ(lookups, 3);
  }
  EXPECT_EQ(r.Encode(Value::Bytes("abc")).result.bytes, "YWJj");
  EXPECT_TRUE(r.events.empty());
  h.OnStart(r.object, [&] { r.events.push_back("Start"); });
  h.OnWorking(r.object, [&](double f) {
    r.events.push_back(WorkingAt(f));
    return false;
  });
  h.OnFinished(r.object, [&](bool c) { r.events.push_back(FinishedWith(c)); });
  EXPECT_EQ(r.Decode(Value::Bytes("YWJj")).result.bytes, "abc");
  EXPECT_EQ(r.events, Sequence({0}));
}

TEST(ClassEvents, DecodedZerosAreTaggedAscii) {
  Host h;
  Recorder r(h, false);
  auto out = r.Decode(Value::Bytes(std::string(8192, 'A')));
  EXPECT_EQ(out.result.bytes, std::string(6144, '\0'));
  EXPECT_EQ(out.result.encoding, static_cast<uint32_t>(kREALEncodingASCII));
}

// Lines of 76 characters and CR LF are 78 bytes long; a group starts at 78 L + 4 m. Of the
// multiples of 4096 below the end only 4096, 16384 and 20480 are group starts: 8192 and
// 12288 fall inside groups, so no progress point acts there.
TEST(ClassEvents, WrappedTextActsOnlyAtGroupStartsOnMultiplesOf4096) {
  Host h;
  const std::string data(15000, '\x5a');
  const std::string text =
      h.Call("EncodeBase64QVZ", {Value::Bytes(data), Value::Int(76), Value::Bytes("\r\n")})
          .result.bytes;
  ASSERT_EQ(text.size(), 263u * 78 + 12);
  Recorder r(h);
  auto out = r.Decode(Value::Bytes(text));
  const double n = static_cast<double>(text.size());
  EXPECT_EQ(r.events, Sequence({0, 4096 / n, 16384 / n, 20480 / n}));
  EXPECT_EQ(out.result.bytes, data);
}

TEST(ClassEvents, CancelAtFirstAndLaterWorking) {
  const std::string raw(30000, 'x');
  Host h;
  const std::string text = h.Call("EncodeBase64QVZ", {Value::Bytes(raw)}).result.bytes;
  struct Case {
    const char *what;
    bool decode;
    int cancelAt;
    Events events;
  };
  const Case cases[] = {
      {"encode, first", false, 1, Sequence({0}, true)},
      {"encode, second", false, 2, Sequence({0, 0.4096}, true)},
      {"decode, first", true, 1, Sequence({0}, true)},
      {"decode, third", true, 3, Sequence({0, 4096.0 / 40000, 8192.0 / 40000}, true)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r(h);
    r.cancelAt = c.cancelAt;
    auto out = c.decode ? r.Decode(Value::Bytes(text)) : r.Encode(Value::Bytes(raw));
    EXPECT_EQ(r.events, c.events);
    EXPECT_TRUE(out.result.IsNil());
  }
}

TEST(ClassEvents, CancelWithoutFinishedHandlerStillStops) {
  Host h;
  REALobject o = h.NewObject("Base64QVZ");
  int calls = 0;
  h.OnWorking(o, [&](double) { return ++calls == 1; });
  auto out = h.CallMethod(o, "EncodeBase64",
                          {Value::Bytes(std::string(30000, 'x')), Value::Int(0), Value::Bytes("")});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(out.result.IsNil());
}

TEST(ClassEvents, YieldComesBeforeEachActingWorking) {
  Host h;
  Recorder r(h);
  h.SetBoolean(r.object, "Yield", true);
  r.Encode(Value::Bytes(std::string(30000, 'x')));
  EXPECT_EQ(r.events, (Events{"Start", "Yield", WorkingAt(0), "Yield", WorkingAt(0.4096), "Yield",
                              WorkingAt(0.8192), FinishedWith(false)}));

  r.events.clear();
  r.Decode(Value::Bytes(std::string(8192, 'A')));
  EXPECT_EQ(r.events,
            (Events{"Start", "Yield", WorkingAt(0), "Yield", WorkingAt(0.5), FinishedWith(false)}));
}

TEST(ClassEvents, YieldFalseNeverYields) {
  Host h;
  Recorder r(h);
  h.SetBoolean(r.object, "Yield", false);
  r.Encode(Value::Bytes(std::string(30000, 'x')));
  r.Decode(Value::Bytes(std::string(30000, 'A')));
  for (const auto &call : h.EntryCalls()) EXPECT_NE(call.name, "REALYieldToRB");
  for (const auto &e : r.events) EXPECT_NE(e, "Yield");
}

// Yield is read at every acting point, so a handler that turns it on is obeyed at once.
TEST(ClassEvents, YieldTurnedOnFromWorkingTakesEffectAtTheNextPoint) {
  Host h;
  Recorder r(h, false);
  h.OnWorking(r.object, [&](double f) {
    r.events.push_back(WorkingAt(f));
    h.SetBoolean(r.object, "Yield", true);
    return false;
  });
  h.SetPendingWork([&] { r.events.push_back("Yield"); });
  r.Encode(Value::Bytes(std::string(30000, 'x')));
  EXPECT_EQ(r.events,
            (Events{WorkingAt(0), "Yield", WorkingAt(0.4096), "Yield", WorkingAt(0.8192)}));
}

TEST(ClassEvents, YieldWithoutHandlersStillYields) {
  Host h;
  Recorder r(h, false);
  int yields = 0;
  h.SetPendingWork([&] { ++yields; });
  h.SetBoolean(r.object, "Yield", true);
  auto out = r.Encode(Value::Bytes(std::string(30000, 'x')));
  EXPECT_EQ(yields, 3);
  EXPECT_EQ(out.result.bytes.size(), 40000u);
}

TEST(ClassEvents, MissingHostEntryPoints) {
  const std::string raw(30000, 'x');
  {
    SCOPED_TRACE("no GetEventInstance: no events, same text");
    Config config;
    config.hiddenEntryPoints = {"GetEventInstance"};
    Host h(config);
    Recorder r(h);
    h.SetBoolean(r.object, "Yield", true);
    auto out = r.Encode(Value::Bytes(raw));
    const auto expected = h.Call("EncodeBase64QVZ", {Value::Bytes(raw)});
    EXPECT_EQ(out.result.bytes, expected.result.bytes);
    EXPECT_EQ(r.events, (Events{"Yield", "Yield", "Yield"}));
    r.events.clear();
    EXPECT_EQ(r.Decode(expected.result).result.bytes, raw);
  }
  {
    SCOPED_TRACE("no REALYieldToRB: events without yields");
    Config config;
    config.hiddenEntryPoints = {"REALYieldToRB"};
    Host h(config);
    Recorder r(h);
    h.SetBoolean(r.object, "Yield", true);
    r.Encode(Value::Bytes(raw));
    EXPECT_EQ(r.events, Sequence({0, 0.4096, 0.8192}));
  }
}

// A host of 2011.0 speaks interface version 9: its events hold a pointer to its own record.
TEST(ClassEvents, InterfaceVersion9HostDeliversEvents) {
  Config config;
  config.hostVersion = 2011.0;
  Host h(config);
  ASSERT_EQ(h.AnnouncedVersion(), 9);
  Recorder r(h);
  EXPECT_EQ(r.Encode(Value::Bytes("abc")).result.bytes, "YWJj");
  EXPECT_EQ(r.events, Sequence({0}));
  // Working calls are counted over the instance's life: count the decode's calls afresh.
  r.events.clear();
  r.workingCalls = 0;
  r.cancelAt = 2;
  EXPECT_TRUE(r.Decode(Value::Bytes(std::string(8192, 'A'))).result.IsNil());
  EXPECT_EQ(r.events, Sequence({0, 0.5}, true));
}

TEST(ClassEvents, HandlersMayReenterTheSameInstance) {
  Host h;
  Recorder r(h, false);
  int depth = 0;
  std::vector<std::string> nested;
  h.OnStart(r.object, [&] { r.events.push_back(depth ? "inner Start" : "Start"); });
  h.OnFinished(r.object, [&](bool c) {
    r.events.push_back(std::string(depth ? "inner " : "") + FinishedWith(c));
  });
  h.OnWorking(r.object, [&](double f) {
    r.events.push_back(std::string(depth ? "inner " : "") + WorkingAt(f));
    if (depth == 0 && f > 0.3 && f < 0.5) {
      ++depth;
      nested.push_back(r.Encode(Value::Bytes("abc")).result.bytes);
      nested.push_back(r.Decode(Value::Bytes("YWJj")).result.bytes);
      --depth;
    }
    return false;
  });
  const std::string raw(30000, '\x01');
  auto out = r.Encode(Value::Bytes(raw), 76, "\r\n");
  EXPECT_EQ(out.result.bytes,
            h.Call("EncodeBase64QVZ", {Value::Bytes(raw), Value::Int(76), Value::Bytes("\r\n")})
                .result.bytes);
  EXPECT_EQ(nested, (std::vector<std::string>{"YWJj", "abc"}));
  EXPECT_EQ(r.events, (Events{"Start", WorkingAt(0), WorkingAt(0.4096), "inner Start",
                              "inner " + WorkingAt(0), "inner Finished false", "inner Start",
                              "inner " + WorkingAt(0), "inner Finished false", WorkingAt(0.8192),
                              FinishedWith(false)}));
}

TEST(ClassEvents, PendingWorkMayReenterTheSameInstance) {
  Host h;
  Recorder r(h, false);
  std::vector<std::string> nested;
  h.SetBoolean(r.object, "Yield", true);
  h.SetPendingWork([&] {
    h.SetBoolean(r.object, "Yield", false);  // keep the nested call from yielding again
    nested.push_back(r.Encode(Value::Bytes("abc")).result.bytes);
    h.SetBoolean(r.object, "Yield", true);
  });
  const std::string text(20000, 'B');
  auto out = r.Decode(Value::Bytes(text));
  EXPECT_EQ(out.result.bytes, h.Call("DecodeBase64QVZ", {Value::Bytes(text)}).result.bytes);
  EXPECT_EQ(nested.size(), 5u);  // points at 0, 4096, 8192, 12288 and 16384
  for (const auto &n : nested) EXPECT_EQ(n, "YWJj");
}

}  // namespace
