// The Base64QVZ class methods with any set of handlers, Yield on or off, a cancel at an
// arbitrary progress point, and pending work that calls back into the plug-in: the events
// come in their order at the progress points the format gives, a cancel gives nil, and an
// uncancelled call gives exactly what the global function gives.
#include "fuzz/host_common.h"

using simhost::Value;

namespace {

struct Observed {
  std::vector<char> events;  // 'S' start, 'W' working, 'F' finished(false), 'C' finished(true)
  std::vector<double> fractions;
  int yields = 0;
  int cancelAt = -1;  // index of the Working call that returns true; -1: never
};

Observed *gObserved = nullptr;  // the call in flight; the handlers write here

REALobject Instance(int which) {
  static REALobject objects[2] = {hfuzz::TheHost().NewObject("Base64QVZ"),
                                  hfuzz::TheHost().NewObject("Base64QVZ")};
  return objects[which];
}

void InstallHandlers(bool start, bool working, bool finished) {
  simhost::Host &host = hfuzz::TheHost();
  REALobject o = Instance(0);
  host.OnStart(o, start ? std::function<void()>([] { gObserved->events.push_back('S'); })
                        : std::function<void()>());
  host.OnWorking(o, working ? std::function<bool(double)>([](double f) {
                   gObserved->events.push_back('W');
                   gObserved->fractions.push_back(f);
                   return int(gObserved->fractions.size()) - 1 == gObserved->cancelAt;
                 })
                            : std::function<bool(double)>());
  host.OnFinished(o, finished ? std::function<void(bool)>(
                                    [](bool c) { gObserved->events.push_back(c ? 'C' : 'F'); })
                              : std::function<void(bool)>());
}

// Pending work that re-enters the plug-in: a global function and the other instance.
void PendingWork() {
  ++gObserved->yields;
  simhost::CallResult r = hfuzz::Call("EncodeBase64QVZ", {Value::Bytes("abc")});
  hfuzz::Check(hfuzz::Text(r.result) == "YWJj", "nested global call went wrong");
  simhost::CallResult m = hfuzz::CallMethod(Instance(1), "DecodeBase64", {Value::Bytes("YWJj")});
  hfuzz::Check(hfuzz::Text(m.result) == "abc", "nested method call went wrong");
}

std::string Amplify(const std::string &chunk, unsigned times) {
  std::string out;
  out.reserve(chunk.size() * times);
  for (unsigned i = 0; i < times; ++i) out += chunk;
  return out;
}

// Input positions at which a progress point acts, as the format places them.
std::vector<size_t> ActingPoints(bool decode, const std::string &s) {
  std::vector<size_t> starts, acting;
  if (decode) {
    hfuzz::ModelDecode(s, &starts);
  } else {
    for (size_t p = 0; p < s.size(); p += 3) starts.push_back(p);
  }
  for (size_t p : starts)
    if (p % 4096 == 0) acting.push_back(p);
  return acting;
}

void CheckEvents(const Observed &seen, const std::vector<size_t> &acting, size_t length, bool start,
                 bool working, bool finished, bool yield, bool nilResult) {
  std::vector<char> want;
  if (start) want.push_back('S');
  bool cancelled = false;
  size_t points = 0;
  for (size_t i = 0; i < acting.size() && !cancelled; ++i, ++points) {
    if (!working) continue;
    want.push_back('W');
    hfuzz::Check(
        i < seen.fractions.size() && seen.fractions[i] == double(acting[i]) / double(length),
        "Working got the wrong fraction");
    cancelled = int(i) == seen.cancelAt;
  }
  if (finished) want.push_back(cancelled ? 'C' : 'F');
  hfuzz::Check(seen.events == want, "events out of order or at the wrong progress points");
  hfuzz::Check(seen.yields == (yield ? int(points) : 0), "yields do not match the progress points");
  if (cancelled) hfuzz::Check(nilResult, "a cancelled call returned text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Instance(0);
  hfuzz::TheHost().SetPendingWork([] {
    if (gObserved) PendingWork();
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  hfuzz::Reader in(data, size);
  const uint8_t flags = in.Byte();
  const bool decode = flags & 1, yield = flags & 2, start = flags & 4, working = flags & 8,
             finished = flags & 16, nilInput = (flags & 0xE0) == 0xE0;
  const int cancelAt = int(in.Byte() % 8) - 1;
  const unsigned times = 1 + in.Byte() % 64;
  const int64_t breakposition = hfuzz::BreakPosition(in);
  const std::string breakString = in.Bytes(4);
  const std::string s = Amplify(in.Rest(), times);

  Observed seen;
  seen.cancelAt = cancelAt;
  gObserved = &seen;
  InstallHandlers(start, working, finished);
  hfuzz::TheHost().SetBoolean(Instance(0), "Yield", yield);

  const Value arg = nilInput ? Value::Nil() : Value::Bytes(s);
  simhost::CallResult r =
      decode ? hfuzz::CallMethod(Instance(0), "DecodeBase64", {arg})
             : hfuzz::CallMethod(Instance(0), "EncodeBase64",
                                 {arg, Value::Int(breakposition), Value::Bytes(breakString)});
  gObserved = nullptr;
  hfuzz::Check(!r.exception, "a class method raised an exception");
  hfuzz::CheckCodecResult(r.result);

  if (nilInput) {
    hfuzz::Check(r.result.IsNil() && seen.events.empty() && seen.yields == 0,
                 "nil input fired events or gave a result");
    return 0;
  }
  CheckEvents(seen, ActingPoints(decode, s), s.size(), start, working, finished, yield,
              r.result.IsNil());
  const bool cancelled = !seen.events.empty() && seen.events.back() == 'C';
  const bool cancelledSilently =
      working && cancelAt >= 0 && size_t(cancelAt) < seen.fractions.size();
  if (cancelled || cancelledSilently) return 0;

  simhost::CallResult global =
      decode ? hfuzz::Call("DecodeBase64QVZ", {arg})
             : hfuzz::Call("EncodeBase64QVZ",
                           {arg, Value::Int(breakposition), Value::Bytes(breakString)});
  hfuzz::Check(hfuzz::Text(r.result) == hfuzz::Text(global.result) &&
                   r.result.encoding == global.result.encoding,
               "class method and global function disagree");
  return 0;
}
