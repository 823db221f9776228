// Classes as the simulated host registers them: the instance data offset it writes back, the
// zero-filled instance data, and the event words, handed over directly or, on a host that
// speaks interface version 9, through a record of the host's own.
#include <gtest/gtest.h>

#include <optional>

#include "simhost_fakes.h"

namespace {

using simhost::Host;
using simhost::Value;
using simhost_fakes::BreachOf;
using simhost_fakes::Entry;
using simhost_fakes::ExpectAllIn;

// A class of the Base64QVZ shape; the host writes into these records at registration.
struct ProbeClass {
  REALproperty properties[1] = {{nullptr, "Yield", "Boolean", 6, REALstandardAccessor,
                                 REALstandardAccessor, 24, nullptr, 0, nullptr, 0, nullptr}};
  REALevent events[3] = {{"Start", 0, 0, nullptr},
                         {"Working(percent as double) as boolean", 0, 0, nullptr},
                         {"Finished(wascanceled as boolean)", 0, 0, nullptr}};
  REALclassDefinition cls = {};

  ProbeClass() {
    cls.version = 13;
    cls.name = "Probe";
    cls.dataSize = 32;
    cls.properties = properties;
    cls.propertyCount = 1;
    cls.events = events;
    cls.eventCount = 3;
    cls.flags = 4;
  }
  ProbeClass(const ProbeClass &) = delete;
};

// Registers the class as a plug-in speaking `announced` would (nothing announced: nullopt).
void RegisterProbe(Host &host, ProbeClass &probe, std::optional<int32_t> announced) {
  host.BeginCall();
  if (announced) Entry<RegisterPluginVersionProc>("RegisterPluginVersion")(*announced);
  Entry<PluginRegisterClassProc>("PluginRegisterClass")(&probe.cls);
  host.EndCall();
}

simhost::Config HostOf(std::optional<double> version) {
  simhost::Config config = simhost_fakes::NoPlugin();
  config.hostVersion = version;
  return config;
}

uint64_t WordToPass(const REALevent &event, bool throughRecord) {
  if (!throughRecord) return event.hostWord;
  return reinterpret_cast<const HostEventRecord *>(static_cast<uintptr_t>(event.hostWord))->word;
}

TEST(SimhostEvents, WordsHandedOverByNegotiatedVersion) {
  struct Case {
    const char *what;
    std::optional<double> hostVersion;
    std::optional<int32_t> announced;
    bool throughRecord;
  };
  const Case cases[] = {
      {"version 9 announced", 2011.0, 9, true},
      {"version 10 announced", 2012.0, 10, false},
      {"version 13 announced", 2020.02, 13, false},
      {"nothing announced, old host", 2011.99, std::nullopt, true},
      {"nothing announced, no host version", std::nullopt, std::nullopt, true},
      {"nothing announced, new host", 2020.02, std::nullopt, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Host host(HostOf(c.hostVersion));
    ProbeClass probe;
    RegisterProbe(host, probe, c.announced);
    ASSERT_EQ(host.Classes().size(), 1u);
    const simhost::RegisteredClass &registered = host.Classes()[0];
    ASSERT_EQ(registered.events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(WordToPass(probe.events[i], c.throughRecord), registered.events[i].word);
      if (i > 0) {
        EXPECT_NE(registered.events[i].word, registered.events[i - 1].word);
      }
    }

    REALobject o = host.NewObject("Probe");
    std::vector<std::string> seen;
    host.OnStart(o, [&] { seen.push_back("Start"); });
    host.OnWorking(o, [&](double f) {
      seen.push_back("Working " + std::to_string(f));
      return true;
    });
    host.BeginCall();
    auto get = Entry<GetEventInstanceProc>("GetEventInstance");
    auto start =
        reinterpret_cast<StartEventProc>(get(o, WordToPass(probe.events[0], c.throughRecord)));
    auto working =
        reinterpret_cast<WorkingEventProc>(get(o, WordToPass(probe.events[1], c.throughRecord)));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(working, nullptr);
    start(o);
    EXPECT_TRUE(working(o, 0.5));
    // A bound event without a handler answers nil: that is no fault.
    EXPECT_EQ(get(o, WordToPass(probe.events[2], c.throughRecord)), nullptr);
    EXPECT_NO_THROW(host.EndCall());
    EXPECT_EQ(seen, (std::vector<std::string>{"Start", "Working 0.500000"}));
  }
}

// Passing a version 9 record's address on as the word would silently lose every event.
TEST(SimhostEvents, UnknownWordIsABreach) {
  Host host(HostOf(2011.0));
  ProbeClass probe;
  RegisterProbe(host, probe, 9);
  REALobject o = host.NewObject("Probe");
  host.OnStart(o, [] {});
  host.BeginCall();
  EXPECT_EQ(Entry<GetEventInstanceProc>("GetEventInstance")(o, probe.events[0].hostWord), nullptr);
  ExpectAllIn(BreachOf([&] { host.EndCall(); }),
              {"GetEventInstance got the word 0x", "assigned to no event of class Probe"});
}

TEST(SimhostEvents, InstanceDataLiesAtTheWrittenOffsetZeroFilled) {
  Host host(HostOf(2020.02));
  ProbeClass probe;
  RegisterProbe(host, probe, 13);
  EXPECT_EQ(host.Classes()[0].forSystemUse, 0) << "recorded as the plug-in passed it";
  const int64_t offset = probe.cls.forSystemUse;
  EXPECT_GT(offset, 0) << "an offset of 0 would hide a plug-in that ignores it";

  REALobject o = host.NewObject("Probe");
  const auto *data = reinterpret_cast<const unsigned char *>(o) + offset;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(data[i], 0) << i;
  host.SetBoolean(o, "Yield", true);
  EXPECT_EQ(data[24], 1);
  EXPECT_TRUE(host.GetBoolean(o, "Yield"));
}

// The plug-in on a new host that cannot be told the interface version still gets its events.
TEST(SimhostEvents, PluginOnAHostWithoutVersionAnnouncementDeliversEvents) {
  simhost::Config config;
  config.hiddenEntryPoints = {"RegisterPluginVersion"};
  Host host(config);
  REALobject o = host.NewObject("Base64QVZ");
  std::vector<std::string> seen;
  host.OnStart(o, [&] { seen.push_back("Start"); });
  host.OnFinished(o, [&](bool c) { seen.push_back(c ? "Finished true" : "Finished false"); });
  auto out = host.CallMethod(o, "DecodeBase64", {Value::Str("YWJj")});
  EXPECT_EQ(out.result.bytes, "abc");
  EXPECT_EQ(seen, (std::vector<std::string>{"Start", "Finished false"}));
}

}  // namespace
