// Several threads calling the plug-in at once, from its very first calls after load: every
// global function and both class methods (with events, Yield and cancelling, on instances of
// each thread's own and on one instance all threads share) give what one thread alone gets.
// Built with ThreadSanitizer (the tsan preset), the run must also leave no report.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "simhost/simhost.h"
#include "tests/kernels/kernel_support.h"

namespace {

using simhost::CallResult;
using simhost::Config;
using simhost::Host;
using simhost::Value;

constexpr int kThreads = 8;
constexpr int kRounds = 2;

// DebuggingSwitch reads the shared property `Debugging`, which another thread keeps switching:
// its value is not compared.
enum class Target { Global, OwnInstance, SharedInstance, DebuggingSwitch };

struct Case {
  std::string function;
  std::vector<Value> args;
  Target target = Target::Global;
  bool yield = false;  // the own instance's Yield during the call
  int cancelAt = 0;    // Working answers true at its call with this number (1 = first); 0 never
};

// What the event handlers and the pending work see, kept per thread: an instance's events
// reach the thread whose call fired them.
thread_local std::vector<std::string> *tEvents = nullptr;
thread_local int tWorkingCalls = 0;
thread_local int tCancelAt = 0;

void Note(const std::string &what) {
  if (tEvents != nullptr) tEvents->push_back(what);
}

void InstallHandlers(Host &host, REALobject o) {
  host.OnStart(o, [] { Note("Start"); });
  host.OnWorking(o, [](double f) {
    char text[48];
    snprintf(text, sizeof text, "Working %.17g", f);
    Note(text);
    return ++tWorkingCalls == tCancelAt;
  });
  host.OnFinished(o, [](bool c) { Note(c ? "Finished true" : "Finished false"); });
}

std::string Show(const Value &v) {
  if (v.IsNil()) return "nil";
  if (v.kind == Value::Kind::Integer) return std::to_string(v.integer);
  return "\"" + v.bytes + "\" enc " + std::to_string(v.encoding);
}

// The result, the by-reference values, any exception and the events of one call, as text.
std::string Outcome(Host &host, const Case &c, REALobject own, REALobject shared) {
  std::vector<std::string> events;
  tEvents = &events;
  tWorkingCalls = 0;
  tCancelAt = c.cancelAt;
  std::string text;
  try {
    CallResult r;
    if (c.target == Target::DebuggingSwitch) {
      host.GetSharedBoolean("Base64GlobalsQVZ", "Debugging");
      r.result = Value::Str("read");
    } else if (c.target == Target::Global) {
      r = host.Call(c.function, c.args);
    } else {
      REALobject o = c.target == Target::OwnInstance ? own : shared;
      if (c.target == Target::OwnInstance) host.SetBoolean(o, "Yield", c.yield);
      r = host.CallMethod(o, c.function, c.args);
    }
    text = Show(r.result);
    for (const Value &v : r.byref) text += " | " + Show(v);
    if (r.exception) text += " | raised " + r.exception->className;
  } catch (const std::exception &e) {
    text = std::string("threw: ") + e.what();
  }
  tEvents = nullptr;
  // Another thread switches the shared instance's Yield on and off.
  if (c.target == Target::SharedInstance)
    events.erase(std::remove(events.begin(), events.end(), "Yield"), events.end());
  for (const std::string &e : events) text += " / " + e;
  return text;
}

std::string Junk(const std::string &text, std::mt19937 *rng) {
  static const char kForeign[] = " \r\n\t*#.!";
  std::string out;
  for (char ch : text) {
    if ((*rng)() % 5 == 0) out += kForeign[(*rng)() % (sizeof kForeign - 1)];
    out += ch;
  }
  return out;
}

// One thread's calls for one round, each with inputs of its own. `reference` makes the uu text.
std::vector<Case> CasesFor(int thread, int round, Host &reference) {
  std::mt19937 rng(static_cast<unsigned>(thread * 100 + round));
  auto bytes = [&](size_t most) { return kernel_support::RandomBytes(&rng, rng() % most); };
  const std::string small = bytes(600), large = bytes(30000) + bytes(10000);
  const std::string wrapped = kernel_support::ReferenceText(small, 76, "\r\n");
  std::string url = kernel_support::ReferenceText(small);
  std::replace(url.begin(), url.end(), '+', '-');
  std::replace(url.begin(), url.end(), '/', '_');
  url.erase(url.find_last_not_of('=') + 1);
  const std::string uu =
      reference.Call("uuEncodeQVZ", {Value::Bytes(small), Value::Str("t.bin"), Value::Int(0640)})
          .result.bytes;
  const std::string largeText = kernel_support::ReferenceText(large, 64, "\n");
  const Value none = Value::Bytes("");

  return {
      {"EncodeBase64QVZ", {Value::Bytes(small)}},
      {"EncodeBase64QVZ", {Value::Bytes(small), Value::Int(76), Value::Bytes("\r\n")}},
      {"DecodeBase64QVZ", {Value::Bytes(wrapped)}},
      {"DecodeBase64QVZ", {Value::Bytes(Junk(wrapped, &rng))}},
      {"DecodeBase64QVZ", {Value::Bytes(wrapped.substr(0, wrapped.size() * 2 / 3 | 1))}},
      {"EncodeBase64URLQVZ", {Value::Bytes(small)}},
      {"DecodeBase64URLQVZ", {Value::Bytes(url)}},
      {"uuEncodeQVZ",
       {Value::Bytes(small), Value::Str("d\xC3\xA9j\xC3\xA0.bin"), Value::Int(0644)}},
      {"uuEncodeQVZ", {Value::Bytes(small), Value::Bytes("caf\xE9"), Value::Int(0600)}},
      {"uuDecodeQVZ", {Value::Bytes(uu), Value::Nil(), Value::Int(0)}},
      {"uuDecodeQVZ", {Value::Bytes(uu.substr(0, uu.size() / 2)), Value::Nil(), Value::Int(0)}},
      {"EncodeBase64",
       {Value::Bytes(large), Value::Int(76), Value::Bytes("\r\n")},
       Target::OwnInstance,
       true},
      {"DecodeBase64", {Value::Bytes(largeText)}, Target::OwnInstance, round == 0, 2},
      {"EncodeBase64", {Value::Bytes(large), Value::Int(0), none}, Target::SharedInstance},
      {"DecodeBase64", {Value::Bytes(largeText)}, Target::SharedInstance, false, round + 1},
      {"EncodeBase64", {Value::Nil(), Value::Int(0), none}, Target::SharedInstance},
      {"Debugging", {}, Target::DebuggingSwitch},
  };
}

struct Plan {
  std::vector<std::vector<Case>> cases;         // per thread, in the order it calls them
  std::vector<std::vector<std::string>> wants;  // the outcomes of one thread alone
};

// Each thread starts at another case, two threads at each, so that the first uses of every
// entry point race.
Plan MakePlan(const Config &config) {
  Host reference(config);
  REALobject own = reference.NewObject("Base64QVZ"), shared = reference.NewObject("Base64QVZ");
  InstallHandlers(reference, own);
  InstallHandlers(reference, shared);
  reference.SetPendingWork([] { Note("Yield"); });
  Plan plan;
  for (int t = 0; t < kThreads; ++t) {
    std::vector<Case> mine;
    for (int r = 0; r < kRounds; ++r)
      for (Case &c : CasesFor(t, r, reference)) mine.push_back(std::move(c));
    std::rotate(mine.begin(), mine.begin() + (t / 2) * 3 % mine.size(), mine.end());
    std::vector<std::string> wants;
    for (const Case &c : mine) wants.push_back(Outcome(reference, c, own, shared));
    plan.cases.push_back(std::move(mine));
    plan.wants.push_back(std::move(wants));
  }
  return plan;
}

struct HiddenSet {
  const char *name;
  std::vector<std::string> hidden;
};

class ConcurrentCalls : public testing::TestWithParam<HiddenSet> {};

TEST_P(ConcurrentCalls, ThreadsReleasedAtOnceAfterLoadGetWhatOneThreadGets) {
  Config config;
  config.hiddenEntryPoints = {GetParam().hidden.begin(), GetParam().hidden.end()};
  const Plan plan = MakePlan(config);

  config.threadSafe = true;
  config.recordEntryCalls = false;
  config.enterTogether = kThreads;
  Host host(config);
  REALobject shared = host.NewObject("Base64QVZ");
  InstallHandlers(host, shared);
  host.SetPendingWork([] { Note("Yield"); });
  std::vector<REALobject> own;
  for (int t = 0; t < kThreads; ++t) {
    own.push_back(host.NewObject("Base64QVZ"));
    InstallHandlers(host, own.back());
  }

  std::atomic<int> waiting{kThreads + 1};
  auto barrier = [&] {
    waiting.fetch_sub(1);
    while (waiting.load() > 0) std::this_thread::yield();
  };
  std::atomic<int> running{kThreads};
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      barrier();
      for (const Case &c : plan.cases[static_cast<size_t>(t)])
        got[static_cast<size_t>(t)].push_back(
            Outcome(host, c, own[static_cast<size_t>(t)], shared));
      running.fetch_sub(1);
    });
  }
  // Meanwhile a script on another thread switches the shared instance's Yield and the
  // debugging switch, and reads them back.
  threads.emplace_back([&] {
    barrier();
    for (int i = 0; running.load() > 0; ++i) {
      host.SetBoolean(shared, "Yield", i % 2 == 0);
      host.GetBoolean(shared, "Yield");
      host.SetSharedBoolean("Base64GlobalsQVZ", "Debugging", i % 3 == 0);
      host.GetSharedBoolean("Base64GlobalsQVZ", "Debugging");
      std::this_thread::yield();
    }
  });
  for (std::thread &th : threads) th.join();

  for (int t = 0; t < kThreads; ++t) {
    const auto &cases = plan.cases[static_cast<size_t>(t)];
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(got[static_cast<size_t>(t)][i], plan.wants[static_cast<size_t>(t)][i])
          << "thread " << t << ", call " << i << ": " << cases[i].function;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ConcurrentCalls,
    testing::Values(HiddenSet{"AllEntryPoints", {}},
                    HiddenSet{"WithoutStringData", {"PluginGetStringData"}},
                    HiddenSet{"WithoutEventsOrYield", {"GetEventInstance", "REALYieldToRB"}}),
    [](const testing::TestParamInfo<HiddenSet> &info) { return std::string(info.param.name); });

}  // namespace
